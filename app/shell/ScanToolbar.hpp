#pragma once

// The window's scan control: a scan button while no scan runs; while one runs, its progress and a
// cancel button. It is as wide in both states (the wider of the two), so nothing beside it moves when a
// scan starts or ends. The button carries no shortcut: Ctrl+R belongs to the File menu's scan action alone
// (two bindings of one key make Qt fire neither).

#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace tovra::app {

class AppModel;
class CoalescedRefresh;

class ScanToolbar final : public QWidget {
    Q_OBJECT

public:
    explicit ScanToolbar(AppModel& model, QWidget* parent = nullptr);

    /// Starts a scan when none runs (the model ignores a second request).
    static void startScan(AppModel& model);
    /// Asks the running scan to stop; it ends early through its ordinary finish. Nothing without one.
    static void cancelScan(AppModel& model);

    /// Shows the model's scan state now (the model's signals do so on the next event-loop turn).
    void refresh();
    /// Texts in the current language.
    void retranslate();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    static constexpr int kProgressWidth = 110;
    static constexpr int kSpacing = 8;

private:
    AppModel& model_;
    QPushButton* scanButton_;
    QProgressBar* progress_;
    QPushButton* cancelButton_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app

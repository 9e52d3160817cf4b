#pragma once

// The pages' scan control. Idle, it is a button: prominent ("action.scanNow" with a magnifying glass,
// the default button) where no scan was made yet, plain ("action.scanAgain" with a circular arrow and a
// tooltip) elsewhere. While any scan runs, both forms turn into the scan's progress and a cancel
// button. It binds no key: Ctrl+R belongs to the window's scan action alone.

#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace tovra::app {

class AppModel;
class CoalescedRefresh;

class ScanButton final : public QWidget {
    Q_OBJECT

public:
    ScanButton(AppModel& model, bool prominent, QWidget* parent = nullptr);

    /// Shows the model's scan state now (its signal does so on the next event-loop turn).
    void refresh();

    [[nodiscard]] QPushButton& startButton() const { return *start_; }
    [[nodiscard]] QProgressBar& progress() const { return *progress_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancel_; }

    static constexpr int kProgressWidth = 120;

private:
    AppModel& model_;
    QPushButton* start_;
    QWidget* running_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app

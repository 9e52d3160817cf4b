#pragma once

// The tray popup: how full the volume of the home folder is (a gauge, the free and the total space),
// a low-disk badge, the running scan's progress or what the last scan found, and three rows: open the
// main window, scan, quit. Each time it is shown it runs one disk-monitor tick, so its figures are
// fresh and a due low-disk alert or daily scan is not missed.

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <functional>
#include <optional>

#include "TovraCore/model/AppSettings.hpp"

namespace tovra::app {

class AppModel;
class CapacityGauge;
class CoalescedRefresh;
class MenuRow;
class Pill;

class MenuBarView final : public QWidget {
    Q_OBJECT

public:
    /// `openMainWindow` brings the main window forward.
    MenuBarView(AppModel& model, std::function<void()> openMainWindow, QWidget* parent = nullptr);

    /// Shows the model's state now (the model's signals do so on the next event-loop turn).
    void refresh();

    [[nodiscard]] MenuRow& openRow() const { return *openRow_; }
    [[nodiscard]] MenuRow& scanRow() const { return *scanRow_; }
    [[nodiscard]] MenuRow& quitRow() const { return *quitRow_; }
    [[nodiscard]] CapacityGauge& gauge() const { return *gauge_; }

    static constexpr int kWidth = 290;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();

    AppModel& model_;
    QWidget* header_;
    CapacityGauge* gauge_;
    QLabel* free_;
    QLabel* total_;
    Pill* lowBadge_;
    QWidget* scanning_;
    QProgressBar* progress_;
    QLabel* scanningLabel_;
    QWidget* lastScan_;
    QWidget* recommended_;
    QLabel* recommendedSymbol_;
    QLabel* recommendedText_;
    QLabel* lastScanText_;
    MenuRow* openRow_;
    MenuRow* scanRow_;
    MenuRow* quitRow_;
    std::optional<AppLanguage> language_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app

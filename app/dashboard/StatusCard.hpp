#pragma once

// How protected the findings are and how complete the last scan was: the number of protected findings,
// whether the home folder can be read, and the scan's issues (all counted, the first ten listed as plain
// text, since they hold paths). It probes access again whenever the application becomes active while
// the card is visible.

#include "app/shell/CardStyle.hpp"

namespace tovra::app {

class ActivationNotifier;
class AppModel;
class CoalescedRefresh;

class StatusCard final : public CardStyle {
    Q_OBJECT

public:
    StatusCard(AppModel& model, ActivationNotifier& activation, QWidget* parent = nullptr);

    /// Shows the model now (its signals do so on the next event-loop turn).
    void refresh();

    static constexpr int kContentWidth = 340;

private:
    AppModel& model_;
    CoalescedRefresh* refresh_;
    bool showIssues_ = false;
};

}  // namespace tovra::app

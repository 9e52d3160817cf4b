#pragma once

// What can be cleaned safely: the bytes and number of the recommended findings, why there are none while
// a store of the user's is not looked through (WithheldNotice.hpp), what the reinstall and review groups
// hold, and two ways into the recommendations page, one of which first selects every recommendation.
// Return opens the page while the focus is on the dashboard.

#include "app/shell/CardStyle.hpp"

namespace tovra::app {

class AppModel;
class CoalescedRefresh;

class SuggestedCard final : public CardStyle {
    Q_OBJECT

public:
    explicit SuggestedCard(AppModel& model, QWidget* parent = nullptr);

    /// Shows the model now (its signals do so on the next event-loop turn).
    void refresh();
    /// Opens the recommendations page.
    void review();
    /// Selects every recommendation, then opens the recommendations page.
    void selectAndReview();

private:
    AppModel& model_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app

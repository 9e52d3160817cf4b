#pragma once

// The first page of the cleanup sheet: the plan under review, its Trash moves and tool actions, the
// findings the plan builder refused, a five-minute countdown and the acknowledgement an irreversible
// plan needs. Confirm reads the clock again, so a plan that expired between two ticks is never run.

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/model/ExecutionState.hpp"

namespace tovra::app {

class AppModel;
class PlanItemList;

class PlanReviewView final : public QWidget {
    Q_OBJECT

public:
    PlanReviewView(AppModel& model, ExecutionReviewing reviewing, QWidget* parent = nullptr);

    /// A rebuilt plan on the same page: the clock stays, the acknowledgement only when the new plan
    /// holds the same irreversible actions.
    void setReviewing(ExecutionReviewing reviewing);
    /// Reads the clock and shows the countdown or the expired state.
    void tick();
    /// Runs the plan when it is still valid and may be confirmed; otherwise shows why not.
    void confirm();

    [[nodiscard]] bool acknowledged() const { return acknowledged_; }
    [[nodiscard]] QCheckBox& acknowledgement() const { return *ack_; }
    [[nodiscard]] QPushButton& confirmButton() const { return *confirm_; }
    [[nodiscard]] QPushButton& rebuildButton() const { return *rebuild_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancel_; }
    /// The sections' items and the refused findings.
    [[nodiscard]] PlanItemList& list() const { return *list_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildBody();
    void updateFooter();

    AppModel& model_;
    ExecutionReviewing reviewing_;
    Date now_;
    bool acknowledged_ = false;
    QVBoxLayout* body_;
    PlanItemList* list_;
    QCheckBox* ack_;
    QWidget* expiry_;
    QHBoxLayout* actions_;
    QPushButton* cancel_;
    QPushButton* rebuild_;
    QPushButton* confirm_;
    QTimer ticker_;
};

}  // namespace tovra::app

/*
 * Shows one page for the model's execution state. `follow` runs at construction and on each
 * `executionChanged`. When the state has the same alternative as before and the current page is of
 * the matching type, `follow` updates that page in place. Otherwise `showPage` puts in a new page,
 * adding and focusing it before it removes the old page and deletes it later. The last state's
 * index and report are kept to tell the cases apart.
 */
#include "app/pages/ExecutionSheet.hpp"

#include "app/model/AppModel.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/ResultView.hpp"
#include "app/pages/RunningView.hpp"

namespace tovra::app {

ExecutionSheet::ExecutionSheet(AppModel& model, FileViewer& fileViewer, QWidget* parent)
    : QStackedWidget(parent), model_(model), fileViewer_(fileViewer) {
    setObjectName(QStringLiteral("executionSheet"));
    setMinimumSize(kMinimumSize);
    if (parent) {
        // The sheet sizes its parent to `kStartSize` (720 by 600) once, at construction.
        parent->resize(kStartSize);
    }
    connect(&model_, &AppModel::executionChanged, this, &ExecutionSheet::follow);
    follow();
}

void ExecutionSheet::follow() {
    const ExecutionState& state = model_.execution();
    // A current page is also required, because on the first call `shownState_` is 0 and may equal
    // the real state's index.
    const bool sameCase = state.index() == shownState_ && currentWidget() != nullptr;
    if (const auto* reviewing = std::get_if<ExecutionReviewing>(&state)) {
        if (auto* page = qobject_cast<PlanReviewView*>(currentWidget()); sameCase && page) {
            page->setReviewing(*reviewing);
        } else {
            showPage(new PlanReviewView(model_, *reviewing, this));
        }
    } else if (const auto* running = std::get_if<ExecutionRunning>(&state)) {
        if (auto* page = qobject_cast<RunningView*>(currentWidget()); sameCase && page) {
            page->setRunning(*running);
        } else {
            showPage(new RunningView(model_, *running, this));
        }
    } else if (const auto* finished = std::get_if<ExecutionFinished>(&state)) {
        // A run that ended in the view before its report came shows that report when it comes.
        if (!sameCase || shownReport_ != finished->report) {
            shownReport_ = finished->report;
            showPage(new ResultView(model_, finished->report, fileViewer_, this));
        }
    }
    // With none the shell closes the sheet; the last page stays until then.
    shownState_ = state.index();
}

void ExecutionSheet::showPage(QWidget* page) {
    QWidget* old = currentWidget();
    addWidget(page);
    setCurrentWidget(page);
    // The new page is added and made current before the old one is removed, so the stack always
    // has a current widget.
    page->setFocus();
    if (old) {
        removeWidget(old);
        // The old page is deleted through the event loop instead of at once.
        old->deleteLater();
    }
}

}  // namespace tovra::app

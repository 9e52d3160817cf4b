/*
 * Tests the cleanup sheet and the pages it shows (plan review, running view, result view), plus
 * the history page that follows a run. Each test takes a reviewing model from the fixture and
 * either wraps it in a main window or builds an ExecutionSheet directly. It then drives the sheet
 * by keys, clicks or direct calls. The checks cover the model's execution state, which page the
 * sheet shows and named notice widgets. The fixture's clock `env.now`, its save failures and its
 * `hold`, `entered` and `released` members let a test force expiry, an unsaved history or a run
 * kept in progress. withToolAction adds an item that cannot be undone, so a test can reach the
 * acknowledgement box.
 */
#include <QCheckBox>
#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

#include "app/ApplicationViews.hpp"
#include "TovraCore/execution/RunJournal.hpp"
#include "app/pages/ExecutionSheet.hpp"
#include "app/pages/HistoryView.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/ResultView.hpp"
#include "app/pages/RunningView.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "app/shell/Tints.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/Screenshots.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;
using app::ExecutionFinished;
using app::ExecutionNone;
using app::ExecutionReviewing;
using app::ExecutionRunning;
using Sheet = app::SheetPresenter::Sheet;

class ExecutionSheetTest : public PagesFixture {
protected:
    // Wraps the model in a main window with the application's views and shows it. The settle
    // before returning matters because tests read the cleanup dialog straight away, and the sheets
    // must already match the model's execution state.
    [[nodiscard]] static std::unique_ptr<app::MainWindow> windowFor(app::AppModel& model) {
        auto window = std::make_unique<app::MainWindow>(
            model, [] { return false; }, nullptr, app::applicationViews());
        window->show();
        settle();
        return window;
    }

    /// Adds a Docker image removal, which cannot be undone, to the plan under review; the new review.
    static ExecutionReviewing withToolAction(app::AppModel& model) {
        // std::get throws std::bad_variant_access unless the model is reviewing, so callers start
        // from modelReviewing. The plan must hold at least one item for front() below.
        auto reviewing = std::get<ExecutionReviewing>(model.execution());
        PlanItem image = reviewing.plan.items.front();
        // The copy keeps the first item's other fields, and the fresh id keeps the two items apart
        // in the plan.
        image.id = Uuid::random();
        image.operation = OperationKind::dockerImageRemove;
        image.target = Target::forDockerImage("sha256:1");
        reviewing.plan.items.push_back(image);
        // Setting the execution is what an open sheet reacts to. The returned copy lets a test
        // rebuild later with the same actions.
        model.setExecution(reviewing);
        return reviewing;
    }
};

// Where no record of the run can be begun, confirming starts nothing and the review says why; where
// the history cannot be saved after a run, the result page and the history page say so.
TEST_F(ExecutionSheetTest, WhereTheRecordCannotBeKeptTheSheetAndTheHistorySaySo) {
    const auto model = modelReviewing({"a"});
    // The journal cannot be written while a folder holds its name.
    const std::string journal = env.dataFolder + "/" + std::string(RunJournal::fileName);
    // A directory at the journal's path keeps the journal from being written. The rmdir below can
    // remove it only because it stays empty.
    makeDirs(journal);
    app::ExecutionSheet sheet(*model, fileViewer);
    auto* review = qobject_cast<app::PlanReviewView*>(sheet.currentWidget());
    ASSERT_NE(review, nullptr);
    // The notice is absent before any confirm, so its appearance afterwards comes from the failed
    // confirm alone.
    EXPECT_EQ(review->findChild<QWidget*>(QStringLiteral("recordUnwritable")), nullptr);
    review->confirm();
    settle();
    review = qobject_cast<app::PlanReviewView*>(sheet.currentWidget());
    ASSERT_NE(review, nullptr);
    const auto* notice = review->findChild<QWidget*>(QStringLiteral("recordUnwritable"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(review));
    // The item is still on disk: the failed confirm ran nothing.
    EXPECT_TRUE(pathExists(work + "/a"));

    ::rmdir(journal.c_str());
    // The journal can now be written, but saves of the history file fail. The run goes through,
    // and only the history is lost.
    env.counts->failSavesOf(std::string(HistoryLog::fileName));
    review->confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                                kWaitMs));
    settle();
    auto* result = qobject_cast<app::ResultView*>(sheet.currentWidget());
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result->findChild<QWidget*>(QStringLiteral("historyNotSaved")), nullptr);
    EXPECT_TRUE(pathExists(journal));
    // Built after the run, the history page reads the same unsaved state from the model and shows
    // its own notice.
    app::HistoryView history(*model, {fileViewer, chooser, sink});
    settle();
    QWidget* shown = history.findChild<QWidget*>(QStringLiteral("historyNotSaved"));
    EXPECT_NE(shown, nullptr);
    // A refresh that finds the history still unsaved keeps the notice it shows.
    history.refresh();
    settle();
    // Comparing against a list holding exactly `shown` proves the refresh neither added a second
    // notice nor replaced the first.
    EXPECT_EQ(history.findChildren<QWidget*>(QStringLiteral("historyNotSaved")), QList<QWidget*>{shown});
}

TEST_F(ExecutionSheetTest, EscapeWhileReviewingClosesTheSheet) {
    const auto model = modelReviewing({"a"});
    const auto window = windowFor(*model);
    QDialog* sheet = window->sheets().dialog(Sheet::cleanup);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->findChild<app::PlanReviewView*>(), nullptr);
    // Escape goes to the dialog itself. While reviewing, it ends the review and hides the sheet.
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(std::holds_alternative<ExecutionNone>(model->execution()));
    EXPECT_EQ(window->sheets().shownSheet(), std::nullopt);
}

TEST_F(ExecutionSheetTest, EscapeAndCloseWhileRunningOnlyStopAndTheResultFollowsTheReport) {
    // With `hold` set, the run waits between `entered` and `released`, which keeps the execution
    // running for the checks below.
    hold = true;
    const auto model = modelReviewing({"a", "b", "c"});
    const auto window = windowFor(*model);
    QDialog* sheet = window->sheets().dialog(Sheet::cleanup);
    auto* review = sheet->findChild<app::PlanReviewView*>();
    ASSERT_NE(review, nullptr);
    // Return confirms, since this plan has no irreversible item and needs no acknowledgement.
    QTest::keyClick(review, Qt::Key_Return);
    entered.wait();
    settle();
    ASSERT_TRUE(std::holds_alternative<ExecutionRunning>(model->execution()));
    auto* running = sheet->findChild<app::RunningView*>();
    ASSERT_NE(running, nullptr);

    // Escape, close and Stop all arrive while the run is held. The sheet stays shown and the
    // execution stays running, so none of them ends the run at once.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    running->stopButton().click();
    settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(std::holds_alternative<ExecutionRunning>(model->execution()));

    released.count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                                kWaitMs));
    settle();
    ASSERT_NE(sheet->findChild<app::ResultView*>(), nullptr);
    const auto& report = std::get<ExecutionFinished>(model->execution()).report;
    // Three items with a stop requested during the first: one succeeds and the other two are
    // cancelled, 1 + 2 = 3.
    EXPECT_EQ(report.count(ItemStatus::succeeded), 1u);
    EXPECT_EQ(report.count(ItemStatus::cancelled), 2u);
}

TEST_F(ExecutionSheetTest, ConfirmPastExpiryBeforeATickRunsNothingAndShowsRebuild) {
    const auto model = modelReviewing({"a"});
    app::ExecutionSheet sheet(*model, fileViewer);
    sheet.show();
    auto* review = qobject_cast<app::PlanReviewView*>(sheet.currentWidget());
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(review->confirmButton().isVisibleTo(review));

    env.now += 301s;
    // Return and a direct confirm are both tried before any tick, so the confirm itself has to
    // check the clock.
    QTest::keyClick(review, Qt::Key_Return);
    review->confirm();
    EXPECT_TRUE(std::holds_alternative<ExecutionReviewing>(model->execution()));
    EXPECT_FALSE(review->confirmButton().isVisibleTo(review));
    EXPECT_TRUE(review->rebuildButton().isVisibleTo(review));
    // Return does not press Rebuild either.
    const auto planID = std::get<ExecutionReviewing>(model->execution()).plan.id;
    // With only Rebuild showing, Return leaves the plan id unchanged, so it does not rebuild.
    QTest::keyClick(review, Qt::Key_Return);
    EXPECT_EQ(std::get<ExecutionReviewing>(model->execution()).plan.id, planID);
}

TEST_F(ExecutionSheetTest, AnIrreversiblePlanNeedsTheAcknowledgementWhichARebuildKeepsOnlyForTheSameActions) {
    const auto model = modelReviewing({"a"});
    const ExecutionReviewing reviewing = withToolAction(*model);
    app::ExecutionSheet sheet(*model, fileViewer);
    sheet.show();
    auto* review = qobject_cast<app::PlanReviewView*>(sheet.currentWidget());
    ASSERT_NE(review, nullptr);
    // The Docker removal cannot be undone, so confirm starts disabled and Return leaves the model
    // reviewing.
    EXPECT_FALSE(review->confirmButton().isEnabled());
    QTest::keyClick(review, Qt::Key_Return);
    EXPECT_TRUE(std::holds_alternative<ExecutionReviewing>(model->execution()));

    review->acknowledgement().setChecked(true);
    EXPECT_TRUE(review->confirmButton().isEnabled());
    auto rebuilt = reviewing;
    // A new plan id with the same items keeps the same review widget and its tick.
    rebuilt.plan.id = Uuid::random();
    model->setExecution(rebuilt);
    ASSERT_EQ(sheet.currentWidget(), review);
    EXPECT_TRUE(review->acknowledged());

    // Changing the image target changes the actions, so the tick is cleared and confirm is
    // disabled again.
    rebuilt.plan.items.back().target = Target::forDockerImage("sha256:2");
    model->setExecution(rebuilt);
    ASSERT_EQ(sheet.currentWidget(), review);
    EXPECT_FALSE(review->acknowledged());
    EXPECT_FALSE(review->confirmButton().isEnabled());
}

TEST_F(ExecutionSheetTest, CleanUpAndRebuildAreProminentAndTheAcknowledgementStandsOut) {
    // Each look gets a fresh model and sheet. The final applyLook({}) restores the default look
    // for later tests.
    for (const Look& look : allLooks()) {
        applyLook(look);
        const auto model = modelReviewing({"a"});
        model->setLanguage(look.language);
        withToolAction(*model);
        app::ExecutionSheet sheet(*model, fileViewer);
        sheet.resize(720, 600);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        settle();
        auto* review = qobject_cast<app::PlanReviewView*>(sheet.currentWidget());
        ASSERT_NE(review, nullptr);
        review->acknowledgement().setChecked(true);
        settle();
        const std::string name = look.suffix().toStdString();
        EXPECT_TRUE(test::isFilledWith(review->confirmButton(), app::tintColor(app::NamedTint::red))) << name;

        // The box that must be ticked: its outline against the page, in both schemes.
        EXPECT_GE(test::boxContrast(review->acknowledgement()), 3.0) << name;

        env.now += 301s;
        // Calling tick() directly applies the moved clock at once, which brings up Rebuild.
        review->tick();
        settle();
        ASSERT_TRUE(review->rebuildButton().isVisible());
        EXPECT_TRUE(test::isFilledWith(review->rebuildButton(), app::accentColor())) << name;
        EXPECT_GE(test::labelRoom(review->rebuildButton()), 8) << name;
    }
    applyLook({});
}

TEST_F(ExecutionSheetTest, OpenHistoryClosesTheSheetAndShowsTheHistory) {
    const auto model = modelReviewing({"a"});
    // One default item with no trashed path, so the result shows no Trash button. History clears
    // the execution and switches the sidebar without any window.
    ExecutionReport report;
    report.items.push_back({});
    model->setExecution(ExecutionFinished{report});
    app::ExecutionSheet sheet(*model, fileViewer);
    auto* result = qobject_cast<app::ResultView*>(sheet.currentWidget());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->trashButton(), nullptr);
    result->historyButton().click();
    EXPECT_TRUE(std::holds_alternative<ExecutionNone>(model->execution()));
    EXPECT_EQ(model->sidebar(), app::SidebarItem::history);
}

}  // namespace
}  // namespace tovra::test

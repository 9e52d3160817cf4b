#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/FS.hpp"
#include "app/model/AppModel.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "tests/app/shell/support/CleanupFixture.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::ExecutionFinished;
using app::ExecutionNone;
using app::ExecutionReviewing;
using app::ExecutionRunning;
using app::MainWindow;
using Sheet = app::SheetPresenter::Sheet;

constexpr int kWaitMs = 10'000;

/// A cleanup of real files in "home/work" whose first Trash move is held until the test lets it go, so
/// that the sheet and the quit can be tried while the run is under way.
class CleanupRunTest : public CleanupFixture<> {
protected:
    CleanupRunTest() { hold = true; }

    /// A model whose session holds the files `names`, all selected, and a running cleanup of them held
    /// at its first item.
    [[nodiscard]] std::unique_ptr<AppModel> modelRunningCleanup(const std::vector<std::string>& names) {
        auto model = modelReviewing(names);
        const auto* reviewing = std::get_if<ExecutionReviewing>(&model->execution());
        EXPECT_NE(reviewing, nullptr);
        if (reviewing) {
            model->execute(reviewing->plan);
            entered.wait();
        }
        return model;
    }

    [[nodiscard]] HistoryLog historyOnDisk() const {
        return JSONFileStore<HistoryLog>(env.dataFolder + "/history.json").load().value_or(HistoryLog{});
    }
};

TEST_F(CleanupRunTest, EscapeAndClosingWhileRunningOnlyStopTheRunAndTheSheetStaysForItsResult) {
    const auto model = modelRunningCleanup({"a", "b", "c"});
    MainWindow window(*model, [] { return false; });
    window.show();
    settle();
    ASSERT_EQ(window.sheets().shownSheet(), Sheet::cleanup);
    QDialog* sheet = window.sheets().dialog(Sheet::cleanup);

    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    settle();
    EXPECT_TRUE(std::holds_alternative<ExecutionRunning>(model->execution()));
    EXPECT_TRUE(sheet->isVisible());

    released.count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                                kWaitMs));
    // The executor saw the stop: the items after the held one were never moved.
    const auto& report = std::get<ExecutionFinished>(model->execution()).report;
    ASSERT_EQ(report.items.size(), 3u);
    EXPECT_EQ(report.items[0].status, ItemStatus::succeeded);
    EXPECT_EQ(report.items[1].status, ItemStatus::cancelled);
    EXPECT_EQ(report.items[2].status, ItemStatus::cancelled);
    EXPECT_TRUE(pathExists(work + "/b"));
    settle();
    EXPECT_EQ(window.sheets().shownSheet(), Sheet::cleanup);

    // The result is closed like any other sheet.
    QTest::keyClick(window.sheets().dialog(Sheet::cleanup), Qt::Key_Escape);
    EXPECT_TRUE(std::holds_alternative<ExecutionNone>(model->execution()));
    settle();
    EXPECT_EQ(window.sheets().shownSheet(), std::nullopt);
}

TEST_F(CleanupRunTest, QuittingDuringARunWaitsForItsSavedReport) {
    const auto model = modelRunningCleanup({"a", "b"});
    MainWindow window(*model, [] { return true; });
    QSignalSpy ready(model.get(), &AppModel::readyToQuit);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The sheet is up and blocks the window: its own quit key takes the same road.
    QDialog* sheet = window.sheets().dialog(Sheet::cleanup);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    settle();
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(window.sheets().shownSheet(), Sheet::cleanup);

    released.count_down();
    ASSERT_TRUE(ready.wait(kWaitMs));
    ASSERT_EQ(historyOnDisk().reports.size(), 1u);
    EXPECT_EQ(historyOnDisk().reports.front().items.size(), 2u);
}

}  // namespace
}  // namespace tovra::test

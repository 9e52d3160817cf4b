#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <latch>

#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/FS.hpp"
#include "app/model/AppModel.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "support/ExecutorFixture.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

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
class CleanupRunTest : public ShellFixture {
protected:
    CleanupRunTest() {
        makeDirs(work);
        env.rules = testRuleBook();
        auto trasher = env.trasher;
        env.trasher = std::make_shared<ScriptedTrasher>(
            [this, trasher](const std::string& path, const FileIdentity& expected) {
                if (++moves_ == 1) {
                    entered.count_down();
                    released.wait();
                }
                return trasher->trash(path, expected);
            });
    }

    ~CleanupRunTest() override { released.count_down(); }

    /// A model whose session holds the files `names`, all selected, and a running cleanup of them held
    /// at its first item.
    [[nodiscard]] std::unique_ptr<AppModel> modelRunningCleanup(const std::vector<std::string>& names) {
        std::vector<Finding> findings;
        for (const std::string& name : names) {
            const std::string path = work + "/" + name;
            writeFile(path, "cache of " + name);
            Finding finding =
                sampleFinding(std::string(rule_id::cache) + ":" + path, FindingCategory::appCache);
            finding.ruleID = rule_id::cache;
            finding.targets = {Target::forPath(path, FS::identity(path))};
            findings.push_back(finding);
        }
        ScanSession session = sampleSession(std::move(findings), env.rules.version);
        session.roots = {work};
        store(app::AppStores::kSettingsFileName, configuredSettings());
        store(app::AppStores::kSessionFileName, session);
        auto model = std::make_unique<AppModel>(env.make());
        model->setSelection(model->visibleFindings(), true);
        model->buildPlan();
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

    const std::string work = env.home + "/work";
    std::latch entered{1};
    std::latch released{1};

private:
    int moves_ = 0;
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

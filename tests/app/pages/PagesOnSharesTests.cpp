// The history page and the cleanup sheet beside shares, on real file systems in a mount namespace of
// the test's own: a share that never answers (a FUSE server of the tests that reads no request) and
// bindfs whose server the test stops, each beside a local disk.

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/pages/ExecutionSheet.hpp"
#include "app/pages/HistoryList.hpp"
#include "app/pages/HistoryView.hpp"
#include "app/pages/PageRules.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/ResultView.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;
using app::ExecutionFinished;
using app::ExecutionReviewing;

constexpr int kShareWaitMs = 10'000;

/// Whether a label under `widget` shows exactly `text`.
bool showsLabelText(const QWidget& widget, const QString& text) {
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

class PagesOnShares : public PagesFixture {
protected:
    /// A run of the files "share/a" and "share/b" of the work folder, kept on bindfs, whose server
    /// stops right before the first move (after the run asked the share, which answered): the run's
    /// thread then waits in the kernel, where no stop reaches it. The sheet's stop ends it in the view.
    /// False when it could not be set up.
    [[nodiscard]] bool stopARunHeldOnTheShare() {
        makeDirs(work + "/share");
        makeDirs(env.dir / "source");
        share = std::make_unique<AnsweringShare>(env.dir / "source", work + "/share");
        if (!share->isMounted()) {
            return false;
        }
        hold = true;
        model = modelReviewing({"share/a", "share/b"});
        sheet = std::make_unique<app::ExecutionSheet>(*model, fileViewer);
        auto* review = qobject_cast<app::PlanReviewView*>(sheet->currentWidget());
        EXPECT_NE(review, nullptr);
        // Nothing holds a first review back.
        EXPECT_EQ(review->findChild<QWidget*>(QStringLiteral("waitsForStoppedRun")), nullptr);
        EXPECT_TRUE(review->confirmButton().isEnabled());
        review->confirm();
        if (!QTest::qWaitFor([&] { return entered.try_wait(); }, kShareWaitMs)) {
            ADD_FAILURE() << "the first move did not start";
            return false;
        }
        share->fallSilent(30s);
        released.count_down();
        model->closeExecution();
        return QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                               kShareWaitMs);
    }

    /// Lets the share answer again and waits for the run's own report.
    [[nodiscard]] bool letTheRunEnd() {
        share->answerAgain();
        const bool ended = QTest::qWaitFor([&] { return !model->isExecuting(); }, kShareWaitMs);
        settle();
        return ended;
    }

    std::unique_ptr<AnsweringShare> share;
    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<app::ExecutionSheet> sheet;
};

// The page opens without waiting on a Trash kept on a share that never answers: a row in the home
// Trash is known at once, the row on the share says "checking" until a look of its own, which may
// wait, has asked the share; nothing waited on the share until its watchdog.
TEST_F(PagesOnShares, TheHistoryOpensAtOnceWithATrashOnAShareThatDoesNotAnswer) {
    if (!canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    {
        const auto local = modelReviewing({"a"});
        local->execute(std::get<ExecutionReviewing>(local->execution()).plan);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::holds_alternative<ExecutionFinished>(local->execution()); }, kShareWaitMs));
        HistoryLog history = local->history();
        ASSERT_EQ(history.reports.size(), 1u);
        ItemResult onShare = history.reports.front().items.front();
        onShare.item.id = Uuid::random();
        onShare.item.target.path = work + "/share/cache";
        onShare.trashedPath = work + "/share/.Trash-" + std::to_string(::geteuid()) + "/files/cache";
        ExecutionReport later = history.reports.front();
        later.planID = Uuid::random();
        later.items = {onShare};
        history.reports.insert(history.reports.begin(), later);
        store(std::string(HistoryLog::fileName), history);
    }
    makeDirs(work + "/share");
    SilentShare silent(work + "/share", 20s);
    ASSERT_TRUE(silent.isMounted());
    const auto model = std::make_unique<app::AppModel>(env.make());

    const auto begin = std::chrono::steady_clock::now();
    app::HistoryView page(*model, {fileViewer, chooser, sink});
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, kAnswerDeadline / 2);
    app::HistoryListModel& rows = page.list().historyModel();
    const auto stateOf = [&](std::size_t report) { return rows.item(rows.indexOf(report, 0)).state; };
    EXPECT_EQ(stateOf(0), app::HistoryRowState::checking);
    EXPECT_EQ(stateOf(1), app::HistoryRowState::inTrash);
    EXPECT_TRUE(rows.item(rows.indexOf(0, 0)).shows.checking);
    ASSERT_TRUE(rows.isLookingAtTheTrash());

    QSignalSpy answered(&rows, &app::HistoryListModel::trashLookAnswered);
    ASSERT_TRUE(answered.wait(kShareWaitMs));
    // The share did not answer its look: what lies there cannot be put back now.
    EXPECT_EQ(stateOf(0), app::HistoryRowState::goneFromTrash);
    EXPECT_EQ(stateOf(1), app::HistoryRowState::inTrash);
    // A refresh keeps what the look found meanwhile, and looks again.
    page.refresh();
    EXPECT_EQ(stateOf(0), app::HistoryRowState::goneFromTrash);
    EXPECT_TRUE(rows.isLookingAtTheTrash());
    ASSERT_TRUE(answered.wait(kShareWaitMs));
    EXPECT_FALSE(silent.wasCutOff());
}

// Two items put back by the page's road, the first to a place the user chose in a folder of a share
// that never answers (its name right to left): it ends within the deadline and its alert names the place,
// in its place, and the share that did not answer; the second, to its own place on the local disk, is put back
// (no put back is left under way). Nothing waited on the share until its watchdog.
TEST_F(PagesOnShares, APutBackToAShareThatDoesNotAnswerSaysSoAndTheNextPutBackWorks) {
    if (!canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    env.answerDeadline = kSilentShareDeadline;
    const auto model = modelReviewing({"a", "b"});
    model->execute(std::get<ExecutionReviewing>(model->execution()).plan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                                kShareWaitMs));
    const std::vector<ItemResult> items = model->history().reports.at(0).items;
    ASSERT_EQ(items.size(), 2u);
    for (const ItemResult& item : items) {
        ASSERT_EQ(item.status, ItemStatus::succeeded);
    }
    const std::string share = work + "/share";
    makeDirs(share);
    SilentShare silent(share, 20s);
    ASSERT_TRUE(silent.isMounted());

    QWidget parent;
    writeFile(*items[0].item.target.path, "a new file in its place");
    const std::string chosen = share + "/docs/\u05E9\u05DC\u05D5\u05DD 2.txt";
    chooser.answer = chosen;
    const auto begin = std::chrono::steady_clock::now();
    const auto message = puttingBack(*model, items[0], chooser, sink, parent);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kAnswerDeadline);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].folder, work);
    const LocalizedText reason{"trash.error.didNotAnswer", {app::pathInPlace(QString::fromStdString(chosen)).toStdString(),
                                                             app::pathInPlace(QString::fromStdString(share)).toStdString()}};
    EXPECT_EQ(message, QString::fromStdString(Localizer::shared().string(reason)));
    EXPECT_TRUE(FS::exists(*items[0].trashedPath));

    chooser.answer.reset();
    EXPECT_EQ(puttingBack(*model, items[1], chooser, sink, parent),
              app::L10n::format(QStringLiteral("history.restored"),
                                {QString::fromStdString(*items[1].item.target.path)}));
    EXPECT_EQ(readFile(*items[1].item.target.path), "cache of b");
    EXPECT_EQ(chooser.asked.size(), 1u);
    EXPECT_FALSE(silent.wasCutOff());
}

// After a stop, a run held on a share ends in the sheet with what its journal holds ("not done"); once
// the share answers and the run's own report comes, the sheet shows that report.
TEST_F(PagesOnShares, AfterAStopTheSheetShowsTheRunsOwnReportWhenItComes) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    ASSERT_TRUE(stopARunHeldOnTheShare()) << "the stop did not end the run in the view";
    settle();
    const ExecutionReport stopped = std::get<ExecutionFinished>(model->execution()).report;
    EXPECT_EQ(stopped.count(ItemStatus::cancelled), 2u);
    const auto* shown = qobject_cast<app::ResultView*>(sheet->currentWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(showsLabelText(*shown, app::countLine(stopped)));

    ASSERT_TRUE(letTheRunEnd());
    const ExecutionReport own = std::get<ExecutionFinished>(model->execution()).report;
    EXPECT_EQ(own.planID, stopped.planID);
    EXPECT_EQ(own.count(ItemStatus::succeeded), 1u);
    EXPECT_EQ(own.count(ItemStatus::cancelled), 1u);
    shown = qobject_cast<app::ResultView*>(sheet->currentWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(showsLabelText(*shown, app::countLine(own)));
    EXPECT_FALSE(showsLabelText(*shown, app::countLine(stopped)));
    EXPECT_FALSE(share->wasCutOff());
}

// While the stopped run is left behind, Preview cleanup opens a review that says which disk the run
// waits on and that a restart records it, and Clean up is held back; once the run ends, the same review
// may be confirmed.
TEST_F(PagesOnShares, PreviewAndCleanUpBesideAStoppedRunThatWaitsSayWhy) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    ASSERT_TRUE(stopARunHeldOnTheShare()) << "the stop did not end the run in the view";
    ASSERT_TRUE(model->runLeftBehind());
    EXPECT_EQ(model->runLeftBehind()->disk, work + "/share");
    const auto journal = RunJournalFile::load(env.dataFolder + "/" + std::string(RunJournal::fileName));

    model->buildPlan();
    settle();
    auto* review = qobject_cast<app::PlanReviewView*>(sheet->currentWidget());
    ASSERT_NE(review, nullptr);
    const auto* notice = review->findChild<QWidget*>(QStringLiteral("waitsForStoppedRun"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(showsLabelText(*notice, app::L10n::format(QStringLiteral("plan.waitsForStoppedRun.body"),
                                                          {QString::fromStdString(work + "/share")})));
    EXPECT_FALSE(review->confirmButton().isEnabled());
    review->confirm();
    QTest::keyClick(review, Qt::Key_Return);
    settle();
    EXPECT_TRUE(std::holds_alternative<ExecutionReviewing>(model->execution()));
    EXPECT_EQ(RunJournalFile::load(env.dataFolder + "/" + std::string(RunJournal::fileName)).value,
              journal.value);

    ASSERT_TRUE(letTheRunEnd());
    EXPECT_FALSE(model->runLeftBehind());
    review = qobject_cast<app::PlanReviewView*>(sheet->currentWidget());
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->findChild<QWidget*>(QStringLiteral("waitsForStoppedRun")), nullptr);
    EXPECT_TRUE(review->confirmButton().isEnabled());
    EXPECT_FALSE(share->wasCutOff());
}

}  // namespace
}  // namespace tovra::test

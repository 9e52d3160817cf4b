// The history page and the cleanup sheet beside shares, on real file systems in a mount namespace of
// the test's own: a share that never answers (a FUSE server of the tests that reads no request) and
// bindfs whose server the test stops, each beside a local disk.

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/HeldHelpers.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/pages/ExecutionSheet.hpp"
#include "app/pages/HistoryList.hpp"
#include "app/pages/HistoryView.hpp"
#include "app/pages/PageRules.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/ResultView.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"
#include "support/ThreadLimit.hpp"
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
    /// A run of the files "share/a" and "share/b" of the work folder, kept on bindfs, whose thread is
    /// held right before the first move (after the run asked the share, which answered) where no stop
    /// reaches it, as a request no file system of the mount table makes would hold it. The sheet's stop
    /// ends it in the view. False when it could not be set up. With `shareAt` and `names`, the share is
    /// mounted there instead and the run is of those files of the work folder.
    [[nodiscard]] bool stopARunHeldOnTheShare(std::optional<std::string> shareAt = std::nullopt,
                                              const std::vector<std::string>& names = {"share/a",
                                                                                       "share/b"}) {
        const std::string mountPoint = shareAt.value_or(work + "/share");
        makeDirs(mountPoint);
        makeDirs(env.dir / "source");
        share = std::make_unique<AnsweringShare>(env.dir / "source", mountPoint);
        if (!share->isMounted()) {
            return false;
        }
        hold = true;
        model = modelReviewing(names);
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
        model->closeExecution();
        return QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                               kShareWaitMs);
    }

    /// Writes the screenshot `name` of `page` shown at `size` in `look`, among the pages' screenshots.
    static void shoot(QWidget& page, const QString& name, const Look& look, QSize size) {
        page.resize(size);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        settle();
        settle();
        EXPECT_TRUE(saveScreenshot(page, QStringLiteral("pages"), name, look)) << name.toStdString();
    }

    /// The targets of the plan under review, in order.
    [[nodiscard]] std::vector<std::string> reviewedTargets() const {
        std::vector<std::string> targets;
        if (const auto* reviewing = std::get_if<ExecutionReviewing>(&model->execution())) {
            for (const PlanItem& item : reviewing->plan.items) {
                targets.push_back(item.target.path.value_or(""));
            }
        }
        return targets;
    }

    /// Lets the held run go on and waits for its own report.
    [[nodiscard]] bool letTheRunEnd() {
        released.count_down();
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
    // The share did not answer its look: what lies there cannot be checked, nor put back, now.
    EXPECT_EQ(stateOf(0), app::HistoryRowState::cannotCheck);
    EXPECT_EQ(
        rows.item(rows.indexOf(0, 0)).cannotCheck,
        app::L10n::format(QStringLiteral("history.cannotCheck"), {QString::fromStdString(work + "/share")}));
    EXPECT_TRUE(rows.item(rows.indexOf(0, 0)).shows.actions.empty());
    EXPECT_EQ(stateOf(1), app::HistoryRowState::inTrash);
    // A refresh keeps what the look found meanwhile, and looks again.
    page.refresh();
    EXPECT_EQ(stateOf(0), app::HistoryRowState::cannotCheck);
    EXPECT_TRUE(rows.isLookingAtTheTrash());
    ASSERT_TRUE(answered.wait(kShareWaitMs));
    EXPECT_EQ(stateOf(0), app::HistoryRowState::cannotCheck);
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

// An item in the Trash of a share reads "In the Trash" with Put back while the share answers; once the
// share stops answering, the page shown again reads that it cannot be checked now, naming the share,
// and offers nothing; once it answers again, the page shown again reads "In the Trash" with Put back
// again. An item in the home Trash beside it is in the Trash throughout.
TEST_F(PagesOnShares, AnItemOnAShareThatStopsAnsweringCannotBeCheckedUntilTheShareAnswersAgain) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(work + "/share");
    makeDirs(env.dir / "source");
    AnsweringShare shared(env.dir / "source", work + "/share");
    ASSERT_TRUE(shared.isMounted());
    model = modelReviewing({"a", "share/b"});
    model->execute(std::get<ExecutionReviewing>(model->execution()).plan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                                kShareWaitMs));
    ASSERT_EQ(std::get<ExecutionFinished>(model->execution()).report.count(ItemStatus::succeeded), 2u);

    app::HistoryView page(*model, {fileViewer, chooser, sink});
    page.show();
    app::HistoryListModel& rows = page.list().historyModel();
    QSignalSpy answered(&rows, &app::HistoryListModel::trashLookAnswered);
    const auto row = [&](std::size_t item) { return rows.item(rows.indexOf(0, item)); };
    const std::vector<app::HistoryAction> both{app::HistoryAction::showInTrash, app::HistoryAction::putBack};
    // Shown again, as the sidebar does: the page reads its rows, and the share's off the window's thread.
    const auto showAgain = [&] {
        page.hide();
        settle();
        page.show();
        return answered.wait(kShareWaitMs);
    };
    ASSERT_TRUE(rows.isLookingAtTheTrash() || answered.count() > 0);
    ASSERT_TRUE(answered.count() > 0 || answered.wait(kShareWaitMs));
    EXPECT_EQ(row(0).state, app::HistoryRowState::inTrash);
    EXPECT_EQ(row(1).state, app::HistoryRowState::inTrash);
    EXPECT_EQ(row(1).shows.actions, both);

    shared.fallSilent(30s);
    ASSERT_TRUE(showAgain()) << "the look did not answer";
    EXPECT_EQ(row(0).state, app::HistoryRowState::inTrash);
    EXPECT_EQ(row(0).shows.actions, both);
    EXPECT_EQ(row(1).state, app::HistoryRowState::cannotCheck);
    EXPECT_EQ(row(1).cannotCheck, app::L10n::format(QStringLiteral("history.cannotCheck"),
                                                    {QString::fromStdString(work + "/share")}));
    EXPECT_TRUE(row(1).shows.actions.empty());
    EXPECT_FALSE(page.putBack(0, 1));
    for (const Look& look : allLooks()) {
        applyLook(look);
        app::HistoryView shown(*model, {fileViewer, chooser, sink});
        app::HistoryListModel& shownRows = shown.list().historyModel();
        QSignalSpy shownAnswered(&shownRows, &app::HistoryListModel::trashLookAnswered);
        ASSERT_TRUE(shownAnswered.wait(kShareWaitMs));
        ASSERT_EQ(shownRows.item(shownRows.indexOf(0, 1)).state, app::HistoryRowState::cannotCheck);
        shoot(shown, QStringLiteral("history-cannot-check"), look, {900, 420});
        shoot(shown, QStringLiteral("history-cannot-check-narrow"), look, {640, 420});
    }
    applyLook({});
    // Shown again while it is still silent: looked at again, and still not known.
    ASSERT_TRUE(showAgain()) << "the look did not answer";
    EXPECT_EQ(row(1).state, app::HistoryRowState::cannotCheck);

    shared.answerAgain();
    // The helper that asked the silent share ends once it answers; until then it counts as silent.
    ASSERT_TRUE(QTest::qWaitFor([] { return HeldHelpers::heldCount() == 0; }, kShareWaitMs));
    ASSERT_TRUE(showAgain()) << "the look did not answer";
    EXPECT_EQ(row(1).state, app::HistoryRowState::inTrash);
    EXPECT_EQ(row(1).shows.actions, both);
    EXPECT_TRUE(row(1).cannotCheck.isEmpty());
    EXPECT_FALSE(shared.wasCutOff());
}

// While the start checks, off the window's thread, a journal whose Trash lies on a share that does not
// answer, the history says it is checking the last cleanups, never that there are none; beside a
// history that has a report, it says so above it. Once the check has ended the line goes: the empty
// history gains the journal's run, whose item cannot be checked now, naming the share.
TEST_F(PagesOnShares, WhileTheStartChecksTheLastCleanupsTheHistorySaysSo) {
    if (!canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(work + "/share");
    SilentShare silent(work + "/share", 30s);
    ASSERT_TRUE(silent.isMounted());
    // Long enough for the page to be looked at, in each look, while the check waits.
    env.answerDeadline = 4s;
    // A run of an item on the share whose process died at its move: its journal names where it went.
    PlanItem item;
    item.id = Uuid::random();
    item.findingID = std::string(rule_id::cache) + ":" + work + "/share/a";
    item.ruleID = rule_id::cache;
    item.operation = OperationKind::moveToTrash;
    item.target = Target::forPath(work + "/share/a", std::nullopt);
    CleanupPlan plan;
    plan.id = Uuid::random();
    plan.createdAt = env.now;
    plan.expiresAt = env.now + CleanupPlan::lifetime;
    plan.items = {item};
    const std::string trash = work + "/share/.Trash-" + std::to_string(::geteuid());
    const auto leaveJournal = [&] {
        auto journal =
            RunJournalFile::begin(env.dataFolder + "/" + std::string(RunJournal::fileName), plan, env.now);
        return journal && journal->appendIntent(MoveIntent{item.id, trash, "a", env.now, 1});
    };

    for (const bool withReport : {false, true}) {
        SCOPED_TRACE(withReport ? "beside a report" : "with no report");
        std::filesystem::remove_all(env.dataFolder);
        makeDirs(env.dataFolder);
        if (withReport) {
            const auto local = modelReviewing({"a"});
            local->execute(std::get<ExecutionReviewing>(local->execution()).plan);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return std::holds_alternative<ExecutionFinished>(local->execution()); }, kShareWaitMs));
        }
        ASSERT_TRUE(leaveJournal());
        const auto model = std::make_unique<app::AppModel>(env.make());
        ASSERT_TRUE(model->isCheckingLeftRecords());
        app::HistoryView page(*model, {fileViewer, chooser, sink});
        page.show();
        settle();
        const auto* line = page.findChild<QWidget*>(QStringLiteral("checkingLastCleanups"));
        const auto* emptyChecking = page.findChild<QWidget*>(QStringLiteral("historyChecking"));
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("historyEmpty")), nullptr);
        const QString checking = app::L10n::text(QStringLiteral("history.checkingLastCleanups"));
        if (withReport) {
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(showsLabelText(*line, checking));
            EXPECT_EQ(emptyChecking, nullptr);
            EXPECT_TRUE(page.list().isVisible());
        } else {
            ASSERT_NE(emptyChecking, nullptr);
            EXPECT_TRUE(showsLabelText(*emptyChecking, checking));
            EXPECT_FALSE(showsLabelText(page, app::L10n::text(QStringLiteral("history.empty.title"))));
        }
        for (const Look& look : allLooks()) {
            applyLook(look);
            app::HistoryView shown(*model, {fileViewer, chooser, sink});
            shoot(shown,
                  withReport ? QStringLiteral("history-checking-last-cleanups")
                             : QStringLiteral("history-checking-last-cleanups-empty"),
                  look, {900, 420});
        }
        applyLook({});
        ASSERT_TRUE(model->isCheckingLeftRecords()) << "the screenshots came after the check";

        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isCheckingLeftRecords(); }, kShareWaitMs))
            << "the start's check did not end";
        settle();
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("checkingLastCleanups")), nullptr);
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("historyChecking")), nullptr);
        EXPECT_FALSE(showsLabelText(page, checking));
        ASSERT_EQ(model->history().reports.size(), withReport ? 2u : 1u);
        app::HistoryListModel& rows = page.list().historyModel();
        QSignalSpy answered(&rows, &app::HistoryListModel::trashLookAnswered);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return rows.item(rows.indexOf(0, 0)).state == app::HistoryRowState::cannotCheck; },
            kShareWaitMs));
        EXPECT_EQ(rows.item(rows.indexOf(0, 0)).cannotCheck,
                  app::L10n::format(QStringLiteral("history.cannotCheck"),
                                    {QString::fromStdString(work + "/share")}));
    }
    EXPECT_FALSE(silent.wasCutOff());
}

// No thread can be made (the user's limit of processes is reached): the start cannot check a journal
// whose Trash lies on a share, the history cannot look at the Trash of a share, and an item cannot be put
// back. The page says so, nothing stays pending, and the item in the home Trash is known as ever. Once
// threads can be made, the history shown again checks and looks, and says no more. Nothing is painted
// under the limit: Qt's painting shares large fills with threads of its own, and waits for good for one
// it cannot make.
TEST_F(PagesOnShares, WithoutThreadsThePagesSayWhatCouldNotStartAndLookOnceItCan) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(work + "/share");
    makeDirs(env.dir / "source");
    AnsweringShare shared(env.dir / "source", work + "/share");
    ASSERT_TRUE(shared.isMounted());
    {
        const auto before = modelReviewing({"a", "share/b"});
        before->execute(std::get<ExecutionReviewing>(before->execution()).plan);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::holds_alternative<ExecutionFinished>(before->execution()); }, kShareWaitMs));
    }
    // A run of another item on the share whose process died at its move.
    CleanupPlan plan;
    {
        const auto later = modelReviewing({"share/c"});
        plan = std::get<ExecutionReviewing>(later->execution()).plan;
    }
    {
        auto journal =
            RunJournalFile::begin(env.dataFolder + "/" + std::string(RunJournal::fileName), plan, env.now);
        ASSERT_TRUE(journal);
        ASSERT_TRUE(journal->appendIntent(MoveIntent{
            plan.items.front().id, work + "/share/.Trash-" + std::to_string(::geteuid()), "c", env.now, 1}));
    }

    ThreadLimit limit;
    ASSERT_TRUE(limit.isInEffect()) << "the limit did not take";
    model = std::make_unique<app::AppModel>(env.make());
    EXPECT_FALSE(model->isCheckingLeftRecords());
    EXPECT_TRUE(model->threadRefusals().leftRecords);
    app::HistoryView page(*model, {fileViewer, chooser, sink});
    settle();
    app::HistoryListModel& rows = page.list().historyModel();
    EXPECT_FALSE(rows.isLookingAtTheTrash());
    EXPECT_TRUE(rows.isTrashLookRefused());
    const QWidget* notice = page.findChild<QWidget*>(QStringLiteral("historyWithoutThread"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(showsLabelText(*notice, app::L10n::text(QStringLiteral("thread.refused.leftRecords"))));
    EXPECT_TRUE(showsLabelText(*notice, app::L10n::text(QStringLiteral("thread.refused.trash"))));
    ASSERT_EQ(model->history().reports.size(), 1u);
    EXPECT_EQ(rows.item(rows.indexOf(0, 0)).state, app::HistoryRowState::inTrash);
    EXPECT_EQ(rows.item(rows.indexOf(0, 1)).state, app::HistoryRowState::checking);
    ASSERT_TRUE(page.putBack(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.shown.empty(); }, kShareWaitMs));
    EXPECT_EQ(sink.shown.back(), app::L10n::text(QStringLiteral("history.restore.noThread")));
    EXPECT_TRUE(pathExists(*model->history().reports.front().items.front().trashedPath));

    ASSERT_TRUE(limit.lift()) << "threads still cannot be made";
    // In each look, a page that read its rows under the limit, painted once threads can be made, in the
    // same turn of the event loop, before it reads again.
    for (const Look& look : allLooks()) {
        applyLook(look);
        ThreadLimit again;
        ASSERT_TRUE(again.isInEffect());
        app::HistoryView shown(*model, {fileViewer, chooser, sink});
        ASSERT_TRUE(again.lift());
        shown.resize(900, 560);
        shown.show();
        EXPECT_TRUE(
            saveScreenshot(shown, QStringLiteral("pages"), QStringLiteral("history-no-thread"), look));
    }
    applyLook({});
    settle();
    QSignalSpy answered(&rows, &app::HistoryListModel::trashLookAnswered);
    page.hide();
    settle();
    page.show();
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isCheckingLeftRecords(); }, kShareWaitMs));
    EXPECT_FALSE(model->threadRefusals().leftRecords);
    EXPECT_EQ(model->history().reports.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !rows.isTrashLookRefused() && !rows.isLookingAtTheTrash() &&
                   page.findChild<QWidget*>(QStringLiteral("historyWithoutThread")) == nullptr;
        },
        kShareWaitMs));
    // The rows were made again with the run the check recorded beside the first run's.
    const auto& reports = model->history().reports;
    const auto first = static_cast<std::size_t>(
        std::find_if(reports.begin(), reports.end(),
                     [&](const ExecutionReport& report) { return report.planID != plan.id; }) -
        reports.begin());
    ASSERT_LT(first, reports.size());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rows.item(rows.indexOf(first, 1)).state == app::HistoryRowState::inTrash; },
        kShareWaitMs));
    EXPECT_FALSE(shared.wasCutOff());
}

// An item in the Trash of a share that answers lookups and leaves listings and opens unanswered (a
// share whose link dropped, answering from its cache): the page's look at its Trash ends by the
// deadline, and the row reads that it cannot be checked now, naming the share, with nothing offered; the
// item in the home Trash beside it is in the Trash. Once the share answers again, the page shown again
// reads "In the Trash".
TEST_F(PagesOnShares, AnItemOnAShareThatAnswersOnlyLookupsCannotBeCheckedAndTheLookEnds) {
    if (!canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(work + "/share");
    makeDirs(env.dir / "source");
    PassThroughShare shared(env.dir / "source", work + "/share", "tovra-stalling", ShareConduct{}, 30s);
    ASSERT_TRUE(shared.isMounted());
    env.answerDeadline = kSilentShareDeadline;
    model = modelReviewing({"a", "share/b"});
    model->execute(std::get<ExecutionReviewing>(model->execution()).plan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                                kShareWaitMs));
    ASSERT_EQ(std::get<ExecutionFinished>(model->execution()).report.count(ItemStatus::succeeded), 2u);

    shared.stall({.opens = true, .listings = true});
    const auto begin = std::chrono::steady_clock::now();
    app::HistoryView page(*model, {fileViewer, chooser, sink});
    page.show();
    app::HistoryListModel& rows = page.list().historyModel();
    QSignalSpy answered(&rows, &app::HistoryListModel::trashLookAnswered);
    const auto row = [&](std::size_t item) { return rows.item(rows.indexOf(0, item)); };
    ASSERT_TRUE(answered.count() > 0 || answered.wait(kShareWaitMs)) << "the look did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kAnswerDeadline + 1s);
    EXPECT_EQ(row(0).state, app::HistoryRowState::inTrash);
    EXPECT_EQ(row(1).state, app::HistoryRowState::cannotCheck);
    EXPECT_EQ(row(1).cannotCheck, app::L10n::format(QStringLiteral("history.cannotCheck"),
                                                    {QString::fromStdString(work + "/share")}));
    EXPECT_TRUE(row(1).shows.actions.empty());

    shared.stall({});
    shared.letGo();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            page.hide();
            settle();
            page.show();
            return answered.wait(kShareWaitMs) && row(1).state == app::HistoryRowState::inTrash;
        },
        kShareWaitMs));
    EXPECT_FALSE(shared.wasCutOff());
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
    // Built again without what the run moved meanwhile: only the item it did not reach is offered.
    EXPECT_EQ(reviewedTargets(), std::vector<std::string>{work + "/share/b"});
    EXPECT_FALSE(share->wasCutOff());
}

// The items of a run lie on the local disk while the data home, where the move looks for the home
// Trash, is on a share that stops answering as the first move starts: the review beside the stopped
// run names that share as the disk it waits on, not the local disk. Once the run ends, the review is
// built again as beside no run.
TEST_F(PagesOnShares, TheReviewBesideARunHeldOnTheDataHomesShareNamesThatShare) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    const std::string dataHome = env.home + "/.local/share";
    ASSERT_TRUE(stopARunHeldOnTheShare(dataHome, {"a", "b"})) << "the stop did not end the run in the view";
    ASSERT_TRUE(model->runLeftBehind()) << "the run was not held";
    EXPECT_EQ(model->runLeftBehind()->disk, dataHome);

    model->buildPlan();
    settle();
    auto* review = qobject_cast<app::PlanReviewView*>(sheet->currentWidget());
    ASSERT_NE(review, nullptr);
    const auto* notice = review->findChild<QWidget*>(QStringLiteral("waitsForStoppedRun"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(showsLabelText(*notice, app::L10n::format(QStringLiteral("plan.waitsForStoppedRun.body"),
                                                          {QString::fromStdString(dataHome)})));
    EXPECT_EQ(reviewedTargets(), (std::vector<std::string>{work + "/a", work + "/b"}));
    for (const Look& look : allLooks()) {
        applyLook(look);
        app::ExecutionSheet shown(*model, fileViewer);
        shoot(shown, QStringLiteral("review-waits-for-stopped-run"), look, app::ExecutionSheet::kStartSize);
    }
    applyLook({});

    ASSERT_TRUE(letTheRunEnd());
    review = qobject_cast<app::PlanReviewView*>(sheet->currentWidget());
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->findChild<QWidget*>(QStringLiteral("waitsForStoppedRun")), nullptr);
    EXPECT_EQ(reviewedTargets(), std::vector<std::string>{work + "/b"});
    EXPECT_FALSE(share->wasCutOff());
}

}  // namespace
}  // namespace tovra::test

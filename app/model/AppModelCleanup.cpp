// The cleanup road: a plan of the selection for review, its run on the model's thread, the run's
// report applied in a fixed order, restoring from the history, and quitting without losing a report.

#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/execution/PlanBuilder.hpp"
#include "TovraCore/execution/RestoreClaims.hpp"
#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/model/Publish.hpp"
#include "app/model/QueuedCall.hpp"

namespace tovra::app {
namespace {

/// The report of a run whose executor failed as a whole (it never should): every item failed, so that
/// the run still ends and is recorded.
ExecutionReport reportOfFailedRun(const CleanupPlan& plan, const std::string& message, Date now) {
    ExecutionReport report;
    report.planID = plan.id;
    report.startedAt = now;
    report.finishedAt = now;
    for (const PlanItem& item : plan.items) {
        ItemResult result;
        result.item = item;
        result.status = ItemStatus::failed;
        result.reason = LocalizedText{"exec.fail.unexpected", {message}};
        result.finishedAt = now;
        report.items.push_back(std::move(result));
    }
    return report;
}

/// Where a run held in the kernel waits: the mount point of a file system that may not answer on the
/// way of the first item of `plan` the journal has not settled, looked for where the run looks for that
/// item, in this order: the Trash its last announced move goes to, the item's own way, what is mounted
/// inside the item (which its measurement passes by), and the data home `dataHome` (where the move
/// looks for the home Trash). A held call waits on such a file system; the disk that holds the item,
/// a local one, does not hold it. Decided by the mount table, asking nothing; absent where no item is
/// under way, it names no path, or none of its ways crosses a file system that may not answer.
std::optional<std::string> diskOfItemUnderWay(const std::optional<RunJournal>& journal,
                                              const CleanupPlan& plan, const std::string& dataHome) {
    const bool isThisRun = journal && journal->planID == plan.id;
    const auto settled = [&](const PlanItem& item) {
        return isThisRun &&
               std::any_of(journal->results.begin(), journal->results.end(),
                           [&item](const ItemResult& result) { return result.item.id == item.id; });
    };
    const auto underWay = std::find_if_not(plan.items.begin(), plan.items.end(), settled);
    if (underWay == plan.items.end() || !underWay->target.path) {
        return std::nullopt;
    }
    int error = 0;
    const auto table = MountTable::readMountTable(error);
    if (!table) {
        return std::nullopt;
    }
    std::vector<std::string> ways;
    if (isThisRun) {
        const auto intent = std::find_if(journal->intents.rbegin(), journal->intents.rend(),
                                         [&](const MoveIntent& each) { return each.itemID == underWay->id; });
        if (intent != journal->intents.rend()) {
            ways.push_back(intent->trashFolder);
        }
    }
    const std::string& path = *underWay->target.path;
    ways.push_back(path);
    for (std::string& inside : MountTable::mountPointsThatMayNotAnswerBelow(path, *table)) {
        ways.push_back(std::move(inside));
    }
    ways.push_back(dataHome);
    for (const std::string& way : ways) {
        // The deepest on the way: the one a look there reaches last, past those that answered.
        const auto onTheWay = MountTable::entriesThatMayNotAnswerOnTheWay(way, *table);
        if (!onTheWay.empty()) {
            return onTheWay.back()->mountPoint;
        }
    }
    return std::nullopt;
}

}  // namespace

void AppModel::buildPlan() {
    assertMainThread();
    // Beside a run left behind a plan may be reviewed, never run: the review says why.
    if (!session_ || (executing_ && !runLeftBehind_) || quitting_) {
        return;
    }
    PlanBuilder::Result result =
        PlanBuilder::build(*session_, selection_, rules_, manualOverrides_, environment_.now());
    setExecution(ExecutionReviewing{std::move(result.plan), std::move(result.rejections)});
}

void AppModel::execute(CleanupPlan plan) {
    assertMainThread();
    if (executing_ || quitting_) {
        return;
    }
    // Each settled item is on the disk before the next one is looked at, and each move is announced
    // before it happens, so that a run whose process dies still reaches the history at the next
    // start. Without that record nothing starts; nor while the last run's journal is its only record on
    // the disk (the history could not be saved, or it could not be kept aside), since the new journal
    // would replace it.
    const auto* reviewing = std::get_if<ExecutionReviewing>(&execution_);
    std::vector<PlanRejection> rejections = reviewing ? reviewing->rejections : std::vector<PlanRejection>{};
    std::optional<RunJournalFile> journal;
    if ((historySaved_ || saveHistory()) && !journalInRunsWay_) {
        journal = RunJournalFile::begin(runJournalPath(), plan, environment_.now());
    }
    if (!journal) {
        setExecution(ExecutionReviewing{std::move(plan), std::move(rejections), true});
        return;
    }
    executing_ = true;
    setExecution(ExecutionRunning{plan, 0});

    // The collaborators are made here; the policy, which reads the disk and may wait on a file system
    // that does not answer, is built on the run's thread, so that the window never waits for it. A stop
    // meanwhile cancels every item once it is built.
    auto makeExecutor = [rules = rules_, makePolicy = environment_.makeRunPolicy,
                         runner = environment_.makeCommandRunner(),
                         listing = environment_.makeProcessListing(), trasher = environment_.makeTrasher(),
                         home = environment_.home, now = environment_.now] {
        return Executor(rules, makePolicy(SafetyPolicy::normalize(home), trasher->answers()), runner, listing,
                        trasher, home, now);
    };
    // The run keeps the protections as they are now, whatever the user changes meanwhile.
    std::vector<ProtectedEntry> protectedEntries = settings_.protectedEntries;

    // The last run's thread has already handed over its report; only its end is waited for.
    executionWorker_.waitUntil(std::chrono::steady_clock::now() + kStopPatience);
    runEndedInView_ = false;
    runHandOver_ = std::make_shared<RunHandOver>();
    // The run reaches the model only through the link and its hand-over, never by `this` (used only on
    // the model's thread): a run held by a share that stopped answering may outlive the model.
    const bool started = executionWorker_.start([this, link = link_, handOver = runHandOver_,
                                                 now = environment_.now, executor = std::move(makeExecutor),
                                                 plan, protectedEntries = std::move(protectedEntries),
                                                 journal = std::move(journal)](std::stop_token stop) mutable {
        // Holds the link itself: a report may come after this function, and all it holds, is gone.
        const Executor::Progress progress = [this, link](std::int64_t done, std::int64_t /*total*/) {
            link->queue([this, done] { applyExecutionProgress(done); });
        };
        // A result that cannot be written is still in the report saved at the end; a move that
        // cannot be announced does not happen.
        const Executor::Recording recording{
            [&journal](const ItemResult& result) { (void)journal->append(result); },
            [&journal](const MoveIntent& intent) { return journal->appendIntent(intent); },
        };
        ExecutionReport report;
        try {
            report = executor().execute(plan, protectedEntries, progress, recording, stop);
        } catch (const std::exception& error) {
            report = reportOfFailedRun(plan, error.what(), now());
        } catch (...) {
            report = reportOfFailedRun(plan, "unknown error", now());
        }
        journal.reset();
        {
            const std::lock_guard lock(handOver->mutex);
            handOver->report = std::move(report);
        }
        link->queue([this, handOver] { finishExecution(handOver); });
    });
    if (!started) {
        // No thread for the run: nothing moved, and its journal, which holds nothing yet, goes again.
        RunJournalFile::remove(runJournalPath());
        runHandOver_.reset();
        executing_ = false;
        setExecution(ExecutionReviewing{std::move(plan), std::move(rejections), false, true});
    }
}

void AppModel::closeExecution() {
    assertMainThread();
    // A run stops before its next item and reports as usual; the sheet stays until then.
    executionWorker_.requestStop();
    const auto* running = std::get_if<ExecutionRunning>(&execution_);
    if (running == nullptr) {
        setExecution(ExecutionNone{});
        return;
    }
    // A run held by a share that stopped answering never notices the stop: it ends in the view.
    QTimer::singleShot(kStopPatience, this, [this, planID = running->plan.id] { endRunInView(planID); });
}

void AppModel::endRunInView(const Uuid& planID) {
    const auto* running = std::get_if<ExecutionRunning>(&execution_);
    if (!executing_ || running == nullptr || running->plan.id != planID) {
        return;
    }
    // What the journal holds so far; every item it has not settled shows as cancelled. The run goes on
    // alone: its own report takes this one's place when it comes, or its journal at the next start.
    const StoreLoad<RunJournal> journal = RunJournalFile::load(runJournalPath());
    ExecutionReport report =
        journal.value && journal.value->planID == planID
            ? journal.value->report()
            : RunJournal{planID, environment_.now(), running->plan.items, {}, {}, {}}.report();
    runEndedInView_ = true;
    publish(*this, runLeftBehind_,
            std::optional<RunLeftBehind>(
                RunLeftBehind{diskOfItemUnderWay(journal.value, running->plan, environment_.dataHome)}),
            &AppModel::runLeftBehindChanged);
    setExecution(ExecutionFinished{std::move(report)});
}

void AppModel::applyExecutionProgress(std::int64_t done) {
    // A report that arrives after the finish changes nothing.
    if (auto* running = std::get_if<ExecutionRunning>(&execution_)) {
        setExecution(ExecutionRunning{running->plan, done});
    }
}

void AppModel::finishExecution(const std::shared_ptr<RunHandOver>& handOver) {
    std::optional<ExecutionReport> report;
    {
        const std::lock_guard lock(handOver->mutex);
        report = std::exchange(handOver->report, std::nullopt);
    }
    if (!report) {
        return;
    }
    recordReport(*report);

    const FindingIDs succeeded = report->findingIDs(ItemStatus::succeeded);
    FindingIDs selection = selection_;
    for (const std::string& id : succeeded) {
        selection.erase(id);
    }
    assignSelection(std::move(selection));
    if (session_) {
        ScanSession session = *session_;
        std::erase_if(session.findings,
                      [&succeeded](const Finding& finding) { return succeeded.contains(finding.id); });
        // Saved also when nothing left the session.
        assignSession(std::move(session));
        stores_.session->save(*session_);
    }
    if (report->diskAfter) {
        assignDisk(report->diskAfter);
    } else {
        readDiskThen([this](std::optional<DiskMetrics> reading) { assignDisk(std::move(reading)); });
    }
    executing_ = false;
    publish(*this, runLeftBehind_, std::optional<RunLeftBehind>(), &AppModel::runLeftBehindChanged);
    // A run that ended in the view replaces what the sheet shows of it, and opens no sheet closed since.
    const auto* shown = std::get_if<ExecutionFinished>(&execution_);
    if (!std::exchange(runEndedInView_, false) ||
        (shown != nullptr && shown->report.planID == report->planID)) {
        setExecution(ExecutionFinished{std::move(*report)});
    } else if (std::holds_alternative<ExecutionReviewing>(execution_)) {
        // A plan reviewed beside the run was built while the run held its items, and may hold what it
        // has moved since: built again, as it is beside no run.
        buildPlan();
    }
    if (quitting_) {
        announceReadyToQuit();
    }
}

void AppModel::recordReport(ExecutionReport report) {
    if (report.count(ItemStatus::notYetKnown) > 0) {
        // A move handed to a disk that did not answer in time may still happen: the journal is kept, and
        // a start looks for the item in the Trash.
        (void)keptOutOfTheRunsWay(runJournalPath(), report.planID);
    } else {
        // Until the history is saved, the journal is the run's only record on the disk.
        journalsAwaitingSave_.insert_or_assign(report.planID, runJournalPath());
    }
    HistoryLog history = history_;
    history.record(std::move(report), settings_.historyRetentionDays, environment_.now());
    assignHistory(std::move(history));
    saveHistory();
}

bool AppModel::saveHistory() {
    publish(*this, historySaved_, stores_.history->save(history_), &AppModel::historySavedChanged);
    if (historySaved_) {
        for (const auto& [planID, path] : std::exchange(journalsAwaitingSave_, {})) {
            RunJournalFile::remove(path);
        }
    }
    return historySaved_;
}

std::string AppModel::runJournalPath() const {
    return environment_.dataFolder + "/" + std::string(RunJournal::fileName);
}

void AppModel::assignHistory(HistoryLog history) {
    publish(*this, history_, std::move(history), &AppModel::historyChanged);
}

void AppModel::restore(const ItemResult& item, const std::optional<std::string>& destination,
                       RestoreDone done) {
    assertMainThread();
    // The answer always comes later, on the main thread, as it does from the thread below.
    const auto answerLater = [this, &done](RestoreAnswer answer) {
        queueCall(this, [done = std::move(done), answer = std::move(answer)] { done(answer); });
    };
    if (!item.trashedPath || !item.item.target.path) {
        answerLater({RestoreResult::failure(L10n::text(QStringLiteral("history.restore.unavailable")))});
        return;
    }
    auto handOver = std::make_shared<RestoreHandOver>();
    handOver->itemID = item.item.id;
    // The folder chosen, the Trash and the place may lie across shares: all of it is looked at on the
    // look's thread, each share given the deadline.
    const LookStart started = restoreLook_.start(
        link_,
        [handOver,
         record = TrashedItemRecord{*item.trashedPath, *item.item.target.path, item.originalIdentity},
         destination, home = environment_.home, dataHome = environment_.dataHome,
         dataFolder = environment_.dataFolder, calls = environment_.putBackCalls,
         deadline = environment_.answerDeadline] {
            const auto answers = FileSystemAnswers::forThisProcess(deadline);
            // Every call of the put back on a file system that may not answer is watched by them.
            const WatchScope watch(*answers);
            // The chosen folder's links are followed only where its file systems answered: one that did
            // not is named by the restorer, which asks the same answers.
            const std::string target =
                destination ? canonicalRestoreDestination(*destination, *answers) : record.originalPath;
            // A claim of the place, made where the disk lacks the no-replace rename, is on record until
            // the put back ends, so that one left by a kill is taken away at the next start.
            RestoreClaimRecord claims(dataFolder);
            const RestoreOutcome outcome = TrashRestorer::restore(
                record, target, dataHome, *calls, answers.get(),
                [&claims](const std::string& path, const NameClaim& claim) { claims.record(path, claim); });
            {
                const std::lock_guard lock(handOver->mutex);
                handOver->outcome = outcome;
            }
            // Where the choice of another place opens, looked for here: the window lists that folder.
            const bool asksAgain = outcome.kind == RestoreOutcome::Kind::destinationOccupied ||
                                   outcome.kind == RestoreOutcome::Kind::parentMissing;
            return asksAgain ? putBackStartFolder(target, home, *answers) : std::string();
        },
        [this, handOver, done](const std::string& startFolder) {
            // The hand-over's copy is noted: once, here or by the destructor, whichever takes it first.
            if (const auto outcome = takeRestore(*handOver)) {
                const std::optional<RestoreResult> result = restoreResultFor(*outcome);
                done({result, result ? std::string() : startFolder});
            }
        });
    if (started != LookStart::started) {
        answerLater({RestoreResult::failure(L10n::text(started == LookStart::busy
                                                           ? QStringLiteral("history.restore.busy")
                                                           : QStringLiteral("history.restore.noThread")))});
        return;
    }
    restoreHandOver_ = std::move(handOver);
}

std::optional<RestoreOutcome> AppModel::takeRestoreOutcome(RestoreHandOver& handOver) {
    const std::lock_guard lock(handOver.mutex);
    return std::exchange(handOver.outcome, std::nullopt);
}

std::optional<RestoreOutcome> AppModel::takeRestore(RestoreHandOver& handOver) {
    std::optional<RestoreOutcome> outcome = takeRestoreOutcome(handOver);
    if (!outcome || outcome->kind != RestoreOutcome::Kind::restored || !outcome->restoredPath) {
        return outcome;
    }
    HistoryLog history = history_;
    history.noteRestored(handOver.itemID, *outcome->restoredPath);
    assignHistory(std::move(history));
    if (!saveHistory()) {
        carryPutBackInKeptJournal(handOver.itemID, *outcome->restoredPath);
    }
    return outcome;
}

void AppModel::carryPutBackInKeptJournal(const Uuid& itemID, const std::string& restoredPath) {
    // A kept journal of the item's run carries the put back to the next start, which records it with
    // the run.
    for (const ExecutionReport& report : history_.reports) {
        const auto awaiting = journalsAwaitingSave_.find(report.planID);
        if (awaiting != journalsAwaitingSave_.end() &&
            std::any_of(report.items.begin(), report.items.end(),
                        [&itemID](const ItemResult& shown) { return shown.item.id == itemID; })) {
            if (auto journal = RunJournalFile::reopen(awaiting->second)) {
                (void)journal->appendRestored(itemID, restoredPath);
            }
        }
    }
}

void AppModel::requestQuit() {
    assertMainThread();
    quitting_ = true;
    if (!executing_) {
        announceReadyToQuit();
        return;
    }
    // The move under way completes, a Docker tool run is ended by the runner; the report follows. A run
    // held by a share that stopped answering does not end: its journal is its record.
    executionWorker_.requestStop();
    QTimer::singleShot(kQuitPatience, this, [this] { announceReadyToQuit(); });
}

void AppModel::announceReadyToQuit() {
    if (!std::exchange(readyToQuitAnnounced_, true)) {
        emit readyToQuit();
    }
}

}  // namespace tovra::app

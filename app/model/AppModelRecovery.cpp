// What earlier processes left behind, taken at start-up: the journals of runs that did not reach the
// history (a crash, a kill, a quit while a move was held by a share), and the claims of put backs that
// were killed. What can be looked at without asking a file system that may not answer is settled on
// the window's thread at once; the rest on a thread of its own, whose findings come back here.

#include <algorithm>
#include <utility>

#include "TovraCore/execution/RestoreClaims.hpp"
#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/LooksAtOnce.hpp"
#include "app/model/Publish.hpp"

namespace tovra::app {
namespace {

/// Whether every Trash the journal's check looks at can be looked at by `answers` without asking.
bool needsNoAsking(const RunJournal& journal, const FileSystemAnswers& answers) {
    const std::vector<std::string> places = run_journal::placesToCheck(journal);
    return std::all_of(places.begin(), places.end(),
                       [&answers](const std::string& place) { return answers.hasAnsweredOnTheWay(place); });
}

}  // namespace

void AppModel::recoverInterruptedRuns() {
    std::vector<std::pair<std::string, RunJournal>> journals;
    const auto take = [&](const std::string& path, const std::string& fileName) {
        StoreLoad<RunJournal> journal = RunJournalFile::load(path);
        if (journal.status == StoreLoadStatus::unreadable && RunJournalFile::isHeldByARun(path)) {
            // No record gone bad: its run may still write to it, and a lock of another kind over its
            // lines (mandatory on SMB) refuses their reading meanwhile. Looked at again at the next
            // start; where it lies in the next run's way, none begins.
            if (path == runJournalPath()) {
                journalInRunsWay_ = true;
            }
        } else if (journal.status == StoreLoadStatus::unreadable) {
            // Kept for whoever wants to look at it; the next run would write over it.
            if (auto keptAt = store_file::moveAside(path, environment_.now())) {
                setAsideFiles_.push_back({fileName, std::move(*keptAt)});
            }
        } else if (journal.value) {
            journals.emplace_back(path, std::move(*journal.value));
        }
    };
    take(runJournalPath(), std::string(RunJournal::fileName));
    for (const std::string& path : RunJournalFile::keptJournals(environment_.dataFolder)) {
        take(path, FS::lastPathComponent(path));
    }

    const auto notAsking = answersAskingNothing();
    bool changed = false;
    std::vector<LeftJournal> toAsk;
    for (auto& [path, journal] : journals) {
        // A run still held in the kernel in an earlier process holds the journal's lock: it may yet
        // finish the item it was at, and write that to its journal.
        const bool held = RunJournalFile::isHeldByARun(path);
        const auto recorded = std::find_if(
            history_.reports.begin(), history_.reports.end(),
            [&journal](const ExecutionReport& report) { return report.planID == journal.planID; });
        // The process may have died after the report was saved but before the journal went.
        if (!held && recorded != history_.reports.end() && recorded->count(ItemStatus::notYetKnown) == 0) {
            // Put back while the history could not be saved: the history may not have them yet.
            for (const auto& [itemID, restoredPath] : journal.restored) {
                history_.noteRestored(itemID, restoredPath);
            }
            if (journal.restored.empty()) {
                RunJournalFile::remove(path);
            } else {
                journalsAwaitingSave_.insert_or_assign(journal.planID, path);
                changed = true;
            }
            continue;
        }
        // What the history knows was put back since an earlier look is put back for this one too.
        for (const PlanItem& item : journal.items) {
            if (const auto restored = history_.restored.find(item.id); restored != history_.restored.end()) {
                journal.restored.try_emplace(item.id, restored->second);
            }
        }
        if (!needsNoAsking(journal, *notAsking)) {
            // Asked off the window's thread; kept where the next run's journal cannot take its place.
            toAsk.push_back({keptOutOfTheRunsWay(path, journal.planID), std::move(journal), held});
            continue;
        }
        ExecutionReport report =
            run_journal::recoveredReport(journal, environment_.dataHome, notAsking.get(), held);
        applyRecovered(path, journal, std::move(report), held);
        changed = true;
    }

    std::vector<LeftRestoreClaim> claimsToAsk;
    for (LeftRestoreClaim& left : restore_claims::left(environment_.dataFolder)) {
        if (!restore_claims::settle(left, *notAsking)) {
            claimsToAsk.push_back(std::move(left));
        }
    }
    if (changed) {
        saveHistory();
    }
    if (!toAsk.empty() || !claimsToAsk.empty()) {
        checkLeftRecordsAsking(
            std::make_shared<LeftRecords>(LeftRecords{std::move(toAsk), std::move(claimsToAsk)}));
    }
}

std::string AppModel::keptOutOfTheRunsWay(const std::string& path, const Uuid& planID) {
    if (path != runJournalPath()) {
        return path;
    }
    if (auto kept = RunJournalFile::keepAside(path, planID)) {
        return *kept;
    }
    // It stays where the next run would begin its own: no run begins until it is settled.
    journalInRunsWay_ = true;
    return path;
}

void AppModel::applyRecovered(const std::string& path, const RunJournal& journal, ExecutionReport report,
                              bool runMayBeHeld) {
    for (const auto& [itemID, restoredPath] : journal.restored) {
        history_.noteRestored(itemID, restoredPath);
    }
    const FindingIDs succeeded = report.findingIDs(ItemStatus::succeeded);
    const Uuid planID = report.planID;
    // A run still held may yet write to its journal.
    const bool known = !runMayBeHeld && report.count(ItemStatus::notYetKnown) == 0;
    HistoryLog history = history_;
    history.recordOrReplace(std::move(report), settings_.historyRetentionDays, environment_.now());
    assignHistory(std::move(history));
    if (session_) {
        ScanSession session = *session_;
        if (std::erase_if(session.findings, [&succeeded](const Finding& finding) {
                return succeeded.contains(finding.id);
            }) > 0) {
            assignSession(std::move(session));
            stores_.session->save(*session_);
        }
    }
    FindingIDs selection = selection_;
    std::erase_if(selection, [&succeeded](const std::string& id) { return succeeded.contains(id); });
    assignSelection(std::move(selection));
    // A report aged out of the history at once has nothing left to wait for.
    const bool kept = std::any_of(history_.reports.begin(), history_.reports.end(),
                                  [&planID](const ExecutionReport& shown) { return shown.planID == planID; });
    if (known || !kept) {
        // The journal stays the record until the history holding its report is saved.
        journalsAwaitingSave_.insert_or_assign(planID, path);
        if (path == runJournalPath()) {
            journalInRunsWay_ = false;
        }
        return;
    }
    // Checked again at the next start; until then the history shows what is not yet known.
    (void)keptOutOfTheRunsWay(path, planID);
}

void AppModel::checkLeftRecordsAgain() {
    assertMainThread();
    if (leftRecordsUnchecked_ && !checkingLeftRecords_) {
        checkLeftRecordsAsking(std::exchange(leftRecordsUnchecked_, nullptr));
    }
}

void AppModel::checkLeftRecordsAsking(std::shared_ptr<LeftRecords> records) {
    // Shared with the thread, which alone touches them once it runs; where no thread can be made they
    // stay here, to be asked again.
    auto check = [this, link = link_, records, dataHome = environment_.dataHome,
                  deadline = environment_.answerDeadline](std::stop_token stop) mutable {
        // Every Trash and every claim's place is asked at once: one deadline for all.
        const auto answers = FileSystemAnswers::forThisProcess(deadline);
        const WatchScope watch(*answers, stop);
        std::vector<std::string> ways;
        for (const LeftJournal& left : records->journals) {
            for (std::string& place : run_journal::placesToCheck(left.journal)) {
                ways.push_back(std::move(place));
            }
        }
        for (const LeftRestoreClaim& left : records->claims) {
            if (left.claim) {
                ways.push_back(left.claim->path);
            }
        }
        answers->askOnTheWays(ways, stop);
        if (stop.stop_requested()) {
            return;
        }
        std::vector<std::pair<LeftJournal, ExecutionReport>> recovered;
        for (LeftJournal& left : records->journals) {
            ExecutionReport report =
                run_journal::recoveredReport(left.journal, dataHome, answers.get(), left.runMayBeHeld);
            recovered.emplace_back(std::move(left), std::move(report));
        }
        for (const LeftRestoreClaim& left : records->claims) {
            (void)restore_claims::settle(left, *answers);
        }
        link->queue([this, recovered = std::move(recovered)]() mutable {
            for (auto& [left, report] : recovered) {
                applyRecovered(left.path, left.journal, std::move(report), left.runMayBeHeld);
            }
            saveHistory();
            publish(*this, checkingLeftRecords_, false, &AppModel::checkingLeftRecordsChanged);
            emit leftRecordsChecked();
        });
    };
    const bool started = leftRecordsWorker_.start(std::move(check));
    ThreadRefusals refusals = threadRefusals_;
    refusals.leftRecords = !started;
    noteThreadRefusals(refusals);
    if (!started) {
        leftRecordsUnchecked_ = std::move(records);
        return;
    }
    publish(*this, checkingLeftRecords_, true, &AppModel::checkingLeftRecordsChanged);
}

}  // namespace tovra::app

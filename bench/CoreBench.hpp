#pragma once

// What the core's command-line benchmarks share: the peak memory of the process so far, a small file
// written in one go, a cleanup run journaled as the application journals it, and putting back every
// item a run moved to the Trash.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/execution/ExecutionReport.hpp"
#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"

namespace tovra::bench {

/// The peak resident memory of this process so far, in KiB.
inline long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Writes `content` as the whole file at `path`; false when that failed.
inline bool writeFile(const std::string& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    return std::fclose(file) == 0 && written;
}

/// A cleanup run's report, and how many of its results the journal took.
struct JournaledRun {
    ExecutionReport report;
    long journaled = 0;
};

/// Runs `plan` for `home` with the system's command runner, `listing` and `trasher`, as the application
/// does: each move announced and each settled item journaled, synced each time, in the run's journal
/// in `home` (written through `calls`), which is removed afterwards. Absent when the journal cannot
/// begin.
inline std::optional<JournaledRun> executeJournaled(
    const RuleBook& rules, const CleanupPlan& plan, const std::string& home,
    std::shared_ptr<const ProcessListing> listing, std::shared_ptr<Trashing> trasher,
    const FileSystemCalls& calls = FileSystemCalls::system()) {
    const Executor executor(rules, SafetyPolicy::forEnvironment(home),
                            std::make_shared<ProcessCommandRunner>(kAppCommandOutputLimit),
                            std::move(listing), std::move(trasher), home,
                            [] { return std::chrono::system_clock::now(); });
    const std::string journalPath = home + "/" + std::string(RunJournal::fileName);
    auto journal = RunJournalFile::begin(journalPath, plan, std::chrono::system_clock::now(), calls);
    if (!journal) {
        return std::nullopt;
    }
    JournaledRun run;
    const Executor::Recording recording{
        [&journal, &run](const ItemResult& result) { run.journaled += journal->append(result) ? 1 : 0; },
        [&journal](const MoveIntent& intent) { return journal->appendIntent(intent); },
    };
    run.report = executor.execute(plan, {}, {}, recording, std::stop_token{});
    journal.reset();
    RunJournalFile::remove(journalPath);
    return run;
}

/// Puts every item of `report` that went to the Trash back where it came from, with the home Trash in
/// `dataHome`; how many came back.
inline long restoreEveryItem(const ExecutionReport& report, const std::string& dataHome) {
    long restored = 0;
    for (const auto& result : report.items) {
        if (result.trashedPath && result.item.target.path) {
            const auto outcome = TrashRestorer::restore(
                {*result.trashedPath, *result.item.target.path, result.originalIdentity},
                *result.item.target.path, dataHome);
            restored += outcome.kind == RestoreOutcome::Kind::restored ? 1 : 0;
        }
    }
    return restored;
}

}  // namespace tovra::bench

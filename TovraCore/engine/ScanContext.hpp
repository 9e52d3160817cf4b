#pragma once

// What every adapter of one scan receives, and the shared factory that turns one candidate path
// under one rule into a finding.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/engine/CommandRunning.hpp"
#include "TovraCore/engine/FileMeasurer.hpp"
#include "TovraCore/engine/InodeLedger.hpp"
#include "TovraCore/engine/LedgerTurns.hpp"
#include "TovraCore/engine/MeasureResult.hpp"
#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/engine/ScanOptions.hpp"
#include "TovraCore/engine/UsageChecker.hpp"
#include "TovraCore/engine/WalkPool.hpp"
#include "TovraCore/engine/WorkspaceInventory.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/ScanIssue.hpp"
#include "TovraCore/platform/Date.hpp"
#include "TovraCore/platform/HomeLocations.hpp"
#include "TovraCore/platform/UserFolders.hpp"

namespace tovra {

/// One candidate path an adapter hands to the factory, with what the adapter knows about it.
/// Every field has a default, so a caller names only what it knows (designated initialisers).
struct PathCandidate {
    std::string ruleID{};
    std::string path{};
    std::optional<std::string> owner{};
    /// The owning project's folder; also the root for project-scoped process guards.
    std::optional<std::string> ownerPath{};
    /// A data class the adapter established; it can raise the rule's class, never lower it.
    std::optional<DataClass> dataClassOverride{};
    std::vector<std::string> titleArgs{};
    std::vector<LocalizedText> evidence{};
    std::vector<LocalizedText> uncertainty{};
    std::vector<DetailRow> details{};
    /// Folder names the measurement does not enter.
    SkipNames skipNames{};
    /// A usage verdict the adapter established; it wins only over a weaker one of the checker.
    std::optional<UsageVerdict> usageOverride{};
    /// A measurement the adapter already took; otherwise the factory measures the path.
    std::optional<MeasureResult> measurement{};
};

/// Exactly one of the two is present: the finding, or the issue of a missing rule.
struct FactoryOutcome {
    std::optional<Finding> finding;
    std::optional<ScanIssue> issue;
};

struct ScanContext {
    /// The home folder as given (a link stays a link), written with single slashes.
    std::string home;
    /// The user's folders, read once for the scan in their given and resolved forms: every location an
    /// adapter looks at lies in their real form (`UserFolders::real`), the form the run accepts.
    UserFolders folders;
    /// The scan's options; the scan folders are resolved to their real paths, those whose file systems
    /// did not answer included (as far as they were read).
    ScanOptions options;
    RuleBook rules;
    /// The scan's answers, by which every look of the scan at a file system that may not answer is
    /// decided: the policy's, the user folders', the walks' and the adapters'. Never null.
    std::shared_ptr<FileSystemAnswers> answers = FileSystemAnswers::forThisProcess();
    /// Built by `answers`, and checks by them.
    SafetyPolicy policy{"/"};
    /// The process table, read once per scan.
    ProcessTable processes;
    /// The allow-listed command runner; shared, never null during a scan.
    std::shared_ptr<const CommandRunning> runner;
    /// Shared by all adapters of the scan, so a hard-linked file counts once in the whole scan.
    std::shared_ptr<InodeLedger> ledger;
    /// This adapter's turn to claim hard-linked files in the ledger: after every adapter before it in the
    /// list. Absent: its measurements claim them as soon as their walks end.
    std::optional<LedgerTurn> ledgerTurn;
    /// The workers that walk the scan's trees; null: each measurement walks on its caller's thread.
    std::shared_ptr<WalkPool> pool;
    /// The mount points of file systems that may not answer, read once for the scan with the scan's
    /// answers: no walk of it looks at one that did not answer.
    MountPointsNeverTouched mountsNeverTouched;
    WorkspaceInventory inventory;
    /// The scan's reference time: every finding built by the factory is measured at it.
    Date now{};
    /// Set when the scan is cancelled; adapters and measurements stop at their next check.
    std::stop_token stop;

    /// Whether an adapter may look at `path` (absolute): its way, links followed by their texts, reaches
    /// no file system that did not answer the scan (one not asked yet is asked now). A way that leads
    /// nowhere holds nothing up, so it may be looked at and found missing.
    [[nodiscard]] bool mayLookAt(std::string_view path) const;

    /// The folder `relative` to the home, by its real path: every link on the way resolved, the folder
    /// itself included, so that what an adapter finds in it is named as the run will reach it. Absent
    /// where the way reaches a file system that did not answer.
    [[nodiscard]] std::optional<std::string> homePath(const std::string& relative) const;

    /// Where a home-relative location of an adapter's table really lies for this user on this
    /// platform, by its real path: a tool's folder kept elsewhere by a link (".npm" on a data disk)
    /// is followed, the location itself is not (a link there stays a link, never a candidate). Absent
    /// for a location that has no meaning here, and where the way reaches a file system that did not
    /// answer.
    [[nodiscard]] std::optional<std::string> location(std::string_view homeRelative) const;

    /// Builds the finding of one candidate: rule lookup, measurement, usage check, safety check, id,
    /// data class and protection. A missing rule gives the "issue.ruleMissing" issue (adapter id
    /// "rules") and nothing else is done.
    [[nodiscard]] FactoryOutcome pathFinding(PathCandidate candidate) const;

    /// The outcomes of `pathFinding` for each candidate, in order, with the same results; the
    /// candidates that carry no measurement are all measured side by side first.
    [[nodiscard]] std::vector<FactoryOutcome> pathFindings(std::vector<PathCandidate> candidates) const;

    /// Measures with the scan's ledger, in this adapter's turn, on the scan's pool, never entering the
    /// home Trash.
    [[nodiscard]] FileMeasurer measurer() const {
        return FileMeasurer{ledger, pool, ledgerTurn, folders.homeTrashes(), mountsNeverTouched};
    }
};

}  // namespace tovra

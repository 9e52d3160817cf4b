#pragma once

// Carrying out a reviewed cleanup plan, item by item. Nothing in the plan is taken as still true:
// right before acting on an item, the executor checks it again against the rule book it runs with,
// the user's protections and the processes running at that moment, and a path once more against
// the file system. Every problem is the status and reason of one item result; the run goes on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "TovraCore/adapters/DockerClient.hpp"
#include "TovraCore/engine/CommandRunning.hpp"
#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/execution/CleanupPlan.hpp"
#include "TovraCore/execution/ExecutionReport.hpp"
#include "TovraCore/execution/RunJournal.hpp"
#include "TovraCore/execution/Trashing.hpp"
#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/model/ProtectedEntry.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// Built afresh for every run, with every collaborator given: tests hand in their own runner,
/// process listing, trasher and clock. Keeps nothing between runs; `execute` may be called on any
/// thread, and the collaborators are only used from that thread.
class Executor {
public:
    /// The current time; read for every time stamp and every expiry test, on the executing thread.
    using Clock = std::function<Date()>;
    /// Called on the executing thread after each re-validated item, with that item's position in the
    /// plan counted from 1 (not a count of calls) and the number of plan items.
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
    /// What the Docker actions of one run learn and keep for its later items.
    struct DockerRun {
        /// Set once the engine did not answer (its probe failed while its socket is there, or one of
        /// its commands timed out): every later Docker item is skipped with this reason at once.
        std::optional<LocalizedText> silentEngine;
        /// The command that prunes the build cache, once the tool was asked which it offers.
        std::optional<DockerPruneCommand> pruneCommand;
    };
    /// Called on the executing thread with every item's result as soon as it is made, before the
    /// next item is looked at (cancelled and expired items included), so that the caller can record
    /// it durably while the run goes on. Must not throw.
    using ItemFinished = std::function<void(const ItemResult& result)>;
    /// Called on the executing thread once a name in a Trash is claimed for an item and right before
    /// the item is renamed to it, so that the caller can record durably where it is about to go. The
    /// item stays in place ("exec.fail.trash" with "trash.error.notRecorded") when it returns false.
    /// Must not throw.
    using MoveIntended = std::function<bool(const MoveIntent& intent)>;
    /// How a caller keeps a durable record of a run while it goes on; each part may be left empty.
    struct Recording {
        ItemFinished itemFinished;
        MoveIntended moveIntended;
    };

    /// `policy` vets paths for the user's folders, looking by the run's answers (the trasher's
    /// `Trashing::answers`), and its cache folder also tells which folders belong to a running
    /// application; `home` is the home folder as the system gives it
    /// (the Docker actions find the engine's socket below it, and the disk readings are taken of the
    /// volume holding it). The runner, listing and trasher must not be null.
    Executor(RuleBook rules, SafetyPolicy policy, std::shared_ptr<const CommandRunning> runner,
             std::shared_ptr<const ProcessListing> processListing, std::shared_ptr<Trashing> trasher,
             std::string home, Clock now);

    /// Runs the plan and returns one result per plan item, in plan order, never failing as a whole.
    /// Each result goes to `recording.itemFinished` (when given) before its progress report, and each
    /// move to the Trash to `recording.moveIntended` before it happens.
    /// Before each item: a stop requested through `stop` makes it and every later item cancelled
    /// ("exec.cancelled"); a clock reading at or after the plan's expiry makes it skipped
    /// ("exec.skip.planExpired"). Neither reports progress. Otherwise the item is re-validated,
    /// handed to the action of its operation (an analyzeOnly item is skipped with
    /// "exec.skip.analysisOnly"), and `progress`, when given, is called, unless the item ended
    /// cancelled (a stop during its Docker checks). An action under way when the stop comes is
    /// finished: a move completes, a Docker tool run is ended by the runner. An exception from a
    /// collaborator fails only its item ("exec.fail.unexpected" with its message). The disk readings
    /// are of the home folder's volume, absent when they fail.
    [[nodiscard]] ExecutionReport execute(const CleanupPlan& plan,
                                          const std::vector<ProtectedEntry>& protectedEntries,
                                          const Progress& progress, const Recording& recording,
                                          std::stop_token stop) const;

    /// Why the item must not be acted on now, or nothing. The first failing test decides:
    /// "exec.skip.ruleMissing" (no rule of that id); "exec.skip.ruleChanged" (another rule or rule
    /// book version, an operation the rule no longer names, or a manual item whose rule no longer
    /// allows manual trashing or that is not a path moved to the Trash); "exec.skip.classChanged"
    /// (the rule's data class is now stricter than expected, or an ordinary item expected unknown);
    /// "exec.skip.userProtected"; the usage verdict's reason ("usage.*"; "exec.skip.inUse" when it has
    /// none) from a fresh process listing, the running owning application included.
    [[nodiscard]] std::optional<LocalizedText> revalidate(
        const PlanItem& item, const CleanupPlan& plan,
        const std::vector<ProtectedEntry>& protectedEntries) const;

    /// Moves a path to the Trash after vetting it for its rule and the plan's scan folders and
    /// re-checking it against the file system (no link, no link on its way, the recorded identity);
    /// measures it just before the move. Nothing is looked at on the item's way before every file
    /// system there that may not answer (`MountTable::mayNotAnswer`) has answered the run's question
    /// (the trasher's `Trashing::answers`, its table read again first, so that a share mounted during
    /// the run is asked too): where one did not answer, the item is skipped at once
    /// ("exec.skip.didNotAnswer" with its mount point); a stop while it is asked cancels the item
    /// ("exec.cancelled"). A path onto which another file system was mounted since the scan reads as
    /// replaced ("policy.denied.identityChanged"), except that a file system an automount point mounted
    /// again since (`identityAfterRemount`) is expected with its new device number. One mounted inside
    /// the item counts as its mount point, unless it did not answer, and is then not looked at.
    /// Skipped: "exec.skip.badTarget", "exec.skip.noIdentity" or the policy's "policy.denied.*" text.
    /// Failed: "exec.fail.trash" with the trasher's reason rendered in the current language, or
    /// "exec.fail.stillPresent" when the very same entry is still there. `moveIntended`, when given, is
    /// told where the item goes (with the bytes measured) before it moves.
    [[nodiscard]] ItemResult trashPathItem(const PlanItem& item, const CleanupPlan& plan,
                                           const MoveIntended& moveIntended = {},
                                           std::stop_token stop = {}) const;

    /// Removes a Docker image once the engine is available, the image still exists and no container,
    /// running or stopped, uses it: by its id and never forced (`DockerClient::removeImage`), so that
    /// the engine refuses with nothing changed while a child image or a container needs it; names in
    /// several repositories go before, in the same run, as the image has them right before it.
    /// Skipped: "exec.skip.badTarget" (no well-formed id; nothing is run), "exec.skip.engineSilent"
    /// with the socket (the engine did not answer, now or earlier in the run: nothing is run),
    /// "exec.skip.dockerUnavailable", "exec.skip.imageGone", "exec.skip.imageNowUsed". Whether the
    /// image is gone afterwards decides: succeeded, credited with the item's estimate; else failed,
    /// saying why in the error's or the tool's words (its `failureText`, first 300 characters, and the
    /// signal that ended it, such as "SIGKILL"; "timed out" for a run ended at its time limit):
    /// "exec.fail.tool" when it lost no name; when it did, those names are put back where they stand for no
    /// other image now, and the reason says which (plural forms by the names counted):
    /// "exec.fail.imageNamesRestored" (all), "exec.fail.imagePartlyRestored" (those left off, those put
    /// back), "exec.fail.imagePartlyRemoved" (none), "exec.fail.imageNamesEngineSilent" (those left off when
    /// the engine stopped answering while they were put back, with its socket);
    /// "exec.fail.imageStillPresent" with the names it has when the tool said it succeeded. When a
    /// name had been given to another image right before the removal, which took that image along,
    /// the item fails whatever became of the reviewed one: "exec.fail.otherImageDeleted" (the names
    /// and the deleted images' ids; credited, since the image went),
    /// "exec.fail.otherImageDeletedImageKept" (with why it stayed) or
    /// "exec.fail.otherImageDeletedImageStillPresent" (with the names it has, or its short id, when the
    /// tool said it succeeded). A tool that exited with 0 is never quoted by its status. A stop while the
    /// removal runs gives the runner's "cancelled"; a stop during the checks before it leaves the image
    /// untouched: cancelled ("exec.cancelled").
    [[nodiscard]] ItemResult removeDockerImage(const PlanItem& item, DockerRun& run,
                                               std::stop_token stop) const;

    /// Prunes the whole build cache once the engine is available and no build is, or may be, running
    /// ("usage.docker.buildRunning"; "usage.processListUnavailable" when the processes cannot be
    /// listed), with the buildx plugin's command when the plugin answers, else the tool's own (asked
    /// once per run). Skipped and failed as for `removeDockerImage`; succeeded: credited with the
    /// total the tool reports, when it can be read.
    [[nodiscard]] ItemResult pruneBuildCache(const PlanItem& item, DockerRun& run,
                                             std::stop_token stop) const;

    /// How many characters of a failed tool's standard error a reason keeps (`boundedText`: whole
    /// graphemes, "…" where cut).
    static constexpr std::size_t toolFailureTextLength = 300;

private:
    [[nodiscard]] ItemResult resultFor(const PlanItem& item, ItemStatus status,
                                       std::optional<LocalizedText> reason) const;
    [[nodiscard]] ItemResult actOn(const PlanItem& item, const CleanupPlan& plan,
                                   const std::vector<ProtectedEntry>& protectedEntries, DockerRun& docker,
                                   const MoveIntended& moveIntended, std::stop_token stop) const;
    /// The client for a Docker item once the engine is available; else the item's result: skipped at
    /// once when the engine did not answer earlier in the run, "exec.skip.engineSilent" (kept in
    /// `run`) when its socket is there but it does not answer, "exec.skip.dockerUnavailable" for any
    /// other state, cancelled ("exec.cancelled") on a stop during the probe.
    [[nodiscard]] std::variant<DockerClient, ItemResult> availableEngine(const PlanItem& item, DockerRun& run,
                                                                         std::stop_token stop) const;
    /// The image of a Docker item with the names it has now, when it still exists and no container
    /// uses it; else the item's result (a stop: cancelled; a time-out also silences the engine for
    /// the run).
    [[nodiscard]] std::variant<DockerImageReferences, ItemResult> unusedImage(const PlanItem& item,
                                                                              const DockerClient& docker,
                                                                              DockerRun& run,
                                                                              std::stop_token stop) const;
    /// The result of a removal of `image`, from what is left of it.
    [[nodiscard]] ItemResult imageRemovalResult(const PlanItem& item, const DockerClient& docker,
                                                const DockerImageReferences& image,
                                                const DockerImageRemoval& removal, DockerRun& run,
                                                std::stop_token stop) const;
    /// Puts back the names that a failed removal took off `image`, which is still there with the names
    /// `remaining`, where no other image has them now; the reason of the failure (`why`, the tool's
    /// words), saying which came back. An engine that stops answering meanwhile is kept in `run`.
    [[nodiscard]] LocalizedText putNamesBack(const DockerClient& docker, const DockerImageReferences& image,
                                             const DockerImageRemoval& removal,
                                             const std::vector<std::string>& remaining,
                                             const std::string& why, DockerRun& run,
                                             std::stop_token stop) const;
    [[nodiscard]] std::optional<DiskMetrics> readDisk() const;

    RuleBook rules_;
    SafetyPolicy policy_;
    std::shared_ptr<const CommandRunning> runner_;
    std::shared_ptr<const ProcessListing> processListing_;
    std::shared_ptr<Trashing> trasher_;
    std::string home_;
    Clock now_;
};

}  // namespace tovra

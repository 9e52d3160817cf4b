#include "TovraCore/execution/Executor.hpp"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "TovraCore/adapters/DockerClient.hpp"
#include "TovraCore/engine/DiskMetricsReader.hpp"
#include "TovraCore/engine/DynamicGuards.hpp"
#include "TovraCore/engine/FileMeasurer.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/engine/UsageChecker.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/RemountedIdentity.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

LocalizedText text(const char* key) {
    return LocalizedText{key, {}};
}

/// A reason that carries a free text (a tool's or the system's words). The text goes into
/// history.json, which holds only well-formed UTF-8.
LocalizedText textWith(const char* key, std::string_view argument) {
    return LocalizedText{key, {FS::replacingInvalidUtf8(argument)}};
}

/// The runner's error as one line: the case name, and the message in parentheses and quotes.
std::string errorText(const CommandError& error) {
    const auto withMessage = [&](const char* name) { return std::string(name) + "(\"" + error.text + "\")"; };
    switch (error.kind) {
        case CommandError::Kind::toolNotFound: return withMessage("toolNotFound");
        case CommandError::Kind::toolUntrusted: return withMessage("toolUntrusted");
        case CommandError::Kind::launchFailed: return withMessage("launchFailed");
        case CommandError::Kind::cancelled: return "cancelled";
    }
    return "unknown";
}

/// The name of a signal as the system spells it ("SIGKILL"), the same in every language.
std::string signalName(int signal) {
    if (const char* name = ::sigabbrev_np(signal)) {
        return std::string("SIG") + name;
    }
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    }
    return "SIG" + std::to_string(signal);
}

/// What a user is shown of a failed tool's standard error: its start, cut as every outside text is,
/// without the tool's usage text; and the signal that ended the tool, which mostly says nothing then.
/// A tool that wrote nothing is named by its exit status, as a shell names it.
std::string toolText(const CommandResult& run) {
    std::string text = boundedText(FS::replacingInvalidUtf8(DockerClient::failureText(run.stderr)),
                                   Executor::toolFailureTextLength);
    if (run.endingSignal) {
        const std::string signal = signalName(*run.endingSignal);
        text = text.empty() ? signal : text + " (" + signal + ")";
    } else if (text.empty()) {
        text = "exit " + std::to_string(run.exitStatus);
    }
    return text;
}

/// Why a finished tool run counts as a failure, or nothing when it succeeded. A run ended at its
/// time limit fails even when the tool exited with 0 after it was told to stop: what it did by
/// then is unknown.
std::optional<LocalizedText> toolFailure(const CommandResult& run) {
    if (run.timedOut) {
        return textWith("exec.fail.tool", DockerClient::timedOutText);
    }
    if (run.exitStatus != 0) {
        return textWith("exec.fail.tool", toolText(run));
    }
    return std::nullopt;
}

/// Why the Docker items of a run after an engine that did not answer are skipped.
LocalizedText silentEngine(const std::string& socket) {
    return textWith("exec.skip.engineSilent", socket);
}

/// The mount points below `path` (by `table`) of file systems that may not answer and did not when
/// asked, all at once; all of them when the asking was stopped.
std::vector<std::string> silentMountPointsBelow(const std::string& path,
                                                const FileSystemAnswers::Table& table,
                                                FileSystemAnswers& answers, std::stop_token stop) {
    if (!table) {
        return {};
    }
    std::vector<std::string> below = MountTable::mountPointsThatMayNotAnswerBelow(path, *table);
    answers.askOnTheWays(below, stop);
    std::erase_if(below, [&](const std::string& mountPoint) { return answers.mayAsk(mountPoint, stop); });
    return below;
}

bool timedOut(const CommandError& error) {
    return error.kind == CommandError::Kind::launchFailed && error.text == DockerClient::timedOutText;
}

/// The finding a plan item stands for, as far as the user's protections look at it.
Finding findingOf(const PlanItem& item) {
    Finding finding;
    finding.id = item.findingID;
    finding.category = item.category;
    finding.ownerPath = item.ownerPath;
    finding.targets = {item.target};
    return finding;
}

/// Whether the rule still permits the item's operation on its target.
bool operationAllowed(const PlanItem& item, const CleanupRule& rule) {
    if (item.manualOverride) {
        // A manual cleanup is a move to the Trash whatever the rule's own operation is.
        return rule.allowsManualTrash() && item.operation == OperationKind::moveToTrash &&
               item.target.kind == TargetKind::path;
    }
    return rule.operation == item.operation;
}

/// Whether the rule's data class is still no stricter than the class the user reviewed.
bool classUnchanged(const PlanItem& item, const CleanupRule& rule) {
    if (item.expectedClass == DataClass::unknown && !item.manualOverride) {
        return false;
    }
    return rule.dataClass <= item.expectedClass;
}

LocalizedText usageReason(const UsageVerdict& verdict) {
    return verdict.reason.value_or(text("exec.skip.inUse"));
}

/// The names the image had before `removal` and has not now (`remaining`) that the removal took off:
/// those it named and took off (a line each), and those it left to go with the id, which the engine
/// takes off without a word when it then refuses; never a name that stood for another image by then.
std::vector<std::string> namesTakenOff(const DockerImageRemoval& removal,
                                       const std::vector<std::string>& remaining) {
    const auto has = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    const std::vector<std::string> named = removal.lookedUp.namesBeforeID();
    std::vector<std::string> gone;
    std::ranges::copy_if(removal.lookedUp.allNames(), std::back_inserter(gone), [&](const std::string& name) {
        return !has(remaining, name) && (has(removal.namesRemoved, name) || !has(named, name));
    });
    return gone;
}

/// Why an image stayed, when the names `gone` went on the way and stay off: the tool's failure `why`
/// alone when none did.
LocalizedText namesGoneReason(const std::vector<std::string>& gone, const std::string& why) {
    if (gone.empty()) {
        return LocalizedText{"exec.fail.tool", {why}};
    }
    return Localizer::plural("exec.fail.imagePartlyRemoved", static_cast<std::int64_t>(gone.size()),
                             {DockerClient::namesText(gone), why});
}

/// Why an image stayed whose names were put back as far as they could be (`putBack`); the engine at
/// `socket` is named when it stopped answering meanwhile.
LocalizedText putBackReason(const DockerNamesPutBack& putBack, const std::string& socket,
                            const std::string& why) {
    const auto count = [](const std::vector<std::string>& names) {
        return static_cast<std::int64_t>(names.size());
    };
    if (putBack.timedOut) {
        return Localizer::plural(
            "exec.fail.imageNamesEngineSilent", count(putBack.left),
            {DockerClient::namesText(putBack.left), FS::replacingInvalidUtf8(socket), why});
    }
    if (putBack.putBack.empty()) {
        return namesGoneReason(putBack.left, why);
    }
    if (putBack.left.empty()) {
        return Localizer::plural("exec.fail.imageNamesRestored", count(putBack.putBack),
                                 {DockerClient::namesText(putBack.putBack), why});
    }
    return Localizer::plural(
        "exec.fail.imagePartlyRestored", count(putBack.putBack),
        {DockerClient::namesText(putBack.left), DockerClient::namesText(putBack.putBack), why});
}

/// What became of the reviewed image in a removal that took other images along.
enum class ReviewedImage {
    /// It went.
    removed,
    /// It stayed, for the tool's failure.
    kept,
    /// It stayed, although the tool said it went.
    stillPresent,
};

/// That other images were deleted with names the removal named, and what became of the reviewed image:
/// `detail` is the tool's failure where it was kept, what the engine still holds of it where it is
/// still present. Every removal that took another image along says so, whatever else it did.
LocalizedText othersDeletedReason(const std::vector<DockerImageDeletedWithName>& others,
                                  ReviewedImage reviewed, const std::string& detail = {}) {
    std::vector<std::string> names;
    std::vector<std::string> ids;
    for (const auto& other : others) {
        names.push_back(other.name);
        ids.push_back(other.id.substr(0, 19));
    }
    std::vector<std::string> args{DockerClient::namesText(names), DockerClient::namesText(ids)};
    const char* stem = "exec.fail.otherImageDeleted";
    if (reviewed != ReviewedImage::removed) {
        args.push_back(detail);
        stem = reviewed == ReviewedImage::kept ? "exec.fail.otherImageDeletedImageKept"
                                               : "exec.fail.otherImageDeletedImageStillPresent";
    }
    return Localizer::plural(stem, static_cast<std::int64_t>(others.size()), std::move(args));
}

/// Why an image stayed after a removal that took the names `namesLeftOff` off it for good.
LocalizedText keptReason(const DockerImageRemoval& removal, const std::vector<std::string>& namesLeftOff,
                         const std::string& why) {
    return removal.othersDeleted.empty()
               ? namesGoneReason(namesLeftOff, why)
               : othersDeletedReason(removal.othersDeleted, ReviewedImage::kept, why);
}

}  // namespace

Executor::Executor(RuleBook rules, SafetyPolicy policy, std::shared_ptr<const CommandRunning> runner,
                   std::shared_ptr<const ProcessListing> processListing, std::shared_ptr<Trashing> trasher,
                   std::string home, Clock now)
    : rules_(std::move(rules)),
      policy_(std::move(policy)),
      runner_(std::move(runner)),
      processListing_(std::move(processListing)),
      trasher_(std::move(trasher)),
      home_(std::move(home)),
      now_(std::move(now)) {
}

ExecutionReport Executor::execute(const CleanupPlan& plan,
                                  const std::vector<ProtectedEntry>& protectedEntries,
                                  const Progress& progress, const Recording& recording,
                                  std::stop_token stop) const {
    // Every call of the run on a file system that may not answer is watched by the run's answers: a
    // request there out past its deadline leaves that file system silent for the rest of the run.
    const std::shared_ptr<FileSystemAnswers> answers = trasher_->answers();
    const WatchScope watch(*answers, stop);
    ExecutionReport report;
    report.planID = plan.id;
    report.startedAt = now_();
    report.diskBefore = readDisk();
    DockerRun docker;

    const auto total = static_cast<std::int64_t>(plan.items.size());
    std::int64_t position = 0;
    for (const auto& item : plan.items) {
        ++position;
        // Looked at first, so that after a stop every remaining item is cancelled, expired or not.
        const bool cancelled = stop.stop_requested();
        const bool expired = !cancelled && !(now_() < plan.expiresAt);
        report.items.push_back(
            cancelled ? resultFor(item, ItemStatus::cancelled, text("exec.cancelled"))
            : expired ? resultFor(item, ItemStatus::skipped, text("exec.skip.planExpired"))
                      : actOn(item, plan, protectedEntries, docker, recording.moveIntended, stop));
        const ItemResult& result = report.items.back();
        if (recording.itemFinished) {
            recording.itemFinished(result);
        }
        // Cancelled and expired items report no progress, nor does an item whose checks a stop cut short.
        if (progress && !expired && result.status != ItemStatus::cancelled) {
            progress(position, total);
        }
    }

    report.finishedAt = now_();
    report.diskAfter = readDisk();
    return report;
}

ItemResult Executor::actOn(const PlanItem& item, const CleanupPlan& plan,
                           const std::vector<ProtectedEntry>& protectedEntries, DockerRun& docker,
                           const MoveIntended& moveIntended, std::stop_token stop) const {
    // An exception must not cost the report: the items already moved need their history entry.
    try {
        if (auto reason = revalidate(item, plan, protectedEntries)) {
            return resultFor(item, ItemStatus::skipped, std::move(reason));
        }
        switch (item.operation) {
            case OperationKind::moveToTrash: return trashPathItem(item, plan, moveIntended, stop);
            case OperationKind::dockerImageRemove: return removeDockerImage(item, docker, stop);
            case OperationKind::dockerBuildCachePrune: return pruneBuildCache(item, docker, stop);
            case OperationKind::analyzeOnly: break;
        }
        return resultFor(item, ItemStatus::skipped, text("exec.skip.analysisOnly"));
    } catch (const std::exception& error) {
        return resultFor(item, ItemStatus::failed, textWith("exec.fail.unexpected", error.what()));
    }
}

std::optional<LocalizedText> Executor::revalidate(const PlanItem& item, const CleanupPlan& plan,
                                                  const std::vector<ProtectedEntry>& protectedEntries) const {
    const CleanupRule* rule = rules_.rule(item.ruleID);
    if (rule == nullptr) {
        return text("exec.skip.ruleMissing");
    }
    if (rule->version != item.ruleVersion || rules_.version != plan.ruleSetVersion ||
        !operationAllowed(item, *rule)) {
        return text("exec.skip.ruleChanged");
    }
    if (!classUnchanged(item, *rule)) {
        return text("exec.skip.classChanged");
    }
    const Finding finding = findingOf(item);
    for (const auto& entry : protectedEntries) {
        if (entry.covers(finding)) {
            return text("exec.skip.userProtected");
        }
    }
    // Listed afresh for every item, reading only the processes the rule and the owning application's
    // folder can be about: a whole table's details at every item would cost more than the move.
    const std::string& cacheHome = policy_.folders().real().cacheHome;
    ProcessInterest interest = UsageChecker::interestOf(rule->guards);
    interest.add(DynamicGuards::interestOf(item.target.path, cacheHome));
    const ProcessTable processes = processListing_->list(interest);
    const UsageVerdict usage = UsageChecker(processes).verdict(rule->guards, item.ownerPath);
    if (usage.state != ProtectionState::inactiveVerified) {
        return usageReason(usage);
    }
    if (const auto owner = DynamicGuards::owningAppRunning(item.target.path, processes, cacheHome)) {
        return usageReason(*owner);
    }
    return std::nullopt;
}

ItemResult Executor::trashPathItem(const PlanItem& item, const CleanupPlan& plan,
                                   const MoveIntended& moveIntended, std::stop_token stop) const {
    const Target& target = item.target;
    const CleanupRule* rule = rules_.rule(item.ruleID);
    if (target.kind != TargetKind::path || !target.path || rule == nullptr) {
        return resultFor(item, ItemStatus::skipped, text("exec.skip.badTarget"));
    }
    const std::string& path = *target.path;
    // The run's answers, with the mount table as it is now, so that a share mounted during the run is
    // asked too. Nothing is looked at on the item's way before every file system there has answered;
    // an automount point there mounts what it names again.
    const std::shared_ptr<FileSystemAnswers> answers = trasher_->answers();
    answers->refresh();
    if (!answers->mayAsk(path, stop)) {
        if (stop.stop_requested()) {
            return resultFor(item, ItemStatus::cancelled, text("exec.cancelled"));
        }
        return resultFor(item, ItemStatus::skipped,
                         textWith("exec.skip.didNotAnswer", answers->silentOnTheWay(path).value_or(path)));
    }
    if (const auto verdict = policy_.check(path, *rule, plan.selectedRoots, *answers); !verdict.isAllowed()) {
        return resultFor(item, ItemStatus::skipped, verdict.denial);
    }
    if (!target.identity) {
        return resultFor(item, ItemStatus::skipped, text("exec.skip.noIdentity"));
    }
    // The file system may have been mounted again since the scan (an automount that expired), with a
    // new device number; anything mounted over the item since reads as another object.
    const FileSystemAnswers::Table table = answers->table();
    const FileIdentity expected =
        table ? identityAfterRemount(*target.identity, path, *table) : *target.identity;
    if (const auto verdict = policy_.revalidate(path, expected, *answers); !verdict.isAllowed()) {
        return resultFor(item, ItemStatus::skipped, verdict.denial);
    }

    // Taken before the move: what the Trash now holds, not what the scan saw. A file system mounted
    // inside the item (which the move then refuses) counts as its mount point, as a local disk's does;
    // one that does not answer is not even looked at.
    FileMeasurer measurer;
    measurer.neverTouched = std::make_shared<const MountsThatMayNotAnswer>(
        MountsThatMayNotAnswer{silentMountPointsBelow(path, table, *answers, stop), nullptr, {}});
    const std::int64_t allocated = measurer.measure(path).allocatedBytes;
    // The trasher checks the identity once more at the moment of the move, through the parent's
    // descriptor, so a swap after the checks above moves nothing; and the folders it walks through to
    // get there, so that nothing in a protected folder moves, whatever path the plan names it by.
    BeforeTrashRename beforeRename;
    if (moveIntended) {
        beforeRename = [&](const std::string& trashFolder, const std::string& name) {
            return moveIntended(MoveIntent{item.id, trashFolder, name, now_(), allocated});
        };
    }
    const TrashResult moved = trasher_->trash(path, expected, policy_.protectedFolders(), beforeRename);
    if (moved.pendingPath) {
        // Its journal keeps the intent, and a start looks in the Trash for it.
        ItemResult result = resultFor(
            item, ItemStatus::notYetKnown,
            LocalizedText{"exec.notYetKnown.moveDidNotAnswer",
                          {FS::replacingInvalidUtf8(*moved.pendingPath),
                           FS::replacingInvalidUtf8(answers->mountPointHolding(*moved.pendingPath)
                                                        .value_or(*moved.pendingPath))}});
        result.trashedPath = moved.pendingPath;
        return result;
    }
    if (!moved.isMoved() && stop.stop_requested()) {
        // A stop gives up on a look at a file system that is slow to answer: the item stays.
        return resultFor(item, ItemStatus::cancelled, text("exec.cancelled"));
    }
    if (!moved.isMoved()) {
        return resultFor(item, ItemStatus::failed,
                         textWith("exec.fail.trash", Localizer::shared().string(*moved.failure)));
    }
    if (const auto left = FS::identity(path); left && isSameObject(expected, *left)) {
        return resultFor(item, ItemStatus::failed, text("exec.fail.stillPresent"));
    }
    ItemResult result = resultFor(item, ItemStatus::succeeded, std::nullopt);
    result.bytesMovedToTrash = allocated;
    result.trashedPath = moved.trashedPath;
    return result;
}

ItemResult Executor::removeDockerImage(const PlanItem& item, DockerRun& run, std::stop_token stop) const {
    const Target& target = item.target;
    if (target.kind != TargetKind::dockerImage || !target.dockerID ||
        !DockerClient::isValidImageID(*target.dockerID)) {
        return resultFor(item, ItemStatus::skipped, text("exec.skip.badTarget"));
    }
    auto engine = availableEngine(item, run, stop);
    if (auto* refused = std::get_if<ItemResult>(&engine)) {
        return std::move(*refused);
    }
    const DockerClient& docker = std::get<DockerClient>(engine);
    auto checked = unusedImage(item, docker, run, stop);
    if (auto* refused = std::get_if<ItemResult>(&checked)) {
        return std::move(*refused);
    }
    const auto& image = std::get<DockerImageReferences>(checked);
    return imageRemovalResult(item, docker, image, docker.removeImage(image, stop), run, stop);
}

std::variant<DockerImageReferences, ItemResult> Executor::unusedImage(const PlanItem& item,
                                                                      const DockerClient& docker,
                                                                      DockerRun& run,
                                                                      std::stop_token stop) const {
    const std::string& id = *item.target.dockerID;
    // A stop during the checks leaves the image untouched: the item is cancelled like the rest.
    const auto cancelled = [&] { return resultFor(item, ItemStatus::cancelled, text("exec.cancelled")); };
    const auto unavailable = [&](const CommandError& error) {
        if (!timedOut(error)) {
            return resultFor(item, ItemStatus::skipped, text("exec.skip.dockerUnavailable"));
        }
        run.silentEngine = silentEngine(docker.socket().path);
        return resultFor(item, ItemStatus::skipped, run.silentEngine);
    };

    auto names = docker.imageNames(id, stop);
    if (names.isCancelled()) {
        return cancelled();
    }
    if (!names.hasValue()) {
        return unavailable(names.error());
    }
    if (!*names) {
        return resultFor(item, ItemStatus::skipped, text("exec.skip.imageGone"));
    }
    const auto inUse = docker.imagesInUse(stop);
    if (inUse.isCancelled()) {
        return cancelled();
    }
    if (!inUse.hasValue()) {
        return unavailable(inUse.error());
    }
    if (inUse->contains(id)) {
        return resultFor(item, ItemStatus::skipped, text("exec.skip.imageNowUsed"));
    }
    return std::move(*std::move(names).value());
}

ItemResult Executor::imageRemovalResult(const PlanItem& item, const DockerClient& docker,
                                        const DockerImageReferences& image, const DockerImageRemoval& removal,
                                        DockerRun& run, std::stop_token stop) const {
    const CommandOutcome<CommandResult>& last = removal.last;
    const bool silent = last.hasValue() ? last->timedOut : timedOut(last.error());
    if (silent) {
        run.silentEngine = silentEngine(docker.socket().path);
    }
    // Why the image may still be there, in the error's or the tool's own words.
    const std::string why = silent             ? std::string(DockerClient::timedOutText)
                            : !last.hasValue() ? FS::replacingInvalidUtf8(errorText(last.error()))
                                               : toolText(*last);
    const auto failed = [&](LocalizedText reason) {
        return resultFor(item, ItemStatus::failed, std::move(reason));
    };
    // Nothing more is asked of an engine that did not answer, nor in a run that was stopped.
    if (!last.hasValue() || silent) {
        return failed(keptReason(removal, removal.namesRemoved, why));
    }
    // What is left decides; when that cannot be learnt, the tool's own word.
    const auto left = docker.imageNames(image.id, stop);
    if (left.hasValue() ? !*left : last->exitStatus == 0) {
        ItemResult removed = removal.othersDeleted.empty()
                                 ? resultFor(item, ItemStatus::succeeded, std::nullopt)
                                 : failed(othersDeletedReason(removal.othersDeleted, ReviewedImage::removed));
        removed.toolReportedBytes = item.estimatedBytes;
        return removed;
    }
    if (!left.hasValue()) {
        return failed(keptReason(removal, removal.namesRemoved, why));
    }
    const std::vector<std::string> remaining = (*left)->allNames();
    if (last->exitStatus == 0) {
        // The tool said the image went and has nothing more to say: what the engine, looked up again,
        // still holds of it tells what happened.
        const std::string held =
            remaining.empty() ? image.id.substr(0, 19) : DockerClient::namesText(remaining);
        if (removal.othersDeleted.empty()) {
            return failed(textWith("exec.fail.imageStillPresent", held));
        }
        // Its names taken off on the way come back all the same.
        (void)putNamesBack(docker, image, removal, remaining, why, run, stop);
        return failed(othersDeletedReason(removal.othersDeleted, ReviewedImage::stillPresent, held));
    }
    return failed(putNamesBack(docker, image, removal, remaining, why, run, stop));
}

LocalizedText Executor::putNamesBack(const DockerClient& docker, const DockerImageReferences& image,
                                     const DockerImageRemoval& removal,
                                     const std::vector<std::string>& remaining, const std::string& why,
                                     DockerRun& run, std::stop_token stop) const {
    const std::vector<std::string> gone = namesTakenOff(removal, remaining);
    if (gone.empty()) {
        return keptReason(removal, gone, why);
    }
    const DockerNamesPutBack putBack = docker.putBackNames(image.id, gone, stop);
    if (putBack.timedOut) {
        run.silentEngine = silentEngine(docker.socket().path);
    }
    if (!removal.othersDeleted.empty()) {
        return keptReason(removal, putBack.left, why);
    }
    return putBackReason(putBack, docker.socket().path, why);
}

ItemResult Executor::pruneBuildCache(const PlanItem& item, DockerRun& run, std::stop_token stop) const {
    if (item.target.kind != TargetKind::dockerBuildCache) {
        return resultFor(item, ItemStatus::skipped, text("exec.skip.badTarget"));
    }
    auto engine = availableEngine(item, run, stop);
    if (auto* refused = std::get_if<ItemResult>(&engine)) {
        return std::move(*refused);
    }
    const DockerClient& docker = std::get<DockerClient>(engine);
    const auto cancelled = [&] { return resultFor(item, ItemStatus::cancelled, text("exec.cancelled")); };
    const ProcessTable processes = processListing_->list();
    if (!processes.listed) {
        // Without the process table a running build cannot be ruled out.
        return resultFor(item, ItemStatus::skipped, UsageVerdict::processListUnavailable().reason);
    }
    const DockerBuildActivity activity = DockerClient::buildActivity(processes.processes);
    if (activity.building || activity.uncertain) {
        return resultFor(item, ItemStatus::skipped, text("usage.docker.buildRunning"));
    }
    if (!run.pruneCommand) {
        const auto command = docker.pruneCommand(stop);
        if (!command.hasValue()) {
            return cancelled();
        }
        run.pruneCommand = *command;
    }

    const auto prune = docker.pruneBuildCache(*run.pruneCommand, stop);
    if (!prune.hasValue()) {
        return resultFor(item, ItemStatus::failed, textWith("exec.fail.tool", errorText(prune.error())));
    }
    if (prune->timedOut) {
        run.silentEngine = silentEngine(docker.socket().path);
    }
    if (auto failure = toolFailure(*prune)) {
        return resultFor(item, ItemStatus::failed, std::move(failure));
    }
    ItemResult result = resultFor(item, ItemStatus::succeeded, std::nullopt);
    result.toolReportedBytes = DockerClient::parsePrunedTotal(prune->stdout);
    return result;
}

std::variant<DockerClient, ItemResult> Executor::availableEngine(const PlanItem& item, DockerRun& run,
                                                                 std::stop_token stop) const {
    if (run.silentEngine) {
        return resultFor(item, ItemStatus::skipped, run.silentEngine);
    }
    DockerClient docker(*runner_, home_, policy_.folders().dataHome);
    const auto state = docker.detectState(stop);
    if (state.isCancelled()) {
        return resultFor(item, ItemStatus::cancelled, text("exec.cancelled"));
    }
    if (state->kind == DockerState::Kind::engineNotRunning && !state->socket.empty()) {
        run.silentEngine = silentEngine(state->socket);
        return resultFor(item, ItemStatus::skipped, run.silentEngine);
    }
    if (state->kind != DockerState::Kind::available) {
        return resultFor(item, ItemStatus::skipped, text("exec.skip.dockerUnavailable"));
    }
    return docker;
}

ItemResult Executor::resultFor(const PlanItem& item, ItemStatus status,
                               std::optional<LocalizedText> reason) const {
    ItemResult result;
    result.item = item;
    result.status = status;
    result.reason = std::move(reason);
    result.originalIdentity = item.target.identity;
    result.finishedAt = now_();
    return result;
}

std::optional<DiskMetrics> Executor::readDisk() const {
    return DiskMetricsReader::read(DiskMetricsReader::homeVolumePath(home_));
}

}  // namespace tovra

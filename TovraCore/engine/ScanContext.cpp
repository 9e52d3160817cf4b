/*
 * Turns path candidates into findings: measures each path, asks the usage checker how it is
 * protected, lets the safety policy decide whether a Trash rule may act, and fills in a Finding.
 * `pathFindings` starts all missing measurements first and then waits for all of them, so sizes
 * are taken side by side before each candidate goes through `pathFinding`. The location helpers
 * resolve links on a home-relative path and give nothing when the job's answers say that path may
 * not be asked.
 */
#include "TovraCore/engine/ScanContext.hpp"

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/LinkTexts.hpp"

namespace tovra {

// True when the walk gives no way at all, or when the way it gives never reached a file system
// that did not answer.
bool ScanContext::mayLookAt(std::string_view path) const {
    const auto way = followLinkTexts(path, {*answers, stop});
    return !way || !way->isUnread;
}

// The whole joined path is resolved through links on its way; the result is absent when the
// resolved path may not be asked.
std::optional<std::string> ScanContext::homePath(const std::string& relative) const {
    std::string path = resolvedFolderPath(folders.real().home + "/" + relative, {*answers, stop});
    return answers->mayAsk(path, stop) ? std::optional(std::move(path)) : std::nullopt;
}

// Only the parent is resolved, so a link at the leaf stays as it is; absent when the home-relative
// text gives no location.
std::optional<std::string> ScanContext::location(std::string_view homeRelative) const {
    const auto path = homeLocation(homeRelative, folders.real());
    if (!path) {
        return std::nullopt;
    }
    std::string placed = withResolvedParent(*path, {*answers, stop});
    return answers->mayAsk(placed, stop) ? std::optional(std::move(placed)) : std::nullopt;
}

std::vector<FactoryOutcome> ScanContext::pathFindings(std::vector<PathCandidate> candidates) const {
    // A missing rule measures nothing, as in `pathFinding`.
    const FileMeasurer measuring = measurer();
    std::vector<PendingMeasurement> measurements(candidates.size());
    // Measurements start only for candidates without one whose rule exists; the others keep a
    // default slot, so `measured[i]` stays aligned with `candidates[i]`.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const PathCandidate& candidate = candidates[i];
        if (!candidate.measurement && rules.rule(candidate.ruleID) != nullptr) {
            measurements[i] = measuring.start(candidate.path, candidate.skipNames, stop);
        }
    }
    std::vector<MeasureResult> measured = waitForAll(std::move(measurements));
    std::vector<FactoryOutcome> outcomes;
    outcomes.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        PathCandidate& candidate = candidates[i];
        // The same test as when starting, so only results that were actually started are taken.
        if (!candidate.measurement && rules.rule(candidate.ruleID) != nullptr) {
            candidate.measurement = std::move(measured[i]);
        }
        outcomes.push_back(pathFinding(std::move(candidate)));
    }
    return outcomes;
}

FactoryOutcome ScanContext::pathFinding(PathCandidate candidate) const {
    const CleanupRule* rule = rules.rule(candidate.ruleID);
    if (rule == nullptr) {
        return {std::nullopt, ScanIssue{"rules", ScanIssueKind::other, candidate.path,
                                        LocalizedText{"issue.ruleMissing", {candidate.ruleID}}}};
    }

    const MeasureResult measured = candidate.measurement
                                       ? *candidate.measurement
                                       : measurer().measure(candidate.path, candidate.skipNames, stop);
    ByteMeasurement size = measured.byteMeasurement(now);
    // Nothing can be promised for data that is only analysed, or whose nature is unknown to the rule.
    if (rule->operation == OperationKind::analyzeOnly || rule->dataClass == DataClass::unknown) {
        size.estimatedReclaimableBytes.reset();
    }

    UsageVerdict verdict = UsageChecker(processes).verdict(rule->guards, candidate.ownerPath);
    // An override replaces the checker's verdict only when it ranks higher by `precedence`, and
    // never a user protection.
    if (candidate.usageOverride && verdict.state != ProtectionState::userProtected &&
        precedence(candidate.usageOverride->state) > precedence(verdict.state)) {
        verdict = *candidate.usageOverride;
    }
    // An unreadable root outranks every other verdict, the override included.
    if (measured.rootUnreadable) {
        verdict =
            UsageVerdict{ProtectionState::permissionDenied, LocalizedText{"protection.permissionDenied", {}}};
    }

    std::vector<LocalizedText> uncertainty = std::move(candidate.uncertainty);
    OperationKind operation = rule->operation;
    // A refused Trash rule is not dropped: its finding is kept as analyze-only, with the denial
    // listed among its doubts.
    if (rule->operation == OperationKind::moveToTrash) {
        const PolicyVerdict check = policy.check(candidate.path, *rule, options.selectedRoots, *answers);
        if (!check.isAllowed()) {
            uncertainty.push_back(*check.denial);
            operation = OperationKind::analyzeOnly;
        }
    }

    // Manual trashing is offered only for analyze-only rules whose root could be read, whose rule
    // permits it, and whose path the policy would allow.
    const bool manualTrashAllowed = rule->operation == OperationKind::analyzeOnly &&
                                    !measured.rootUnreadable && rule->allowsManualTrash() &&
                                    policy.check(candidate.path, *rule, options.selectedRoots, *answers).isAllowed();

    Finding finding;
    finding.id = rule->id + ":" + candidate.path;
    finding.adapterID = rule->adapterID;
    finding.ruleID = rule->id;
    finding.ruleVersion = rule->version;
    finding.category = rule->category;
    finding.title = LocalizedText{rule->titleKey, std::move(candidate.titleArgs)};
    finding.technicalName = FS::lastPathComponent(candidate.path);
    finding.owner = std::move(candidate.owner);
    finding.ownerPath = std::move(candidate.ownerPath);
    finding.targets = {Target::forPath(candidate.path, FS::identity(candidate.path))};
    finding.size = std::move(size);
    // With no override, both sides are the rule's own class.
    finding.dataClass = stricter(rule->dataClass, candidate.dataClassOverride.value_or(rule->dataClass));
    finding.protection = verdict.state;
    finding.protectionReason = std::move(verdict.reason);
    finding.operation = operation;
    finding.consequence = LocalizedText{rule->consequenceKey, {}};
    finding.reuse = LocalizedText{rule->reuseKey, {}};
    finding.evidence = std::move(candidate.evidence);
    finding.uncertainty = std::move(uncertainty);
    finding.details = std::move(candidate.details);
    // Falls back to the path's own modification date when the measurement found no newest one.
    finding.lastModified =
        measured.newestModification ? measured.newestModification : FS::modificationDate(candidate.path);
    finding.manualTrashAllowed = manualTrashAllowed;
    return {std::move(finding), std::nullopt};
}

}  // namespace tovra

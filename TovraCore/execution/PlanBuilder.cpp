/*
 * Builds a reviewable plan from the user's selection. It collects the selected findings in session
 * order, then sends each one through one of two branches. A finding that is not cleanable may only
 * become manual Trash items. A cleanable one becomes ordinary items when its rule is unchanged.
 * Both branches look the rule up in the rule book again, and a refusal becomes a rejection.
 * Finally it stamps the plan's ids, versions, times and roots.
 */
#include "TovraCore/execution/PlanBuilder.hpp"

#include <algorithm>
#include <optional>

namespace tovra::PlanBuilder {
namespace {

// The rejection's text takes no arguments, only the key.
PlanRejection rejection(const Finding& finding, const char* key) {
    return PlanRejection{finding.id, LocalizedText{key, {}}};
}

// Each item gets a fresh random id. The rule version comes from `rule`, which the callers have
// already matched to the finding's version.
PlanItem itemFor(const Finding& finding, const CleanupRule& rule, const Target& target,
                 OperationKind operation, std::optional<std::int64_t> estimate, bool manualOverride) {
    return PlanItem{Uuid::random(),   finding.id,    finding.ruleID,        rule.version,
                    finding.category, finding.title, finding.technicalName, finding.ownerPath,
                    target,           operation,     finding.dataClass,     estimate,
                    manualOverride};
}

/// The rule under which a blocked finding may still be trashed by hand, or null.
const CleanupRule* manualRule(const Finding& finding, const RuleBook& rules,
                              const std::set<std::string>& manualOverrides) {
    // All three finding conditions must hold; any other protection state makes the finding
    // "notActionable".
    if (!manualOverrides.contains(finding.id) || !finding.manualTrashAllowed ||
        finding.protection != ProtectionState::inactiveVerified) {
        return nullptr;
    }
    const CleanupRule* rule = rules.rule(finding.ruleID);
    // The operation is not compared here, unlike in `unchangedRule`, because a manual item is
    // always `moveToTrash`.
    if (rule == nullptr || !rule->allowsManualTrash() || rule->version != finding.ruleVersion) {
        return nullptr;
    }
    return rule;
}

/// The rule of a cleanable finding when it is still the one the finding was made with, or null.
const CleanupRule* unchangedRule(const Finding& finding, const RuleBook& rules) {
    const CleanupRule* rule = rules.rule(finding.ruleID);
    if (rule == nullptr || rule->version != finding.ruleVersion || rule->operation != finding.operation) {
        return nullptr;
    }
    return rule;
}

}  // namespace

Result build(const ScanSession& session, const std::set<std::string>& selected, const RuleBook& rules,
             const std::set<std::string>& manualOverrides, Date now) {
    // These are pointers into `session.findings`, which is only read here, so they stay valid for
    // the whole build.
    std::vector<const Finding*> candidates;
    std::set<std::string> candidateIDs;
    for (const auto& finding : session.findings) {
        // An id in `selected` that no finding has never matches and so yields nothing.
        if (selected.contains(finding.id)) {
            candidates.push_back(&finding);
            candidateIDs.insert(finding.id);
        }
    }
    // A parent counts only when it is itself among the candidates, whatever becomes of it.
    const auto parentSelected = [&](const Finding& finding) {
        // For example, a child whose `containedIn` is "A" gets no items and no rejection when "A"
        // is a candidate.
        return finding.containedIn && candidateIDs.contains(*finding.containedIn);
    };

    Result result;
    auto& items = result.plan.items;
    for (const Finding* finding : candidates) {
        if (!finding->isCleanable()) {
            const CleanupRule* rule = manualRule(*finding, rules, manualOverrides);
            if (rule == nullptr) {
                // A rejection is recorded even when the parent is selected, because this test
                // comes before `parentSelected`.
                result.rejections.push_back(rejection(*finding, "plan.rejected.notActionable"));
            } else if (!parentSelected(*finding)) {
                // A manual cleanup only ever moves paths to the Trash, whatever the finding's operation.
                for (const auto& target : finding->targets) {
                    if (target.kind == TargetKind::path) {
                        // Each path target carries the whole allocated size. Two path targets of a
                        // 100-byte finding make two items of 100 each.
                        items.push_back(itemFor(*finding, *rule, target, OperationKind::moveToTrash,
                                                finding->size.allocatedBytes, true));
                    }
                }
            }
            // This keeps a non-cleanable finding out of the ordinary branch, whatever happened to
            // it above.
            continue;
        }
        const CleanupRule* rule = unchangedRule(*finding, rules);
        if (rule == nullptr) {
            // As in the manual branch, a selected parent does not stop the rejection.
            result.rejections.push_back(rejection(*finding, "plan.rejected.ruleChanged"));
        } else if (!parentSelected(*finding)) {
            for (const auto& target : finding->targets) {
                // Every target is taken, whatever its kind, with the finding's own operation.
                items.push_back(itemFor(*finding, *rule, target, finding->operation,
                                        finding->size.estimatedReclaimableBytes, false));
            }
        }
    }

    auto& plan = result.plan;
    plan.id = Uuid::random();
    plan.scanID = session.id;
    plan.ruleSetVersion = rules.version;
    plan.createdAt = now;
    plan.expiresAt = now + CleanupPlan::lifetime;
    // One build-cache prune item makes the preview inexact. An empty plan counts as exact.
    plan.previewIsExact = std::none_of(items.begin(), items.end(), [](const PlanItem& item) {
        return item.operation == OperationKind::dockerBuildCachePrune;
    });
    // The scan's roots are copied so that path items can later be vetted against them.
    plan.selectedRoots = session.roots;
    return result;
}

}  // namespace tovra::PlanBuilder

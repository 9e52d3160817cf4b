#pragma once

// Turning the user's selection into a cleanup plan for review. The only place where a manual
// override (a blocked finding the user unlocked) becomes plan items.

#include <set>
#include <string>
#include <vector>

#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/execution/CleanupPlan.hpp"
#include "TovraCore/model/ScanSession.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra::PlanBuilder {

/// The plan and the selected findings that were refused, each in the order they were made.
struct Result {
    CleanupPlan plan;
    std::vector<PlanRejection> rejections;

    friend bool operator==(const Result&, const Result&) = default;
};

/// Builds the plan of the findings of `session` whose ids are in `selected`, in session order. Reads
/// only its arguments (no clock, no file system); the plan and its items get fresh random ids.
///
/// Each selected finding ends in exactly one way:
/// - manual items: it is not cleanable, but it is in `manualOverrides`, allows manual trashing, is
///   inactive and verified, and its rule (same version) allows manual trashing. One moveToTrash item
///   per path target, estimated at the finding's allocated bytes; other targets are passed over.
/// - "plan.rejected.notActionable": any other finding that is not cleanable.
/// - "plan.rejected.ruleChanged": its rule is gone, or has another version or another operation.
/// - ordinary items: one per target with the finding's operation, each estimated at the finding's
///   whole reclaimable estimate.
/// - nothing at all: a finding that would yield items while the finding containing it is selected
///   too (and present in the session), since the parent's move takes it along.
/// A selected id that names no finding of the session is ignored. The plan expires
/// `CleanupPlan::lifetime` after `now`.
[[nodiscard]] Result build(const ScanSession& session, const std::set<std::string>& selected,
                           const RuleBook& rules, const std::set<std::string>& manualOverrides, Date now);

}  // namespace tovra::PlanBuilder

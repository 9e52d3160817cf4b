#pragma once

// The reviewed, expiring list of actions made from the user's selection. A plan lives in memory
// only; its items live on inside the item results of an execution report and so reach history.json.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/model/Target.hpp"
#include "TovraCore/model/Uuid.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// One action of a plan: one target of one finding and what to do to it. Identified by `id`, which
/// is also the identity of its item result and the key of the history's restored map.
struct PlanItem {
    Uuid id;
    std::string findingID;
    std::string ruleID;
    /// The rule's version when the plan was built.
    std::int64_t ruleVersion = 0;
    FindingCategory category = FindingCategory::largeFile;
    LocalizedText title;
    std::string technicalName;
    std::optional<std::string> ownerPath;
    Target target;
    OperationKind operation = OperationKind::analyzeOnly;
    /// The finding's data class when the plan was built; the executor compares the rule's with it.
    DataClass expectedClass = DataClass::unknown;
    /// Bytes the item is expected to free; absent when the finding had no such measurement.
    std::optional<std::int64_t> estimatedBytes;
    /// The item exists only because the user unlocked a blocked finding for manual cleanup.
    bool manualOverride = false;

    friend bool operator==(const PlanItem&, const PlanItem&) = default;
};

/// A selected finding that was left out of the plan, with the reason
/// ("plan.rejected.notActionable" or "plan.rejected.ruleChanged"). Never stored.
struct PlanRejection {
    std::string findingID;
    LocalizedText reason;

    friend bool operator==(const PlanRejection&, const PlanRejection&) = default;
};

/// A plan built from one scan session with one rule book. Identified by `id`.
struct CleanupPlan {
    /// How long a plan may be executed after it was built.
    static constexpr std::chrono::seconds lifetime{300};

    Uuid id;
    Uuid scanID;
    /// The rule book's version; the executor refuses items when it runs with another one.
    std::int64_t ruleSetVersion = 0;
    Date createdAt{};
    /// `createdAt` + `lifetime`.
    Date expiresAt{};
    std::vector<PlanItem> items;
    /// False when a byte figure can only be known after the run (a build-cache prune).
    bool previewIsExact = true;
    /// The scan folders of the session; the executor vets every path against them.
    std::vector<std::string> selectedRoots;

    /// True at and after `expiresAt`: a plan is usable strictly before its expiry instant.
    [[nodiscard]] bool isExpired(Date now) const { return now >= expiresAt; }

    /// Sum of the estimates of the moveToTrash items (an absent estimate counts 0; saturating).
    [[nodiscard]] std::int64_t estimatedTrashBytes() const;

    /// Sum of the estimates of every other item: the Docker tool actions.
    [[nodiscard]] std::int64_t estimatedToolBytes() const;

    /// At least one item cannot be undone (a Docker image removal or build-cache prune).
    [[nodiscard]] bool hasIrreversibleToolActions() const;

    friend bool operator==(const CleanupPlan&, const CleanupPlan&) = default;
};

namespace json {
/// "ownerPath" and "estimatedBytes" are left out when absent; a missing "manualOverride" reads as
/// false; every other key is required.
template <>
struct Codec<PlanItem> {
    static Json encode(const PlanItem& value);
    static PlanItem decode(const Json& j);
};
/// All eight keys are written and required.
template <>
struct Codec<CleanupPlan> {
    static Json encode(const CleanupPlan& value);
    static CleanupPlan decode(const Json& j);
};
}  // namespace json

}  // namespace tovra

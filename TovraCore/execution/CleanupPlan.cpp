/*
 * Sums the byte estimates of a cleanup plan's items and converts plan items and plans to and from
 * JSON. The two byte totals share one summing helper and differ only in the item filter they pass.
 * Each encode writes the same key names that the matching decode reads, so a plan read back from
 * its own JSON compares equal to the original under the defaulted `==`.
 */
#include "TovraCore/execution/CleanupPlan.hpp"

#include <algorithm>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/Saturating.hpp"

namespace tovra {
namespace {

// Visits each item once and adds only those the predicate accepts. With estimates 10, absent and
// 5, all accepted, the total is 10 + 0 + 5 = 15. An empty list gives 0.
template <class Predicate>
std::int64_t sumOfEstimates(const std::vector<PlanItem>& items, Predicate counts) {
    std::int64_t total = 0;
    for (const auto& item : items) {
        if (counts(item)) {
            total = saturatingAdd(total, item.estimatedBytes.value_or(0));
        }
    }
    return total;
}

}  // namespace

// This filter and the one in `estimatedToolBytes` are exact opposites, so each item counts toward
// exactly one of the two totals. An `analyzeOnly` item, for example, counts toward the tool total.
std::int64_t CleanupPlan::estimatedTrashBytes() const {
    return sumOfEstimates(items,
                          [](const PlanItem& item) { return item.operation == OperationKind::moveToTrash; });
}

std::int64_t CleanupPlan::estimatedToolBytes() const {
    return sumOfEstimates(items,
                          [](const PlanItem& item) { return item.operation != OperationKind::moveToTrash; });
}

// Stops at the first irreversible item; an empty plan gives false.
bool CleanupPlan::hasIrreversibleToolActions() const {
    return std::any_of(items.begin(), items.end(), [](const PlanItem& item) {
        return reversibility(item.operation) == Reversibility::irreversibleToolAction;
    });
}

namespace json {

Json Codec<PlanItem>::encode(const PlanItem& value) {
    return ObjectWriter{}
        .put("id", value.id)
        .put("findingID", value.findingID)
        .put("ruleID", value.ruleID)
        .put("ruleVersion", value.ruleVersion)
        .put("category", value.category)
        .put("title", value.title)
        .put("technicalName", value.technicalName)
        .put("ownerPath", value.ownerPath)
        .put("target", value.target)
        .put("operation", value.operation)
        .put("expectedClass", value.expectedClass)
        .put("estimatedBytes", value.estimatedBytes)
        .put("manualOverride", value.manualOverride)
        .release();
}

// The values are passed positionally in the member order of `PlanItem`. If the struct's fields are
// reordered or a field is added, this call must be changed to match, or values land in the wrong
// fields.
PlanItem Codec<PlanItem>::decode(const Json& j) {
    const ObjectReader r{j};
    return PlanItem{r.required<Uuid>("id"),
                    r.required<std::string>("findingID"),
                    r.required<std::string>("ruleID"),
                    r.required<std::int64_t>("ruleVersion"),
                    r.required<FindingCategory>("category"),
                    r.required<LocalizedText>("title"),
                    r.required<std::string>("technicalName"),
                    r.optional<std::string>("ownerPath"),
                    r.required<Target>("target"),
                    r.required<OperationKind>("operation"),
                    r.required<DataClass>("expectedClass"),
                    r.optional<std::int64_t>("estimatedBytes"),
                    r.orDefault<bool>("manualOverride", false)};
}

Json Codec<CleanupPlan>::encode(const CleanupPlan& value) {
    return ObjectWriter{}
        .put("id", value.id)
        .put("scanID", value.scanID)
        .put("ruleSetVersion", value.ruleSetVersion)
        .put("createdAt", value.createdAt)
        .put("expiresAt", value.expiresAt)
        .put("items", value.items)
        .put("previewIsExact", value.previewIsExact)
        .put("selectedRoots", value.selectedRoots)
        .release();
}

// Reads each key in turn into a default-built plan, so the order of these assignments does not
// depend on the struct's member order.
CleanupPlan Codec<CleanupPlan>::decode(const Json& j) {
    const ObjectReader r{j};
    CleanupPlan plan;
    plan.id = r.required<Uuid>("id");
    plan.scanID = r.required<Uuid>("scanID");
    plan.ruleSetVersion = r.required<std::int64_t>("ruleSetVersion");
    plan.createdAt = r.required<Date>("createdAt");
    plan.expiresAt = r.required<Date>("expiresAt");
    plan.items = r.required<std::vector<PlanItem>>("items");
    plan.previewIsExact = r.required<bool>("previewIsExact");
    plan.selectedRoots = r.required<std::vector<std::string>>("selectedRoots");
    return plan;
}

}  // namespace json
}  // namespace tovra

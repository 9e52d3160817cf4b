/*
 * Derives a run report's status counts, finding sets, byte totals and free-space change from its
 * item results, and converts results and reports to and from JSON. Both byte totals go through one
 * helper that is given a pointer to the optional field to add, so each walks the items once and
 * counts an absent value as zero. The codecs write each field under a key with ObjectWriter and
 * read the same keys back with ObjectReader.
 */
#include "TovraCore/execution/ExecutionReport.hpp"

#include <algorithm>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/Saturating.hpp"

namespace tovra {
namespace {

// The member pointer lets one loop serve both totals; saturatingAdd keeps a very large sum from
// wrapping. Example: values 5, absent and 7 give 5 + 0 + 7 = 12.
std::int64_t sumOf(const std::vector<ItemResult>& results, std::optional<std::int64_t> ItemResult::*field) {
    std::int64_t total = 0;
    for (const auto& result : results) {
        total = saturatingAdd(total, (result.*field).value_or(0));
    }
    return total;
}

}  // namespace

std::size_t ExecutionReport::count(ItemStatus status) const {
    return static_cast<std::size_t>(std::count_if(
        items.begin(), items.end(), [status](const ItemResult& r) { return r.status == status; }));
}

// A set, so a finding shared by several results appears once, and the ids come out sorted.
std::set<std::string> ExecutionReport::findingIDs(ItemStatus status) const {
    std::set<std::string> ids;
    for (const ItemResult& result : items) {
        if (result.status == status) {
            ids.insert(result.item.findingID);
        }
    }
    return ids;
}

std::int64_t ExecutionReport::totalBytesMovedToTrash() const {
    return sumOf(items, &ItemResult::bytesMovedToTrash);
}

std::int64_t ExecutionReport::totalToolReportedBytes() const {
    return sumOf(items, &ItemResult::toolReportedBytes);
}

// Example: 10 GB free before and 12 GB after gives +2 GB. A missing reading yields nullopt rather
// than 0, so it is not mistaken for no change.
std::optional<std::int64_t> ExecutionReport::diskDelta() const {
    if (!diskBefore || !diskAfter) {
        return std::nullopt;
    }
    const auto before = diskBefore->freeBytes();
    const auto after = diskAfter->freeBytes();
    if (!before || !after) {
        return std::nullopt;
    }
    return saturatingSub(*after, *before);
}

namespace json {

Json Codec<ItemResult>::encode(const ItemResult& value) {
    return ObjectWriter{}
        .put("item", value.item)
        .put("status", value.status)
        .put("reason", value.reason)
        .put("bytesMovedToTrash", value.bytesMovedToTrash)
        .put("toolReportedBytes", value.toolReportedBytes)
        .put("trashedPath", value.trashedPath)
        .put("originalIdentity", value.originalIdentity)
        .put("finishedAt", value.finishedAt)
        .release();
}

// Braces fill ItemResult's members in declaration order, so these arguments must follow the
// header's field order. The two int64 optionals share a type, so swapping them would still
// compile.
ItemResult Codec<ItemResult>::decode(const Json& j) {
    const ObjectReader r{j};
    return ItemResult{r.required<PlanItem>("item"),
                      r.required<ItemStatus>("status"),
                      r.optional<LocalizedText>("reason"),
                      r.optional<std::int64_t>("bytesMovedToTrash"),
                      r.optional<std::int64_t>("toolReportedBytes"),
                      r.optional<std::string>("trashedPath"),
                      r.optional<FileIdentity>("originalIdentity"),
                      r.required<Date>("finishedAt")};
}

Json Codec<ExecutionReport>::encode(const ExecutionReport& value) {
    return ObjectWriter{}
        .put("planID", value.planID)
        .put("startedAt", value.startedAt)
        .put("finishedAt", value.finishedAt)
        .put("items", value.items)
        .put("diskBefore", value.diskBefore)
        .put("diskAfter", value.diskAfter)
        .release();
}

// The same rule holds here: the arguments follow ExecutionReport's member order.
ExecutionReport Codec<ExecutionReport>::decode(const Json& j) {
    const ObjectReader r{j};
    return ExecutionReport{r.required<Uuid>("planID"),
                           r.required<Date>("startedAt"),
                           r.required<Date>("finishedAt"),
                           r.required<std::vector<ItemResult>>("items"),
                           r.optional<DiskMetrics>("diskBefore"),
                           r.optional<DiskMetrics>("diskAfter")};
}

}  // namespace json
}  // namespace tovra

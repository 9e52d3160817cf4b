#pragma once

// What became of each item of an executed plan, and the run around them. Reports are stored in
// history.json; the result and history pages read their counts, totals and disk delta.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/execution/CleanupPlan.hpp"
#include "TovraCore/model/DiskMetrics.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/model/StoredEnum.hpp"
#include "TovraCore/model/Target.hpp"
#include "TovraCore/model/Uuid.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// The outcome of one item. The stored text is also a key suffix ("status." + text). `notYetKnown` is
/// only ever recorded for a run that was cut short, for an item it moved or was moving to a Trash that
/// could not be looked at when its journal was checked: the item keeps its Trash place, and its
/// journal is checked again at a later start.
enum class ItemStatus { succeeded, skipped, failed, cancelled, notYetKnown };

template <>
struct EnumTexts<ItemStatus> {
    static constexpr std::array<std::string_view, 5> texts{"succeeded", "skipped", "failed", "cancelled",
                                                           "notYetKnown"};
};

/// The result of one plan item. Its identity is its item's `id`.
struct ItemResult {
    PlanItem item;
    ItemStatus status = ItemStatus::skipped;
    /// Why the item was skipped, failed or cancelled, or why its outcome is not yet known; absent for a
    /// success.
    std::optional<LocalizedText> reason;
    /// Allocated bytes measured just before a path went to the Trash.
    std::optional<std::int64_t> bytesMovedToTrash;
    /// Bytes credited to a Docker tool action.
    std::optional<std::int64_t> toolReportedBytes;
    /// Where the moved item now lies in the Trash (for `notYetKnown`, where it went if it went).
    std::optional<std::string> trashedPath;
    /// The identity of the path before it was acted on (device, inode, kind and, where known, birth
    /// time); the restorer checks it.
    std::optional<FileIdentity> originalIdentity;
    /// When this item's outcome was settled.
    Date finishedAt{};

    [[nodiscard]] const Uuid& id() const { return item.id; }

    friend bool operator==(const ItemResult&, const ItemResult&) = default;
};

/// One run of a plan. Its identity is `planID`.
struct ExecutionReport {
    Uuid planID;
    Date startedAt{};
    /// The history's retention works on this time.
    Date finishedAt{};
    /// One result per plan item, in plan order.
    std::vector<ItemResult> items;
    /// Readings of the home volume before the first item and after the last; absent when they failed.
    std::optional<DiskMetrics> diskBefore;
    std::optional<DiskMetrics> diskAfter;

    [[nodiscard]] const Uuid& id() const { return planID; }

    /// Number of results with `status`.
    [[nodiscard]] std::size_t count(ItemStatus status) const;
    /// The findings of the results with `status` (a finding of several targets once).
    [[nodiscard]] std::set<std::string> findingIDs(ItemStatus status) const;

    /// Sums over all results, whatever their status; absent values count 0; saturating.
    [[nodiscard]] std::int64_t totalBytesMovedToTrash() const;
    [[nodiscard]] std::int64_t totalToolReportedBytes() const;

    /// Free space after minus free space before (positive when space was gained); each reading's
    /// free space is `availableForImportantUsage`, else `availableCapacity`. Absent when either
    /// reading or either free figure is missing; the total capacity is not used.
    [[nodiscard]] std::optional<std::int64_t> diskDelta() const;

    friend bool operator==(const ExecutionReport&, const ExecutionReport&) = default;
};

namespace json {
/// "item", "status" and "finishedAt" are required; the five optional fields are left out when absent.
template <>
struct Codec<ItemResult> {
    static Json encode(const ItemResult& value);
    static ItemResult decode(const Json& j);
};
/// "diskBefore" and "diskAfter" are optional; the other four keys are required.
template <>
struct Codec<ExecutionReport> {
    static Json encode(const ExecutionReport& value);
    static ExecutionReport decode(const Json& j);
};
}  // namespace json

}  // namespace tovra

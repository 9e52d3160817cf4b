/*
 * Keeps the run history in memory. `record` and `recordOrReplace` test that the report can be
 * encoded, put it in the log and then prune by age. `noteRestored` maps an item id to a path. The
 * codec writes that map as one flat array of alternating id and path.
 */
#include "TovraCore/execution/HistoryLog.hpp"

#include <algorithm>
#include <chrono>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/Saturating.hpp"

namespace tovra {
namespace {

// One day in `Date`'s own tick unit, worked out at compile time, so `cutOff` can subtract whole
// days straight from the tick count.
constexpr std::int64_t kTicksPerDay =
    std::chrono::duration_cast<Date::duration>(std::chrono::seconds{86'400}).count();

/// `now` minus `days` days. A cut-off before the earliest representable date saturates to it,
/// which keeps every report, as the true cut-off would.
Date cutOff(std::int64_t days, Date now) {
    // Both steps saturate, so a huge `days` gives the earliest date instead of wrapping round to a
    // later cut-off that would drop reports.
    const std::int64_t ticks =
        saturatingSub(now.time_since_epoch().count(), saturatingMul(days, kTicksPerDay));
    return Date{Date::duration{ticks}};
}

}  // namespace

bool HistoryLog::record(ExecutionReport report, std::int64_t retentionDays, Date now) {
    // Tested before inserting, so a refused report leaves the log untouched and nothing is pruned.
    if (!json::canEncode(report)) {
        return false;
    }
    reports.insert(reports.begin(), std::move(report));
    prune(retentionDays, now);
    return true;
}

bool HistoryLog::recordOrReplace(ExecutionReport report, std::int64_t retentionDays, Date now) {
    // Only the first report with that plan id is replaced. The encode test comes after the search
    // because `record` makes its own test.
    const auto earlier = std::find_if(reports.begin(), reports.end(), [&report](const ExecutionReport& kept) {
        return kept.planID == report.planID;
    });
    if (earlier == reports.end()) {
        return record(std::move(report), retentionDays, now);
    }
    if (!json::canEncode(report)) {
        return false;
    }
    *earlier = std::move(report);
    // The replaced report keeps its old index, even when its `finishedAt` is now later than that
    // of reports before it.
    prune(retentionDays, now);
    return true;
}

bool HistoryLog::noteRestored(const Uuid& itemID, std::string path) {
    if (!json::canEncode(path)) {
        return false;
    }
    // A second restore of the same item overwrites the earlier path.
    restored.insert_or_assign(itemID, std::move(path));
    return true;
}

void HistoryLog::prune(std::int64_t retentionDays, Date now) {
    // For example, a `retentionDays` of 0 or -5 becomes 1. A report that finished exactly at the
    // limit stays.
    const Date limit = cutOff(std::max<std::int64_t>(retentionDays, 1), now);
    std::erase_if(reports, [limit](const ExecutionReport& report) { return report.finishedAt < limit; });
}

namespace json {

Json Codec<HistoryLog>::encode(const HistoryLog& value) {
    Json restored = Json::array();
    // Pairs come out in the map's key order, so the same log always encodes to the same array.
    for (const auto& [itemID, path] : value.restored) {
        restored.push_back(Codec<Uuid>::encode(itemID));
        restored.push_back(Codec<std::string>::encode(path));
    }
    Json object = ObjectWriter{}.put("reports", value.reports).release();
    object["restored"] = std::move(restored);
    return object;
}

HistoryLog Codec<HistoryLog>::decode(const Json& j) {
    const ObjectReader r{j};
    HistoryLog log;
    log.reports = r.required<std::vector<ExecutionReport>>("reports");
    // Every element is read as a string. Elements at even indices must then parse as UUIDs, and
    // for a repeated id the later pair wins.
    const auto flat = r.required<std::vector<std::string>>("restored");
    if (flat.size() % 2 != 0) {
        throw DecodeError("restored: a key without a value");
    }
    for (std::size_t i = 0; i < flat.size(); i += 2) {
        const auto itemID = Uuid::parse(flat[i]);
        if (!itemID) {
            throw DecodeError("restored: expected a UUID");
        }
        log.restored.insert_or_assign(*itemID, flat[i + 1]);
    }
    return log;
}

}  // namespace json
}  // namespace tovra

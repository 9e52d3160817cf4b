#pragma once

// The record of every cleanup run the user has not yet aged out, and the places to which trashed
// items were put back. Kept in history.json of the data folder through a JSONFileStore<HistoryLog>;
// a missing or unreadable file means the empty log (the store keeps an unreadable file aside
// before it writes over it).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/execution/ExecutionReport.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/Uuid.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

struct HistoryLog {
    /// The log's file name in the data folder.
    static constexpr std::string_view fileName = "history.json";

    /// Newest first: a recorded report always goes to index 0.
    std::vector<ExecutionReport> reports;
    /// Plan item id → the path the item was restored to. Only ever added to, through `noteRestored`.
    std::map<Uuid, std::string> restored;

    /// No reports and no restored items.
    [[nodiscard]] static HistoryLog empty() { return {}; }

    /// Puts `report` first, then applies the retention rule (so a report older than the cut-off
    /// is dropped again at once). A report that cannot be written to history.json (a text in it is
    /// not valid UTF-8) is not taken: it would make every later save of the log fail. Returns
    /// whether the report was taken.
    bool record(ExecutionReport report, std::int64_t retentionDays, Date now);

    /// Puts `report` in the place of the report of the same plan, when the log holds one (the report
    /// of a run whose outcome was not yet known, now known better), else records it as `record` does;
    /// then applies the retention rule. Returns whether the report was taken.
    bool recordOrReplace(ExecutionReport report, std::int64_t retentionDays, Date now);

    /// Notes that the item of the plan item `itemID` was put back at `path`. A path that cannot be
    /// written to history.json is not taken, for the same reason. Returns whether it was taken.
    bool noteRestored(const Uuid& itemID, std::string path);

    /// Removes every report that finished strictly before `now` minus `retentionDays` days of
    /// 86,400 s (fewer than 1 day counts as 1). The others keep their order; `restored` is kept whole.
    void prune(std::int64_t retentionDays, Date now);

    friend bool operator==(const HistoryLog&, const HistoryLog&) = default;
};

namespace json {
/// {"reports": [...], "restored": [id, path, id, path, ...]}; both keys required. A "restored"
/// array of odd length, or an element that does not read, fails the whole document.
template <>
struct Codec<HistoryLog> {
    static Json encode(const HistoryLog& value);
    static HistoryLog decode(const Json& j);
};
}  // namespace json

}  // namespace tovra

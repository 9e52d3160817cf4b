/*
 * Tests for the history log of finished runs: how `prune` drops reports by finish time against a
 * retention in days, and how `record` and `recordOrReplace` order reports (newest first, a known
 * run replaced in place) before pruning. It also covers how entries that JSON cannot hold are
 * refused without changing the log, the JSON shape of `reports` and the `restored` map, and how
 * `JSONFileStore` loads, saves and sets aside an unreadable history.json. Every test measures time
 * against the fixed `kNow`, and `finishedAt` builds its reports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "TovraCore/execution/HistoryLog.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/model/Json.hpp"
#include "support/JsonTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using json::Json;
using std::chrono::seconds;
using test::at;

// Seconds in one day, used to turn retention days and report ages into `std::chrono::seconds`.
constexpr std::int64_t kDay = 86'400;

// A fixed clock, so that ages and cut-offs do not depend on when the tests run.
const Date kNow = at("2026-12-14T09:30:00Z");

// Builds a report of a new run (a random plan ID) that started 5 seconds before `when` and
// finished at `when`; retention looks only at the finish time.
ExecutionReport finishedAt(Date when) {
    ExecutionReport report;
    report.planID = Uuid::random();
    report.startedAt = when - seconds(5);
    report.finishedAt = when;
    return report;
}

// Plan IDs in log order, so that tests can compare the order of reports without comparing whole
// reports.
std::vector<Uuid> planIDs(const HistoryLog& log) {
    std::vector<Uuid> ids;
    for (const auto& report : log.reports) {
        ids.push_back(report.planID);
    }
    return ids;
}

struct RetentionCase {
    const char* name;
    std::int64_t retentionDays;
    std::int64_t ageSeconds;  // how long before now the report finished
    bool kept;
};

// The cut-off is inclusive. With 30 days, a report 2,592,000 s old stays and one 2,592,001 s old
// goes. A retention of zero or below acts as one day, a report finishing after now stays, and the
// largest int64 retention keeps a report 200 years old.
TEST(HistoryLog, RetentionKeepsReportsFromTheCutOffOn) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const std::vector<RetentionCase> cases{
        {"exactlyAtCutOff", 30, 30 * kDay, true},
        {"oneSecondBeforeCutOff", 30, 30 * kDay + 1, false},
        {"zeroKeepsOneDay", 0, kDay, true},
        {"zeroDropsOlder", 0, kDay + 1, false},
        {"negativeKeepsOneDay", -5, kDay, true},
        {"negativeDropsOlder", -5, kDay + 1, false},
        {"finishedInTheFuture", 1, -3'600, true},
        {"hugeRetentionKeepsEverything", kMax, 200LL * 365 * kDay, true},
    };
    // A fresh log per case, holding one report, so the size after pruning alone tells whether it
    // was kept.
    for (const auto& c : cases) {
        HistoryLog log;
        log.reports = {finishedAt(kNow - seconds(c.ageSeconds))};
        log.prune(c.retentionDays, kNow);
        EXPECT_EQ(log.reports.size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST(HistoryLog, RecordPutsTheNewReportFirstThenPrunes) {
    HistoryLog log = HistoryLog::empty();
    // Records the 3-, 2- and 1-day-old reports in that order. Each goes to the front, so the log
    // ends up newest first: 1, 2, 3 days old.
    for (int i = 3; i >= 1; --i) {
        log.record(finishedAt(kNow - seconds(i * kDay)), 30, kNow);
    }
    const auto before = planIDs(log);
    ASSERT_EQ(before.size(), 3u);

    const ExecutionReport newest = finishedAt(kNow);
    log.record(newest, 30, kNow);
    ASSERT_EQ(log.reports.size(), 4u);
    EXPECT_EQ(log.reports.front(), newest);
    const auto after = planIDs(log);
    // The earlier reports keep their relative order behind the new front report.
    EXPECT_EQ(std::vector<Uuid>(after.begin() + 1, after.end()), before);

    // A report older than the cut-off leaves again at once.
    log.record(finishedAt(kNow - seconds(31 * kDay)), 30, kNow);
    // At 31 days, past the 30-day cut-off, the report is pruned in the same call, so the size
    // stays at 4 and the front is unchanged.
    EXPECT_EQ(log.reports.size(), 4u);
    EXPECT_EQ(log.reports.front(), newest);
}

// A report known better later takes the place of the one of its run that was not yet known, in the
// log's order; a report of a run the log does not hold is recorded as new. Either way, the retention
// rule follows.
TEST(HistoryLog, ARunsReportKnownBetterReplacesItsEarlierOneInPlace) {
    HistoryLog log;
    log.reports = {finishedAt(kNow - seconds(kDay)), finishedAt(kNow - seconds(2 * kDay)),
                   finishedAt(kNow - seconds(3 * kDay))};
    const auto ids = planIDs(log);
    // Same plan ID as the second report but with one more item. `recordOrReplace` must swap it in
    // at index 1 rather than move it to the front.
    ExecutionReport better = log.reports[1];
    better.items.push_back(ItemResult{});
    EXPECT_TRUE(log.recordOrReplace(better, 30, kNow));
    EXPECT_EQ(planIDs(log), ids);
    EXPECT_EQ(log.reports[1], better);

    // A new plan ID is recorded like `record` does: at the front, even though it finished 4 days
    // ago, older than the others.
    const ExecutionReport other = finishedAt(kNow - seconds(4 * kDay));
    EXPECT_TRUE(log.recordOrReplace(other, 30, kNow));
    EXPECT_EQ(planIDs(log), (std::vector<Uuid>{other.planID, ids[0], ids[1], ids[2]}));

    // Replaced by one that has aged out, the run leaves the log.
    ExecutionReport aged = log.reports[3];
    aged.finishedAt = kNow - seconds(40 * kDay);
    EXPECT_TRUE(log.recordOrReplace(aged, 30, kNow));
    EXPECT_EQ(planIDs(log), (std::vector<Uuid>{other.planID, ids[0], ids[1]}));

    // One that history.json could not hold is not taken, and the earlier report stays.
    ExecutionReport unwritable = log.reports[1];
    unwritable.items = {ItemResult{}};
    unwritable.items[0].trashedPath = "/home/al/\xff";
    EXPECT_FALSE(log.recordOrReplace(unwritable, 30, kNow));
    EXPECT_EQ(log.reports[1].planID, ids[0]);
    EXPECT_TRUE(log.reports[1].items.empty());
}

// With 5 days, the 10-day-old middle report goes and the other two keep their order. `restored` is
// left whole, even the entry tied to no remaining report.
TEST(HistoryLog, PruningKeepsOrderAndEveryRestoredEntry) {
    HistoryLog log;
    log.reports = {finishedAt(kNow - seconds(kDay)), finishedAt(kNow - seconds(10 * kDay)),
                   finishedAt(kNow - seconds(2 * kDay))};
    const Uuid ofRemoved = Uuid::random();
    const Uuid ofKept = Uuid::random();
    log.restored = {{ofRemoved, "/home/al/old"}, {ofKept, "/home/al/new"}};
    const auto ids = planIDs(log);

    log.prune(5, kNow);
    EXPECT_EQ(planIDs(log), (std::vector<Uuid>{ids[0], ids[2]}));
    EXPECT_EQ(log.restored.size(), 2u);
    EXPECT_EQ(log.restored.at(ofRemoved), "/home/al/old");
}

// Checks both the encoded form and that decoding it gives back an equal empty log.
TEST(HistoryLogJson, EmptyLogIsTwoEmptyArrays) {
    const auto text = json::encodeDocument(HistoryLog::empty());
    ASSERT_TRUE(text);
    EXPECT_EQ(Json::parse(*text), Json::parse(R"({"reports": [], "restored": []})"));
    EXPECT_EQ(json::decodeDocument<HistoryLog>(*text), HistoryLog::empty());
}

// `restored` is written as one flat array alternating ID and path, not as a JSON object. A path
// with a space is kept as is, and decoding the encoded value gives back an equal log.
TEST(HistoryLogJson, RestoredMapIsAFlatArrayOfIdAndPath) {
    HistoryLog log;
    log.reports = {finishedAt(kNow), finishedAt(kNow - seconds(60))};
    const Uuid a = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const Uuid b = *Uuid::parse("16FD2706-8BAF-433B-82EB-8C7FADA847DA");
    log.restored = {{a, "/home/al/a"}, {b, "/home/al/b c"}};

    const Json encoded = json::encode(log);
    EXPECT_EQ(encoded["restored"], Json::parse(R"(["0F8FAD5B-D9CB-469F-A165-70867728950E", "/home/al/a",
                                                   "16FD2706-8BAF-433B-82EB-8C7FADA847DA", "/home/al/b c"])"));
    EXPECT_EQ(json::decode<HistoryLog>(encoded), log);
}

// One JSON document and whether decoding it must succeed.
struct HistoryDocumentCase {
    const char* name;
    const char* text;
    bool reads;

    // Lets gtest print a failing case by its name instead of its raw fields.
    friend void PrintTo(const HistoryDocumentCase& c, std::ostream* os) { *os << c.name; }
};

class HistoryDocuments : public ::testing::TestWithParam<HistoryDocumentCase> {};

// Only success or failure of decoding is checked, not the decoded content.
TEST_P(HistoryDocuments, ReadOrRefuse) {
    EXPECT_EQ(json::decodeDocument<HistoryLog>(GetParam().text).has_value(), GetParam().reads);
}

// Lower-case IDs are accepted. A missing or null key, an odd-length `restored`, a key that is not
// an ID, a non-string path, the object form of `restored`, a report without `finishedAt` and a
// top-level array are all refused. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    HistoryLogJson, HistoryDocuments,
    ::testing::Values(
        HistoryDocumentCase{"empty", R"({"reports":[],"restored":[]})", true},
        HistoryDocumentCase{"oneRestored",
                            R"({"reports":[],"restored":["0f8fad5b-d9cb-469f-a165-70867728950e","/a"]})",
                            true},
        HistoryDocumentCase{"oneReport",
                            R"({"reports":[{"planID":"0F8FAD5B-D9CB-469F-A165-70867728950E",
                                "startedAt":"2026-12-14T09:30:00Z","finishedAt":"2026-12-14T09:31:00Z",
                                "items":[]}],"restored":[]})",
                            true},
        HistoryDocumentCase{"noRestored", R"({"reports":[]})", false},
        HistoryDocumentCase{"noReports", R"({"restored":[]})", false},
        HistoryDocumentCase{"nullRestored", R"({"reports":[],"restored":null})", false},
        HistoryDocumentCase{"oddRestored",
                            R"({"reports":[],"restored":["0F8FAD5B-D9CB-469F-A165-70867728950E"]})", false},
        HistoryDocumentCase{"restoredKeyNotAnId", R"({"reports":[],"restored":["item-1","/a"]})", false},
        HistoryDocumentCase{"restoredPathNotText",
                            R"({"reports":[],"restored":["0F8FAD5B-D9CB-469F-A165-70867728950E",7]})", false},
        HistoryDocumentCase{"restoredAsObject",
                            R"({"reports":[],"restored":{"0F8FAD5B-D9CB-469F-A165-70867728950E":"/a"}})",
                            false},
        HistoryDocumentCase{"reportWithoutFinishedAt",
                            R"({"reports":[{"planID":"0F8FAD5B-D9CB-469F-A165-70867728950E",
                                "startedAt":"2026-12-14T09:30:00Z","items":[]}],"restored":[]})",
                            false},
        HistoryDocumentCase{"notAnObject", R"([])", false}),
    [](const auto& info) { return std::string(info.param.name); });

// `rfind(prefix, 0) == 0` tests only whether the name starts with the prefix. This lists the files
// the store set aside as unreadable.
std::vector<std::string> asideFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("history.json.unreadable-", 0) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// A missing file reports `missing`; after a save, the loaded log equals the saved one and nothing
// has been set aside.
TEST(HistoryLogStore, SavesAndLoadsHistoryJson) {
    test::TempDir dir;
    JSONFileStore<HistoryLog> store(dir / std::string(HistoryLog::fileName));
    EXPECT_EQ(store.loadResult().status, StoreLoadStatus::missing);
    EXPECT_EQ(store.load().value_or(HistoryLog::empty()), HistoryLog::empty());

    HistoryLog log;
    log.record(finishedAt(kNow), 90, kNow);
    ASSERT_TRUE(log.noteRestored(Uuid::random(), "/home/al/x"));
    ASSERT_TRUE(store.save(log));
    EXPECT_EQ(store.load(), log);
    EXPECT_TRUE(asideFiles(dir.path()).empty());
}

// Saves one good report first, so that the store already holds a file when the refused calls
// happen.
TEST(HistoryLogStore, ARecordThatCannotBeSavedNeverStopsLaterSaves) {
    test::TempDir dir;
    JSONFileStore<HistoryLog> store(dir / std::string(HistoryLog::fileName));
    HistoryLog log;
    ASSERT_TRUE(log.record(finishedAt(kNow - seconds(60)), 90, kNow));
    ASSERT_TRUE(store.save(log));

    // A report that names the item's place in the Trash by bytes that are no text.
    ExecutionReport bad = finishedAt(kNow);
    ItemResult moved;
    moved.item.id = Uuid::random();
    moved.status = ItemStatus::succeeded;
    moved.trashedPath = "/data/Trash-\xff/files/x";
    bad.items = {moved};
    ExecutionReport good = bad;
    good.items[0].trashedPath = "/data/Trash/files/x";
    // Confirms that the only difference from `bad`, the trashed path, is what makes `bad`
    // unencodable.
    ASSERT_TRUE(json::canEncode(good));

    const HistoryLog before = log;
    EXPECT_FALSE(log.record(bad, 90, kNow));
    EXPECT_FALSE(log.noteRestored(moved.item.id, "/home/al/\xfe"));
    // Both refused calls returned false and left the log exactly as it was.
    EXPECT_EQ(log, before);

    // What comes later is saved as ever.
    ASSERT_TRUE(log.record(good, 90, kNow));
    ASSERT_TRUE(log.noteRestored(moved.item.id, "/home/al/x"));
    ASSERT_TRUE(store.save(log));
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    // The earlier report plus `good`, with `good` at the front as the newest.
    EXPECT_EQ(loaded->reports.size(), 2u);
    EXPECT_EQ(loaded->reports.front().items.at(0).trashedPath, "/data/Trash/files/x");
    EXPECT_EQ(loaded->restored.at(moved.item.id), "/home/al/x");
}

// Each damaged input gets its own temporary folder, so that exactly one aside file is expected per
// case.
TEST(HistoryLogStore, UnreadableFileIsKeptAsideNeverOverwritten) {
    // The second document reads as JSON but lacks "restored": it is just as unreadable as garbage.
    for (const std::string& damaged :
         {std::string("{\"reports\": [tru"), std::string(R"({"reports": []})")}) {
        test::TempDir dir;
        const std::string path = dir / "history.json";
        test::writeFile(path, damaged);
        JSONFileStore<HistoryLog> store(path);
        const auto loaded = store.loadResult();
        EXPECT_EQ(loaded.status, StoreLoadStatus::unreadable);
        // An unreadable load yields an empty log to start from, which is what the test then
        // records into.
        HistoryLog log = loaded.value.value_or(HistoryLog::empty());
        EXPECT_EQ(log, HistoryLog::empty());

        log.record(finishedAt(kNow), 90, kNow);
        ASSERT_TRUE(store.save(log));
        const auto aside = asideFiles(dir.path());
        ASSERT_EQ(aside.size(), 1u) << damaged;
        // Saving moves the damaged bytes aside unchanged, and the new history.json then loads as
        // the saved log.
        EXPECT_EQ(test::readFile(aside[0]), damaged);
        EXPECT_EQ(store.load(), log);
    }
}

}  // namespace
}  // namespace tovra

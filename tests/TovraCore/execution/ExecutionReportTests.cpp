/*
 * Tests ExecutionReport: how many results have each status, the totals of bytes moved to the Trash
 * and bytes reported by tools, and the finding ids per status. It also checks the disk delta taken
 * from the before and after DiskMetrics readings. The JSON part checks that absent optionals are
 * left out on write and which edited report documents still read. The result and capacities
 * helpers fix every field a case doesn't vary.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "TovraCore/execution/ExecutionReport.hpp"
#include "TovraCore/model/Json.hpp"
#include "support/JsonTestSupport.hpp"

namespace tovra {
namespace {

using json::Json;
using test::at;

// Every result shares one path target, file identity and finish instant, and gets a fresh random
// item id. Both byte figures are optional.
ItemResult result(ItemStatus status, std::optional<std::int64_t> trashBytes = std::nullopt,
                  std::optional<std::int64_t> toolBytes = std::nullopt) {
    ItemResult r;
    r.item.id = Uuid::random();
    r.item.target = Target::forPath("/home/al/x", FileIdentity{1, 2, FileKind::file});
    r.status = status;
    r.bytesMovedToTrash = trashBytes;
    r.toolReportedBytes = toolBytes;
    r.finishedAt = at("2026-12-14T09:31:00Z");
    return r;
}

// Only the important and available figures vary between calls; the path, name, capacity of 100000,
// instant and source stay fixed.
DiskMetrics capacities(std::optional<std::int64_t> important, std::optional<std::int64_t> available) {
    return DiskMetrics{"/home", "home", 100'000, available, important, at("2026-12-14T09:30:00Z"), "statvfs"};
}

TEST(ExecutionReport, CountsAndTotals) {
    ExecutionReport empty;
    // An empty report counts zero for every status and totals zero bytes.
    for (const auto status : allCases<ItemStatus>()) {
        EXPECT_EQ(empty.count(status), 0u) << storedText(status);
    }
    EXPECT_EQ(empty.totalBytesMovedToTrash(), 0);
    EXPECT_EQ(empty.totalToolReportedBytes(), 0);

    ExecutionReport report;
    // A failed move may still have measured bytes; the totals add every result that carries a value.
    report.items = {result(ItemStatus::succeeded, 400), result(ItemStatus::succeeded, std::nullopt, 30),
                    result(ItemStatus::skipped), result(ItemStatus::failed, 5, 7)};
    EXPECT_EQ(report.count(ItemStatus::succeeded), 2u);
    EXPECT_EQ(report.count(ItemStatus::skipped), 1u);
    EXPECT_EQ(report.count(ItemStatus::failed), 1u);
    EXPECT_EQ(report.count(ItemStatus::cancelled), 0u);
    // 400 + 5 = 405 trashed bytes and 30 + 7 = 37 tool bytes. The skipped result carries neither
    // figure.
    EXPECT_EQ(report.totalBytesMovedToTrash(), 405);
    EXPECT_EQ(report.totalToolReportedBytes(), 37);
    report.items[0].item.findingID = "a";
    report.items[1].item.findingID = "b";
    report.items[2].item.findingID = "a";
    // Ids come back as a set per status. "a" appears under both succeeded and skipped because
    // items 0 and 2 differ in status.
    EXPECT_EQ(report.findingIDs(ItemStatus::succeeded), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(report.findingIDs(ItemStatus::skipped), (std::set<std::string>{"a"}));
    EXPECT_TRUE(report.findingIDs(ItemStatus::notYetKnown).empty());

    report.items.push_back(result(ItemStatus::succeeded, std::numeric_limits<std::int64_t>::max()));
    // 405 plus int64 max saturates at max instead of wrapping.
    EXPECT_EQ(report.totalBytesMovedToTrash(), std::numeric_limits<std::int64_t>::max());
}

struct DeltaCase {
    const char* name;
    std::optional<DiskMetrics> before;
    std::optional<DiskMetrics> after;
    std::optional<std::int64_t> delta;
};

TEST(ExecutionReport, DiskDelta) {
    // The important figure is used when present, otherwise the available one. So 12500 − 10000 =
    // 2500 in the first case, and 150 − 100 = 50 even though the available figure rose by 999. A
    // missing reading, or one with neither figure, gives no delta. 1 − int64 min would overflow,
    // so it saturates to max.
    const std::vector<DeltaCase> cases{
        {"importantBeforeAvailableAfter", capacities(10'000, 9'000), capacities(std::nullopt, 12'500), 2'500},
        {"swapped", capacities(std::nullopt, 12'500), capacities(10'000, 9'000), -2'500},
        {"importantWinsOverAvailable", capacities(100, 1), capacities(150, 1'000), 50},
        {"noAfter", capacities(10, 10), std::nullopt, std::nullopt},
        {"noBefore", std::nullopt, capacities(10, 10), std::nullopt},
        {"beforeWithoutFreeFigure", capacities(std::nullopt, std::nullopt), capacities(10, 10), std::nullopt},
        {"afterWithoutFreeFigure", capacities(10, 10), capacities(std::nullopt, std::nullopt), std::nullopt},
        {"saturates", capacities(std::numeric_limits<std::int64_t>::min(), 0), capacities(1, 0),
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        ExecutionReport report;
        report.diskBefore = c.before;
        report.diskAfter = c.after;
        EXPECT_EQ(report.diskDelta(), c.delta) << c.name;
    }
}

// The results are succeeded, failed and cancelled. The moved result's identity uses uint64 max to
// test the largest unsigned value in JSON. Disk readings carry only available bytes, 1000 before
// and 5096 after.
ExecutionReport fullReport() {
    ExecutionReport report;
    report.planID = *Uuid::parse("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    report.startedAt = at("2026-12-14T09:30:00Z");
    report.finishedAt = at("2026-12-14T09:32:00Z");
    ItemResult moved = result(ItemStatus::succeeded, 4096);
    moved.trashedPath = "/home/al/.local/share/Trash/files/x";
    moved.originalIdentity = FileIdentity{std::numeric_limits<std::uint64_t>::max(), 2, FileKind::file};
    ItemResult failed = result(ItemStatus::failed, std::nullopt, 9);
    failed.reason = LocalizedText{"exec.fail.tool", {"cancelled"}};
    report.items = {moved, failed, result(ItemStatus::cancelled)};
    report.diskBefore = capacities(std::nullopt, 1'000);
    report.diskAfter = capacities(std::nullopt, 5'096);
    return report;
}

TEST(ExecutionReportJson, RoundTripsAndLeavesAbsentFieldsOut) {
    const ExecutionReport report = fullReport();
    const auto text = json::encodeDocument(report);
    ASSERT_TRUE(text);
    EXPECT_EQ(json::decodeDocument<ExecutionReport>(*text), report);

    const Json encoded = json::encode(report);
    // Absent optionals are left out rather than written as null; the succeeded result, for
    // example, has no reason key.
    EXPECT_EQ(encoded["items"][0]["status"], "succeeded");
    EXPECT_EQ(encoded["items"][0].count("reason"), 0u);
    EXPECT_EQ(encoded["items"][2].size(), 3u);  // item, status, finishedAt
    EXPECT_EQ(encoded["items"][1]["reason"]["key"], "exec.fail.tool");

    ExecutionReport bare = report;
    bare.diskBefore.reset();
    bare.diskAfter.reset();
    const Json bareEncoded = json::encode(bare);
    // Without readings, neither disk key is written, and the bare document still decodes to an
    // equal report.
    EXPECT_EQ(bareEncoded.count("diskBefore") + bareEncoded.count("diskAfter"), 0u);
    EXPECT_EQ(json::decode<ExecutionReport>(bareEncoded), bare);
}

// One change to a valid stored report per row: does it still read?
struct ReportDocumentCase {
    const char* name;
    // A plain function pointer is enough because no row's edit captures anything.
    void (*change)(Json&);
    bool reads;

    friend void PrintTo(const ReportDocumentCase& c, std::ostream* os) { *os << c.name; }
};

class ExecutionReportDocuments : public ::testing::TestWithParam<ReportDocumentCase> {};

TEST_P(ExecutionReportDocuments, ReadOrRefuse) {
    Json document = json::encode(fullReport());
    GetParam().change(document);
    // The edited report is read back from dumped text, as a stored file would be.
    EXPECT_EQ(json::decodeDocument<ExecutionReport>(document.dump()).has_value(), GetParam().reads);
}

// Accepted rows: no disk readings, a skipped result without a reason, a result with only its
// required keys, and a notYetKnown result with a two-argument reason. Refused rows: a missing
// planID, startedAt, finishedAt or items, and an unknown or miscased status. Also refused: a
// result without its item, status or finishedAt, a nested item without a target, bytes as text, a
// reason without args, an identity without kind, a disk reading without source, and a timestamp
// with a fractional second.
INSTANTIATE_TEST_SUITE_P(
    ExecutionReportJson, ExecutionReportDocuments,
    ::testing::Values(
        ReportDocumentCase{"noDiskReadings",
                           [](Json& j) {
                               j.erase("diskBefore");
                               j.erase("diskAfter");
                           },
                           true},
        ReportDocumentCase{"skippedWithoutReason",
                           [](Json& j) {
                               j["items"][1]["status"] = "skipped";
                               j["items"][1].erase("reason");
                           },
                           true},
        ReportDocumentCase{"resultWithOnlyRequiredKeys",
                           [](Json& j) {
                               for (const char* key : {"reason", "bytesMovedToTrash", "toolReportedBytes",
                                                       "trashedPath", "originalIdentity"}) {
                                   j["items"][0].erase(key);
                               }
                           },
                           true},
        ReportDocumentCase{"moveNotYetKnownAtItsPlace",
                           [](Json& j) {
                               j["items"][0]["status"] = "notYetKnown";
                               j["items"][0]["reason"] = Json{{"key", "exec.notYetKnown.trashDidNotAnswer"},
                                                              {"args", Json::array({"/a", "/b"})}};
                           },
                           true},
        ReportDocumentCase{"noFinishedAt", [](Json& j) { j.erase("finishedAt"); }, false},
        ReportDocumentCase{"noStartedAt", [](Json& j) { j.erase("startedAt"); }, false},
        ReportDocumentCase{"noPlanID", [](Json& j) { j.erase("planID"); }, false},
        ReportDocumentCase{"noItems", [](Json& j) { j.erase("items"); }, false},
        ReportDocumentCase{"unknownStatus", [](Json& j) { j["items"][0]["status"] = "done"; }, false},
        ReportDocumentCase{"statusInOtherCase", [](Json& j) { j["items"][0]["status"] = "Succeeded"; },
                           false},
        ReportDocumentCase{"resultWithoutItem", [](Json& j) { j["items"][0].erase("item"); }, false},
        ReportDocumentCase{"resultWithoutStatus", [](Json& j) { j["items"][0].erase("status"); }, false},
        ReportDocumentCase{"resultWithoutFinishedAt", [](Json& j) { j["items"][0].erase("finishedAt"); },
                           false},
        ReportDocumentCase{"resultItemWithoutTarget", [](Json& j) { j["items"][0]["item"].erase("target"); },
                           false},
        ReportDocumentCase{"bytesAsText", [](Json& j) { j["items"][0]["bytesMovedToTrash"] = "4096"; },
                           false},
        ReportDocumentCase{"reasonWithoutArgs", [](Json& j) { j["items"][1]["reason"].erase("args"); },
                           false},
        ReportDocumentCase{"identityWithoutKind",
                           [](Json& j) { j["items"][0]["originalIdentity"].erase("kind"); }, false},
        ReportDocumentCase{"diskWithoutSource", [](Json& j) { j["diskAfter"].erase("source"); }, false},
        ReportDocumentCase{"finishedAtWithFraction",
                           [](Json& j) { j["finishedAt"] = "2026-12-14T09:32:00.5Z"; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovra

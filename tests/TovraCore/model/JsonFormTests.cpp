/*
 * Checks how findings, file identities, targets, byte measurements, scan sessions, dates and UUIDs
 * pass to and from JSON through json::encode, json::decode, encodeDocument and decodeDocument.
 * Round trips must return an equal value, absent optionals must leave their key out, and missing
 * required keys or wrong types must be refused. Tree-level decode reports refusal by throwing
 * json::DecodeError, while the document-level calls return an empty optional. The date and UUID
 * helpers are checked for the exact text forms they accept, normalise, clamp or refuse.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/ScanSession.hpp"
#include "support/JsonTestSupport.hpp"

namespace tovra {
namespace {

using json::Json;
using test::at;
using test::keysOf;

// Fills every field except protectionReason, containedIn, uncertainty and manualTrashAllowed, so
// the tests can see how unset values are written. The 64-bit device and logical byte values are
// set to their type's maximum to test exactness.
Finding sampleFinding() {
    Finding f;
    f.id = "node.modules:/home/al/app/node_modules";
    f.adapterID = "node";
    f.ruleID = "node.modules";
    f.ruleVersion = 3;
    f.category = FindingCategory::nodeModules;
    f.title = {"rule.node.modules.title", {"app"}};
    f.technicalName = "node_modules";
    f.owner = "app";
    f.ownerPath = "/home/al/app";
    f.targets = {
        Target::forPath("/home/al/app/node_modules",
                        FileIdentity{std::numeric_limits<std::uint64_t>::max(), 42, FileKind::directory})};
    f.size = ByteMeasurement{std::numeric_limits<std::int64_t>::max(),
                             4096,
                             4096,
                             MeasurementConfidence::measured,
                             at("2026-12-14T09:30:00Z"),
                             {{"measure.note.hardLinks", {"2"}}}};
    f.dataClass = DataClass::regenerable;
    f.protection = ProtectionState::inactiveVerified;
    f.operation = OperationKind::moveToTrash;
    f.consequence = {"rule.node.modules.consequence", {}};
    f.reuse = {"rule.node.modules.reuse", {}};
    f.evidence = {{"evidence.lockfile", {"package-lock.json"}}};
    f.details = {{{"detail.packages", {}}, "12"}};
    f.lastModified = at("2026-01-31T08:05:09Z");
    return f;
}

// The sample leaves protectionReason and containedIn unset, so their keys must be absent rather
// than null.
TEST(JsonForm, FindingRoundTripsAndLeavesAbsentOptionalsOut) {
    const Finding f = sampleFinding();
    const Json encoded = json::encode(f);
    EXPECT_EQ(json::decode<Finding>(encoded), f);
    EXPECT_EQ(keysOf(encoded).count("protectionReason"), 0u);
    EXPECT_EQ(keysOf(encoded).count("containedIn"), 0u);
    // Counts every key written, including the flag and the empty uncertainty list that the sample
    // never set.
    EXPECT_EQ(keysOf(encoded).size(), 21u);
    // The unset flag is still written, as false, and the unset list as an empty array.
    EXPECT_EQ(encoded["manualTrashAllowed"], false);
    EXPECT_EQ(encoded["uncertainty"], Json::array());
    // Enum values are written by their identifier text, not by number.
    EXPECT_EQ(encoded["category"], "nodeModules");
    // 64-bit values stay exact through text.
    const auto text = json::encodeDocument(f);
    ASSERT_TRUE(text);
    const auto back = json::decodeDocument<Finding>(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size.logicalBytes, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(back->targets[0].identity->device, std::numeric_limits<std::uint64_t>::max());
}

// Lists may be missing or null and read as empty; a missing flag reads as false. Every other key
// tried here must be present.
TEST(JsonForm, FindingToleratesMissingListsAndFlagOnly) {
    Json j = json::encode(sampleFinding());
    j.erase("evidence");
    j["uncertainty"] = nullptr;
    j.erase("details");
    j.erase("manualTrashAllowed");
    const Finding f = json::decode<Finding>(j);
    EXPECT_TRUE(f.evidence.empty());
    EXPECT_TRUE(f.uncertainty.empty());
    EXPECT_TRUE(f.details.empty());
    EXPECT_FALSE(f.manualTrashAllowed);

    for (const char* required : {"id", "reuse", "size", "targets", "ruleVersion", "consequence"}) {
        Json missing = json::encode(sampleFinding());
        missing.erase(required);
        // The key name is streamed into the failure message, so a failing iteration shows which
        // key was not enforced.
        EXPECT_THROW((void)json::decode<Finding>(missing), json::DecodeError) << required;
    }
    Json wrongType = json::encode(sampleFinding());
    // A list key that is present but of the wrong type is refused, unlike a missing or null one.
    wrongType["evidence"] = "not a list";
    EXPECT_THROW((void)json::decode<Finding>(wrongType), json::DecodeError);
}

TEST(JsonForm, AnIdentityKeepsItsBirthTimeAndOneWithoutItStaysAsItWas) {
    // Birth time is kept as separate seconds and nanoseconds fields, written as a nested object.
    const FileIdentity withBirth{2049, 77, FileKind::directory, BirthTime{1'765'704'600, 417'263'001}};
    const Json encoded = json::encode(withBirth);
    // The expected object is parsed from text, so this equality does not depend on the order in
    // which the keys were written.
    EXPECT_EQ(encoded["birthTime"], Json::parse(R"({"nanoseconds":417263001,"seconds":1765704600})"));
    EXPECT_EQ(json::decode<FileIdentity>(encoded), withBirth);

    // An identity stored before birth times were kept reads, and is written back the same.
    const Json stored = Json::parse(R"({"device":2049,"inode":77,"kind":"directory"})");
    const auto old = json::decode<FileIdentity>(stored);
    EXPECT_FALSE(old.birthTime.has_value());
    // The key stays out on writing when there is no birth time, so older stored data is written
    // back exactly as it was read.
    EXPECT_EQ(json::encode(old), stored);
}

TEST(JsonForm, AnIdentityKeepsItsGeneration) {
    // The generation, 4'294'967'295, is the largest 32-bit unsigned value; one more is refused in
    // the document cases below.
    const FileIdentity withGeneration{2049, 77, FileKind::directory, std::nullopt, 4'294'967'295};
    const Json encoded = json::encode(withGeneration);
    EXPECT_EQ(encoded,
              Json::parse(R"({"device":2049,"generation":4294967295,"inode":77,"kind":"directory"})"));
    EXPECT_EQ(json::decode<FileIdentity>(encoded), withGeneration);
}

// One document per row: does it read as the record?
struct DocumentCase {
    const char* name;
    const char* text;
    bool reads;

    // Lets gtest print a failing row by its name instead of dumping the struct's bytes.
    friend void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }
};

class TargetDocuments : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(TargetDocuments, ReadOrRefuse) {
    // Only success or refusal is compared here, not the decoded contents.
    EXPECT_EQ(json::decodeDocument<Target>(GetParam().text).has_value(), GetParam().reads) << GetParam().name;
}

// Decoding is strict about kind, types and numeric ranges, but it ignores unknown keys. A null
// identity, birth time or generation reads as absent. Kind matches case-sensitively, so "Path" is
// refused. Inodes must be non-negative integers no larger than 18446744073709551615. A float such
// as 2.0 is refused, even though it is whole. Birth-time seconds may be negative, but nanoseconds
// must lie in 0 to 999999999, and seconds are required. Malformed text, a non-object document and
// invalid UTF-8 are all refused.
INSTANTIATE_TEST_SUITE_P(
    JsonForm, TargetDocuments,
    ::testing::Values(
        DocumentCase{"pathTarget", R"({"kind":"path","path":"/a"})", true},
        DocumentCase{"nullIdentity", R"({"kind":"path","path":"/a","identity":null})", true},
        DocumentCase{"extraKeysIgnored", R"({"kind":"dockerBuildCache","future":1})", true},
        DocumentCase{"noKind", R"({"path":"/a"})", false},
        DocumentCase{"nullKind", R"({"kind":null})", false},
        DocumentCase{"unknownKind", R"({"kind":"Path"})", false},
        DocumentCase{"pathNotText", R"({"kind":"path","path":7})", false},
        DocumentCase{"inodeAsFloat", R"({"kind":"path","identity":{"device":1,"inode":2.0,"kind":"file"}})",
                     false},
        DocumentCase{"inodeNegative", R"({"kind":"path","identity":{"device":1,"inode":-2,"kind":"file"}})",
                     false},
        DocumentCase{"inodeTooLarge",
                     R"({"kind":"path","identity":{"device":1,"inode":18446744073709551616,"kind":"file"}})",
                     false},
        DocumentCase{"largestInode",
                     R"({"kind":"path","identity":{"device":1,"inode":18446744073709551615,"kind":"file"}})",
                     true},
        DocumentCase{"withBirthTime",
                     R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"directory",)"
                     R"("birthTime":{"seconds":-5,"nanoseconds":999999999}}})",
                     true},
        DocumentCase{"nullBirthTime",
                     R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"file","birthTime":null}})",
                     true},
        DocumentCase{"birthTimeNanosecondsTooLarge",
                     R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"file",)"
                     R"("birthTime":{"seconds":5,"nanoseconds":1000000000}}})",
                     false},
        DocumentCase{"birthTimeNanosecondsNegative",
                     R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"file",)"
                     R"("birthTime":{"seconds":5,"nanoseconds":-1}}})",
                     false},
        DocumentCase{"birthTimeWithoutSeconds",
                     R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"file",)"
                     R"("birthTime":{"nanoseconds":1}}})",
                     false},
        DocumentCase{"withGeneration",
                     R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"directory","generation":0}})",
                     true},
        DocumentCase{"nullGeneration",
                     R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"file","generation":null}})",
                     true},
        DocumentCase{
            "generationTooLarge",
            R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"file","generation":4294967296}})",
            false},
        DocumentCase{"generationNegative",
                     R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"file","generation":-1}})",
                     false},
        DocumentCase{"generationAsText",
                     R"({"kind":"path","identity":{"device":1,"inode":2,"kind":"file","generation":"7"}})",
                     false},
        DocumentCase{"truncated", R"({"kind":"path","pa)", false},
        DocumentCase{"notAnObject", R"(["path"])", false},
        DocumentCase{"invalidUtf8", "{\"kind\":\"path\",\"path\":\"/a\xff\"}", false}),
    [](const auto& info) { return info.param.name; });

// A measurement with only confidence and time set writes just those two keys plus notes, which is
// written even when empty.
TEST(JsonForm, MeasurementKeysAndRefusals) {
    ByteMeasurement m;
    m.confidence = MeasurementConfidence::unavailable;
    m.measuredAt = at("2026-12-14T09:30:00Z");
    EXPECT_EQ(keysOf(json::encode(m)), (std::set<std::string>{"confidence", "measuredAt", "notes"}));
    EXPECT_TRUE(json::decodeDocument<ByteMeasurement>(
        R"({"logicalBytes":10,"confidence":"partial","measuredAt":"2026-12-14T09:30:00Z","notes":[]})"));
    // Without notes the document is refused, even though notes may be an empty list.
    EXPECT_FALSE(json::decodeDocument<ByteMeasurement>(
        R"({"confidence":"partial","measuredAt":"2026-12-14T09:30:00Z"})"));  // notes required
    // 9223372036854775808 is one past the int64 maximum, so logicalBytes cannot hold it.
    EXPECT_FALSE(json::decodeDocument<ByteMeasurement>(
        R"({"logicalBytes":9223372036854775808,"confidence":"partial","measuredAt":"2026-12-14T09:30:00Z","notes":[]})"));
    EXPECT_FALSE(json::decodeDocument<ByteMeasurement>(
        R"({"logicalBytes":"10","confidence":"partial","measuredAt":"2026-12-14T09:30:00Z","notes":[]})"));
}

// Allocated bytes win when set, logical bytes come next, and 0 is given when neither is set.
TEST(JsonForm, MeasurementHelpers) {
    ByteMeasurement m;
    EXPECT_EQ(m.allocatedOrLogicalBytes(), 0);
    m.logicalBytes = 7;
    EXPECT_EQ(m.allocatedOrLogicalBytes(), 7);
    m.allocatedBytes = 8;
    EXPECT_EQ(m.allocatedOrLogicalBytes(), 8);

    const auto withNote = ByteMeasurement::unavailable("measure.note.x", {"a"});
    EXPECT_EQ(withNote.confidence, MeasurementConfidence::unavailable);
    EXPECT_EQ(withNote.notes, (std::vector<LocalizedText>{{"measure.note.x", {"a"}}}));
    // With no note key, the arguments are dropped and no note is recorded.
    EXPECT_TRUE(ByteMeasurement::unavailable(std::nullopt, {"ignored"}).notes.empty());
}

TEST(JsonForm, SessionNewAndStrictness) {
    // The id is parsed from lower-case text here, but the encoded form below is upper case.
    const auto id = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ScanSession session = ScanSession::begin(id, at("2026-12-14T09:30:00Z"), {"/home/al/Documents"}, 4);
    const Json encoded = json::encode(session);
    EXPECT_EQ(encoded["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    // A session just begun has no finishedAt or disk, so those keys are left out.
    EXPECT_EQ(keysOf(encoded), (std::set<std::string>{"id", "startedAt", "roots", "findings", "issues",
                                                      "cancelled", "ruleSetVersion"}));
    EXPECT_EQ(encoded["cancelled"], false);
    // A fresh session is neither cancelled nor carrying issues.
    EXPECT_FALSE(session.cancelledOrHasIssues());

    session.findings.push_back(sampleFinding());
    session.issues.push_back(
        ScanIssue{"files", ScanIssueKind::permissionDenied, std::nullopt, {"issue.x", {}}});
    session.disk = DiskMetrics{"/", "Home", 1000, 400, std::nullopt, at("2026-12-14T09:30:00Z"), "statvfs"};
    session.finishedAt = at("2026-12-14T09:31:00Z");
    // Adding one issue makes this true, while cancelled stays false.
    EXPECT_TRUE(session.cancelledOrHasIssues());
    EXPECT_EQ(json::decode<ScanSession>(json::encode(session)), session);
    // An issue whose path is nullopt leaves the path key out.
    EXPECT_EQ(keysOf(json::encode(session.issues[0])).count("path"), 0u);

    for (const char* required : {"cancelled", "ruleSetVersion", "id", "roots"}) {
        Json broken = json::encode(session);
        broken.erase(required);
        EXPECT_THROW((void)json::decode<ScanSession>(broken), json::DecodeError) << required;
    }
    Json noSource = json::encode(session);
    // Source is required within disk metrics.
    noSource["disk"].erase("source");
    EXPECT_THROW((void)json::decode<ScanSession>(noSource), json::DecodeError);
    Json badId = json::encode(session);
    // One hex digit short of the 36-character canonical form, so the id is refused.
    badId["id"] = "0F8FAD5B-D9CB-469F-A165-70867728950";
    EXPECT_THROW((void)json::decode<ScanSession>(badId), json::DecodeError);
    Json noFlag = json::encode(session);
    noFlag["findings"][0].erase("manualTrashAllowed");
    // The missing-flag tolerance also holds for a finding nested inside a session.
    EXPECT_NO_THROW((void)json::decode<ScanSession>(noFlag));
    Json badFinding = json::encode(session);
    badFinding["findings"][0].erase("reuse");
    EXPECT_THROW((void)json::decode<ScanSession>(badFinding), json::DecodeError);
}

// Parsing accepts only whole-second times with a Z or numeric offset and converts them to UTC. For
// example, 10:05:09+02:00 becomes 08:05:09Z, and 00:30:00-01:00 becomes 01:30:00Z. A February 29
// in a non-leap year, fractional seconds, a missing zone, a space in place of T, month 13 and hour
// 24 are refused. Years outside the clock's range clamp to its nearest end.
TEST(JsonForm, DatesAreUtcWholeSeconds) {
    struct Row {
        const char* text;
        const char* normalised;  // nullptr: refused
    };
    const Row rows[] = {
        {"2026-01-31T08:05:09Z", "2026-01-31T08:05:09Z"},
        {"2026-01-31T10:05:09+02:00", "2026-01-31T08:05:09Z"},
        {"2026-01-01T00:30:00-01:00", "2026-01-01T01:30:00Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
        {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59Z"},
        {"2023-02-29T00:00:00Z", nullptr},
        {"2026-01-31T08:05:09.5Z", nullptr},
        {"2026-01-31T08:05:09", nullptr},
        {"2026-01-31 08:05:09Z", nullptr},
        {"2026-13-01T00:00:00Z", nullptr},
        {"2026-01-01T24:00:00Z", nullptr},
        // Beyond what the clock holds: the nearest end of its range.
        {"9999-01-01T00:00:00Z", "2262-04-11T23:47:16Z"},
        {"0001-01-01T00:00:00Z", "1677-09-21T00:12:44Z"},
        {"", nullptr},
    };
    for (const auto& row : rows) {
        const auto parsed = parseIso8601(row.text);
        if (row.normalised == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << row.text;
        } else {
            ASSERT_TRUE(parsed.has_value()) << row.text;
            // Comparing formatted text also checks that formatting gives back the same normalised
            // form.
            EXPECT_EQ(formatIso8601(*parsed), row.normalised);
        }
    }
    // 999 ms past the second is dropped when formatted, not rounded up to the next second.
    const Date fractional = at("2026-01-31T08:05:09Z") + std::chrono::milliseconds(999);
    EXPECT_EQ(formatIso8601(fractional), "2026-01-31T08:05:09Z");
    // The compact stamp keeps the same truncated second with the dash and colon separators
    // removed.
    EXPECT_EQ(compactUtcStamp(fractional), "20260131T080509Z");
}

// Seconds outside what the clock can hold clamp to its ends. The limit of 9'223'372'036 seconds
// equals the int64 maximum divided by 10^9. So 9'223'372'037, 9'999'999'999 and the int64 maximum
// all format as the upper end, and the mirrored negative values format as the lower end.
TEST(JsonForm, DatesFromSecondsStayInTheClocksRange) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::pair<std::int64_t, const char*> rows[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1'700'000'000, "2023-11-14T22:13:20Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {9'223'372'036, "2262-04-11T23:47:16Z"},
        {9'223'372'037, "2262-04-11T23:47:16Z"},
        {9'999'999'999, "2262-04-11T23:47:16Z"},
        {kMax, "2262-04-11T23:47:16Z"},
        {-9'223'372'036, "1677-09-21T00:12:44Z"},
        {-9'223'372'037, "1677-09-21T00:12:44Z"},
        {kMin, "1677-09-21T00:12:44Z"},
    };
    for (const auto& [seconds, expected] : rows) {
        EXPECT_EQ(formatIso8601(dateFromSeconds(seconds)), expected) << seconds;
    }
    // The span between the two ends is more than the clock's own duration holds.
    const double span = secondsBetween(dateFromSeconds(kMin), dateFromSeconds(kMax));
    // The span comes back as a double equal to twice the clamped limit, and it is negated when the
    // arguments are swapped.
    EXPECT_DOUBLE_EQ(span, 2.0 * 9'223'372'036);
    EXPECT_DOUBLE_EQ(secondsBetween(dateFromSeconds(kMax), dateFromSeconds(kMin)), -span);
}

TEST(JsonForm, UuidsAreUpperCaseCanonical) {
    // Two random UUIDs should differ; a collision is treated as failure.
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.text().size(), 36u);
    // Index 14 is the version digit of the canonical text, 4 for a random UUID.
    EXPECT_EQ(a.text()[14], '4');
    EXPECT_EQ(Uuid::parse(a.text()), a);
    // The rejects are: empty text, one digit short, a letter in place of a hyphen, a non-hex last
    // digit, and the otherwise valid text wrapped in braces.
    for (const char* bad :
         {"", "0F8FAD5B-D9CB-469F-A165-70867728950", "0F8FAD5BXD9CB-469F-A165-70867728950E",
          "0F8FAD5B-D9CB-469F-A165-70867728950G", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"}) {
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace tovra

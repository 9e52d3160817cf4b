/*
 * Tests CleanupPlan and PlanItem. It checks the plan's expiry window, byte estimates split by
 * operation kind with sums that saturate, equality of rejections, and the JSON form of items and
 * plans. The JSON checks cover exact key sets, absent optionals being left out, and which altered
 * documents still decode. The helpers build either a minimal item with a random id or a fully
 * populated item and plan with fixed UUIDs and a fixed instant, so encoded values can be compared
 * as literals.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

#include "TovraCore/execution/CleanupPlan.hpp"
#include "TovraCore/model/Json.hpp"
#include "support/JsonTestSupport.hpp"

namespace tovra {
namespace {

using json::Json;
using test::at;
using test::keysOf;

// Only id, operation and estimate are set; every other field keeps its default.
PlanItem item(OperationKind operation, std::optional<std::int64_t> estimate) {
    PlanItem i;
    i.id = Uuid::random();
    i.operation = operation;
    i.estimatedBytes = estimate;
    return i;
}

// Every optional field is set here. The estimate is int64 max so the JSON round trip has to carry
// the largest signed value.
PlanItem fullItem() {
    PlanItem i;
    i.id = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    i.findingID = "node.modules:/home/al/app/node_modules";
    i.ruleID = "node.modules";
    i.ruleVersion = 3;
    i.category = FindingCategory::nodeModules;
    i.title = {"rule.node.modules.title", {"app"}};
    i.technicalName = "node_modules";
    i.ownerPath = "/home/al/app";
    i.target = Target::forPath("/home/al/app/node_modules", FileIdentity{2049, 77, FileKind::directory});
    i.operation = OperationKind::moveToTrash;
    i.expectedClass = DataClass::regenerable;
    i.estimatedBytes = std::numeric_limits<std::int64_t>::max();
    i.manualOverride = true;
    return i;
}

// The second item is a Docker build-cache prune with no estimate and a build-cache target, so the
// plan holds both a path target and a non-path target.
CleanupPlan fullPlan() {
    CleanupPlan plan;
    plan.id = *Uuid::parse("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    plan.scanID = *Uuid::parse("16FD2706-8BAF-433B-82EB-8C7FADA847DA");
    plan.ruleSetVersion = 12;
    plan.createdAt = at("2026-12-14T09:30:00Z");
    plan.expiresAt = plan.createdAt + CleanupPlan::lifetime;
    plan.items = {fullItem(), item(OperationKind::dockerBuildCachePrune, std::nullopt)};
    plan.items[1].target = Target::forDockerBuildCache();
    plan.previewIsExact = false;
    plan.selectedRoots = {"/home/al/Documents"};
    return plan;
}

// With a lifetime of five minutes, 09:30 expires at 09:35. The plan is usable on [createdAt,
// expiresAt): still valid 1 ms before expiresAt, expired exactly at it.
TEST(CleanupPlan, UsableStrictlyBeforeItsExpiryInstant) {
    CleanupPlan plan;
    plan.createdAt = at("2026-12-14T09:30:00Z");
    plan.expiresAt = plan.createdAt + CleanupPlan::lifetime;
    EXPECT_EQ(plan.expiresAt, at("2026-12-14T09:35:00Z"));
    EXPECT_FALSE(plan.isExpired(plan.createdAt));
    EXPECT_FALSE(plan.isExpired(plan.expiresAt - std::chrono::milliseconds(1)));
    EXPECT_TRUE(plan.isExpired(plan.expiresAt));
    EXPECT_TRUE(plan.isExpired(plan.expiresAt + std::chrono::seconds(1)));
}

// Expected trash bytes, tool bytes, and whether any item is irreversible, for one list of items.
struct EstimateCase {
    const char* name;
    std::vector<PlanItem> items;
    std::int64_t trashBytes;
    std::int64_t toolBytes;
    bool irreversible;
};

TEST(CleanupPlan, EstimatesAndIrreversibility) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // In trashAndImage, the trash items give 100 + (none counted as 0) = 100 and the image removal
    // gives 50 tool bytes, which makes the plan irreversible. A prune with no estimate is still
    // irreversible. analyzeOnly bytes count as tool bytes without being irreversible. kMax + 1
    // stays at kMax.
    const std::vector<EstimateCase> cases{
        {"empty", {}, 0, 0, false},
        {"trashAndImage",
         {item(OperationKind::moveToTrash, 100), item(OperationKind::moveToTrash, std::nullopt),
          item(OperationKind::dockerImageRemove, 50)},
         100,
         50,
         true},
        {"pruneWithoutEstimate", {item(OperationKind::dockerBuildCachePrune, std::nullopt)}, 0, 0, true},
        {"analysisCountsAsToolBytes",
         {item(OperationKind::analyzeOnly, 70), item(OperationKind::moveToTrash, 5)},
         5,
         70,
         false},
        {"saturates",
         {item(OperationKind::moveToTrash, kMax), item(OperationKind::moveToTrash, 1)},
         kMax,
         0,
         false},
    };
    for (const auto& c : cases) {
        CleanupPlan plan;
        plan.items = c.items;
        EXPECT_EQ(plan.estimatedTrashBytes(), c.trashBytes) << c.name;
        EXPECT_EQ(plan.estimatedToolBytes(), c.toolBytes) << c.name;
        EXPECT_EQ(plan.hasIrreversibleToolActions(), c.irreversible) << c.name;
    }
}

// The arguments of the localized reason take part in equality, not only its key.
TEST(CleanupPlan, RejectionsDifferByTheirArguments) {
    const PlanRejection a{"f1", {"plan.rejected.ruleChanged", {}}};
    const PlanRejection b{"f1", {"plan.rejected.ruleChanged", {"x"}}};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (PlanRejection{"f1", {"plan.rejected.ruleChanged", {}}}));
}

TEST(PlanItemJson, RoundTripsWithExactKeys) {
    const PlanItem full = fullItem();
    const Json encoded = json::encode(full);
    // Exactly these thirteen keys are written, no more and no fewer. Enums are written as their
    // case names and the UUID in upper case.
    EXPECT_EQ(keysOf(encoded),
              (std::set<std::string>{"id", "findingID", "ruleID", "ruleVersion", "category", "title",
                                     "technicalName", "ownerPath", "target", "operation", "expectedClass",
                                     "estimatedBytes", "manualOverride"}));
    EXPECT_EQ(encoded["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(encoded["operation"], "moveToTrash");
    EXPECT_EQ(encoded["expectedClass"], "regenerable");
    const auto text = json::encodeDocument(full);
    ASSERT_TRUE(text);
    EXPECT_EQ(json::decodeDocument<PlanItem>(*text), full);

    // An absent ownerPath or estimatedBytes leaves its key out. manualOverride is written even
    // when false, and decoding straight from the Json value gives the same item back.
    PlanItem sparse = full;
    sparse.ownerPath.reset();
    sparse.estimatedBytes.reset();
    sparse.manualOverride = false;
    const Json sparseEncoded = json::encode(sparse);
    EXPECT_EQ(sparseEncoded.count("ownerPath"), 0u);
    EXPECT_EQ(sparseEncoded.count("estimatedBytes"), 0u);
    EXPECT_EQ(sparseEncoded["manualOverride"], false);
    EXPECT_EQ(json::decode<PlanItem>(sparseEncoded), sparse);
}

// One change to a valid stored item per row: does it still read, and as what?
struct ItemDocumentCase {
    const char* name;
    std::function<void(Json&)> change;
    bool reads;
    std::function<bool(const PlanItem&)> check = [](const PlanItem&) { return true; };

    // Gives gtest the row's name when it prints a failing parameter.
    friend void PrintTo(const ItemDocumentCase& c, std::ostream* os) { *os << c.name; }
};

class PlanItemDocuments : public ::testing::TestWithParam<ItemDocumentCase> {};

TEST_P(PlanItemDocuments, ReadOrRefuse) {
    Json document = json::encode(fullItem());
    GetParam().change(document);
    // The edited document is dumped to text and parsed again, so this goes through the same path
    // as reading a stored file. An empty optional means it was refused.
    const auto decoded = json::decodeDocument<PlanItem>(document.dump());
    ASSERT_EQ(decoded.has_value(), GetParam().reads);
    if (decoded) {
        EXPECT_TRUE(GetParam().check(*decoded));
    }
}

// A row that removes one key and expects the document to be refused.
ItemDocumentCase missingKey(const char* key) {
    return {key, [key](Json& j) { j.erase(key); }, false};
}

// Accepted rows: a missing manualOverride (read as false), a missing or null ownerPath and
// estimate, and a lower-case UUID that parses to the same id. Refused rows: unknown or miscased
// enum text, wrong JSON types, a 35-digit id, a target without its kind, and each required key
// removed. Each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    PlanItemJson, PlanItemDocuments,
    ::testing::Values(
        ItemDocumentCase{"noManualOverride", [](Json& j) { j.erase("manualOverride"); }, true,
                         [](const PlanItem& i) { return !i.manualOverride; }},
        ItemDocumentCase{"noOwnerNoEstimate",
                         [](Json& j) {
                             j.erase("ownerPath");
                             j.erase("estimatedBytes");
                         },
                         true, [](const PlanItem& i) { return !i.ownerPath && !i.estimatedBytes; }},
        ItemDocumentCase{"nullEstimate", [](Json& j) { j["estimatedBytes"] = nullptr; }, true,
                         [](const PlanItem& i) { return !i.estimatedBytes; }},
        ItemDocumentCase{"lowerCaseId", [](Json& j) { j["id"] = "0f8fad5b-d9cb-469f-a165-70867728950e"; },
                         true, [](const PlanItem& i) { return i.id == fullItem().id; }},
        ItemDocumentCase{"unknownOperation", [](Json& j) { j["operation"] = "delete"; }, false},
        ItemDocumentCase{"unknownClass", [](Json& j) { j["expectedClass"] = "Regenerable"; }, false},
        ItemDocumentCase{"unknownCategory", [](Json& j) { j["category"] = "cache"; }, false},
        ItemDocumentCase{"versionAsText", [](Json& j) { j["ruleVersion"] = "3"; }, false},
        ItemDocumentCase{"estimateAsFloat", [](Json& j) { j["estimatedBytes"] = 1.5; }, false},
        ItemDocumentCase{"overrideAsNumber", [](Json& j) { j["manualOverride"] = 1; }, false},
        ItemDocumentCase{"shortId", [](Json& j) { j["id"] = "0F8FAD5B-D9CB-469F-A165-70867728950"; }, false},
        ItemDocumentCase{"badTarget", [](Json& j) { j["target"].erase("kind"); }, false}, missingKey("id"),
        missingKey("findingID"), missingKey("ruleID"), missingKey("ruleVersion"), missingKey("category"),
        missingKey("title"), missingKey("technicalName"), missingKey("target"), missingKey("operation"),
        missingKey("expectedClass")),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CleanupPlanJson, WritesAndRequiresAllEightKeys) {
    const CleanupPlan plan = fullPlan();
    const Json encoded = json::encode(plan);
    const std::set<std::string> keys{"id",    "scanID",         "ruleSetVersion", "createdAt",
                                     "items", "previewIsExact", "selectedRoots",  "expiresAt"};
    // All eight plan keys are written. Both instants come out as whole-second UTC text, 09:30 and
    // five minutes later.
    EXPECT_EQ(keysOf(encoded), keys);
    EXPECT_EQ(encoded["createdAt"], "2026-12-14T09:30:00Z");
    EXPECT_EQ(encoded["expiresAt"], "2026-12-14T09:35:00Z");
    EXPECT_EQ(json::decode<CleanupPlan>(encoded), plan);

    // json::decode throws DecodeError where decodeDocument would return nullopt. Each of the eight
    // keys is required on its own.
    for (const auto& key : keys) {
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW((void)json::decode<CleanupPlan>(missing), json::DecodeError) << key;
    }
    Json badItem = encoded;
    // One bad operation inside a nested item is enough to make the whole plan fail to decode.
    badItem["items"][1]["operation"] = "prune";
    EXPECT_THROW((void)json::decode<CleanupPlan>(badItem), json::DecodeError);
}

}  // namespace
}  // namespace tovra

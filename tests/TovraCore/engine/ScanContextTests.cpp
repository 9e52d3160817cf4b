/*
 * Exercises ScanContext::pathFinding, which turns a PathCandidate (rule id, path and optional
 * overrides or measurement) into a Finding, a ScanIssue, or both. SetUp writes files under a
 * temporary home and builds a RuleBook of six rules that differ in operation, data class,
 * manual-trash flag and process guards. Each context() call returns a fresh ScanContext whose
 * process table lists only the executables the test names, so guard outcomes follow the arguments.
 * The table-driven tests loop over rows and tag every expectation with the row name. A last test
 * checks how AdapterOutput::append splits outcomes into findings and issues.
 */
#include <sys/stat.h>
#include <utime.h>
#include <gtest/gtest.h>

#include "TovraCore/engine/ScanContext.hpp"
#include "TovraCore/engine/ScannerAdapter.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

// Only the id, the operation and the data class vary. Version 7, adapter "ruleAdapter" and the key
// prefixes "t.", "c." and "r." are the values BuildsTheFindingFromRuleAndMeasurement compares
// against, so a change here must change those expectations too.
CleanupRule makeRule(std::string id, OperationKind operation, DataClass dataClass) {
    CleanupRule rule;
    rule.id = std::move(id);
    rule.version = 7;
    rule.adapterID = "ruleAdapter";
    rule.category = FindingCategory::appCache;
    rule.dataClass = dataClass;
    rule.operation = operation;
    // With the root "~/cache", any leaf name and a depth of at most 1, the tests expect
    // home/cache/item to be accepted, while home/cache/item/nested (two levels down) and
    // home/elsewhere/item are refused.
    rule.trustedRoots = {"~/cache"};
    rule.allowedLeafNames = {"*"};
    rule.maxDepthBelowRoot = 1;
    rule.titleKey = "t." + rule.id;
    rule.consequenceKey = "c." + rule.id;
    rule.reuseKey = "r." + rule.id;
    return rule;
}

class PathFindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 10000-byte and 5000-byte files give the 15000 logical bytes expected for cache/item.
        // The second file also creates cache/item/nested, which is too deep for every rule here.
        test::writeFileOfSize(home / "cache/item/data.bin", 10000);
        test::writeFileOfSize(home / "cache/item/nested/more.bin", 5000);
        // Creates a folder outside the trusted root, used to show the policy turning a trash rule
        // into analysis.
        test::writeFile(home / "elsewhere/item/x", "x");

        CleanupRule trash = makeRule("t.trash", OperationKind::moveToTrash, DataClass::regenerable);
        CleanupRule user = makeRule("t.user", OperationKind::moveToTrash, DataClass::userData);
        CleanupRule manual = makeRule("t.manual", OperationKind::analyzeOnly, DataClass::userData);
        // This rule is analyzeOnly but allows manual trash. The tests expect manualTrashAllowed
        // only when the policy accepts the path.
        manual.allowManualTrash = true;
        CleanupRule analysis =
            makeRule("t.analysis", OperationKind::analyzeOnly, DataClass::redownloadRequired);
        CleanupRule guarded = makeRule("t.guarded", OperationKind::moveToTrash, DataClass::regenerable);
        // Running "tool" makes usage uncertain and running "editor" marks the path in use, which
        // is what the UsageVerdictsAndOverrides rows rely on.
        guarded.guards = {{ProcessGuard::Match::executableName, "tool", ProcessGuard::Scope::global,
                           ProcessGuard::Effect::uncertain, std::nullopt},
                          {ProcessGuard::Match::executableName, "editor", ProcessGuard::Scope::global,
                           ProcessGuard::Effect::inUse, std::nullopt}};
        CleanupRule unknownClass = makeRule("t.unknown", OperationKind::moveToTrash, DataClass::unknown);
        // The asserted empty rejected list makes a rule the book refuses fail in setup instead of
        // surfacing later as a missing-rule issue.
        rules = RuleBook(3, {trash, user, manual, analysis, guarded, unknownClass});
        ASSERT_TRUE(rules.rejected.empty());
    }

    // Each named executable becomes a process with pid 100 at /usr/bin/<name>; that path's file
    // name is what the executableName guards match.
    [[nodiscard]] ScanContext context(std::vector<std::string> runningExecutables = {}) const {
        ProcessTable table;
        for (const auto& name : runningExecutables) {
            table.processes.push_back({100, "/usr/bin/" + name, std::nullopt, std::nullopt, std::nullopt});
        }
        return test::makeScanContext(home.path(), {.processes = table, .rules = rules});
    }

    test::TempDir home;
    RuleBook rules;
};

// An unknown rule id yields no finding. It yields only an issue from "rules" of kind other,
// carrying the candidate path and issue.ruleMissing with the id as its argument.
TEST_F(PathFindingTest, MissingRuleGivesOnlyAnIssue) {
    const auto outcome = context().pathFinding({.ruleID = "nope", .path = home / "cache/item"});
    EXPECT_FALSE(outcome.finding);
    ASSERT_TRUE(outcome.issue);
    EXPECT_EQ(*outcome.issue, (ScanIssue{"rules", ScanIssueKind::other, home / "cache/item",
                                         LocalizedText{"issue.ruleMissing", {"nope"}}}));
}

TEST_F(PathFindingTest, BuildsTheFindingFromRuleAndMeasurement) {
    const ScanContext ctx = context();
    const auto outcome = ctx.pathFinding({.ruleID = "t.trash",
                                          .path = home / "cache/item",
                                          .owner = "App",
                                          .ownerPath = home / "cache",
                                          .titleArgs = {"App"},
                                          .evidence = {{"evidence.x", {}}},
                                          .details = {{{"detail.y", {}}, "value"}}});
    ASSERT_TRUE(outcome.finding);
    EXPECT_FALSE(outcome.issue);
    const Finding& f = *outcome.finding;
    // The finding id is the rule id and the path joined by a colon.
    EXPECT_EQ(f.id, "t.trash:" + home / "cache/item");
    EXPECT_EQ(f.adapterID, "ruleAdapter");
    EXPECT_EQ(f.ruleVersion, 7);
    EXPECT_EQ(f.category, FindingCategory::appCache);
    EXPECT_EQ(f.title, (LocalizedText{"t.t.trash", {"App"}}));
    // The technical name is the last component of the candidate path.
    EXPECT_EQ(f.technicalName, "item");
    EXPECT_EQ(f.owner, "App");
    ASSERT_EQ(f.targets.size(), 1u);
    EXPECT_EQ(f.targets[0].identity, FS::identity(home / "cache/item"));
    // The logical size sums the whole tree: 10000 + 5000 = 15000.
    EXPECT_EQ(f.size.logicalBytes, 15000);
    // For this regenerable moveToTrash rule, the reclaimable estimate is expected to equal the
    // allocated bytes.
    EXPECT_EQ(f.size.estimatedReclaimableBytes, f.size.allocatedBytes);
    EXPECT_EQ(f.size.confidence, MeasurementConfidence::measured);
    // The measurement time is the context's own now, not a fresh clock reading, so it compares
    // exactly.
    EXPECT_EQ(f.size.measuredAt, ctx.now);
    EXPECT_EQ(f.dataClass, DataClass::regenerable);
    // With no guards matching and no processes running, the path is expected to be verified
    // inactive, with no reason attached.
    EXPECT_EQ(f.protection, ProtectionState::inactiveVerified);
    EXPECT_FALSE(f.protectionReason);
    EXPECT_EQ(f.operation, OperationKind::moveToTrash);
    EXPECT_EQ(f.consequence, (LocalizedText{"c.t.trash", {}}));
    EXPECT_EQ(f.reuse, (LocalizedText{"r.t.trash", {}}));
    EXPECT_EQ(f.evidence.size(), 1u);
    EXPECT_TRUE(f.uncertainty.empty());
    EXPECT_EQ(f.details.size(), 1u);
    EXPECT_TRUE(f.lastModified);
    EXPECT_FALSE(f.containedIn);
    EXPECT_FALSE(f.manualTrashAllowed);
}

// Worked cases: a regenerable rule with a userData override becomes userData, but a userData rule
// with a regenerable override stays userData.
TEST_F(PathFindingTest, DataClassOverrideOnlyRaises) {
    const ScanContext ctx = context();
    EXPECT_EQ(
        ctx.pathFinding(
               {.ruleID = "t.trash", .path = home / "cache/item", .dataClassOverride = DataClass::userData})
            .finding->dataClass,
        DataClass::userData);
    EXPECT_EQ(
        ctx.pathFinding(
               {.ruleID = "t.user", .path = home / "cache/item", .dataClassOverride = DataClass::regenerable})
            .finding->dataClass,
        DataClass::userData);
}

TEST_F(PathFindingTest, UsageVerdictsAndOverrides) {
    struct Row {
        const char* name;
        std::vector<std::string> running;
        std::optional<UsageVerdict> override_;
        bool rootUnreadable;
        ProtectionState expected;
        std::optional<std::string> reasonKey;
    };
    const UsageVerdict inUse{ProtectionState::inUse, LocalizedText{"override.inUse", {}}};
    const UsageVerdict uncertain{ProtectionState::usageUncertain, LocalizedText{"override.uncertain", {}}};
    // "tool" makes the checker uncertain, and a stronger inUse override wins with its own reason.
    // With "editor" in use, a weaker override is ignored and the reason stays usage.inUse. An
    // equal override keeps the checker's reason. With nothing running, the override alone sets the
    // state and the reason. An unreadable root gives permissionDenied over any verdict.
    const Row rows[] = {
        {"checkerUncertain",
         {"tool"},
         std::nullopt,
         false,
         ProtectionState::usageUncertain,
         "usage.uncertain"},
        {"overrideStronger", {"tool"}, inUse, false, ProtectionState::inUse, "override.inUse"},
        {"overrideWeaker", {"editor"}, uncertain, false, ProtectionState::inUse, "usage.inUse"},
        {"overrideEqualKeepsChecker",
         {"tool"},
         uncertain,
         false,
         ProtectionState::usageUncertain,
         "usage.uncertain"},
        {"overrideAlone", {}, uncertain, false, ProtectionState::usageUncertain, "override.uncertain"},
        {"unreadableWins",
         {"editor"},
         inUse,
         true,
         ProtectionState::permissionDenied,
         "protection.permissionDenied"},
    };
    for (const auto& row : rows) {
        PathCandidate candidate{
            .ruleID = "t.guarded", .path = home / "cache/item", .usageOverride = row.override_};
        // A supplied measurement replaces the real one, so the root reads as unreadable even
        // though the folder exists.
        if (row.rootUnreadable) {
            MeasureResult unreadable;
            unreadable.rootUnreadable = true;
            candidate.measurement = unreadable;
        }
        // A new context per row makes the process table match that row's running list.
        const auto f = *context(row.running).pathFinding(candidate).finding;
        EXPECT_EQ(f.protection, row.expected) << row.name;
        EXPECT_EQ(f.protectionReason ? std::optional(f.protectionReason->key) : std::nullopt, row.reasonKey)
            << row.name;
        if (row.rootUnreadable) {
            EXPECT_FALSE(f.size.allocatedBytes) << row.name;
            EXPECT_EQ(f.size.confidence, MeasurementConfidence::unavailable) << row.name;
        }
    }
}

TEST_F(PathFindingTest, OperationsEstimatesAndManualTrash) {
    struct Row {
        const char* name;
        const char* rule;
        std::string path;
        OperationKind operation;
        bool hasEstimate;
        bool manualTrash;
        std::optional<std::string> lastUncertainty;
    };
    // Worked cases: refusedTrash and tooDeep drop to analyzeOnly and append
    // policy.denied.outsideTrustedRoot after the adapter's doubt. The unknown class keeps
    // moveToTrash but loses its estimate. The analysis and manual rules have no estimate. Manual
    // trash is allowed only inside the trusted root.
    const Row rows[] = {
        {"allowedTrash", "t.trash", home / "cache/item", OperationKind::moveToTrash, true, false,
         std::nullopt},
        {"refusedTrash", "t.trash", home / "elsewhere/item", OperationKind::analyzeOnly, true, false,
         "policy.denied.outsideTrustedRoot"},
        {"tooDeep", "t.trash", home / "cache/item/nested", OperationKind::analyzeOnly, true, false,
         "policy.denied.outsideTrustedRoot"},
        {"unknownClassHasNoEstimate", "t.unknown", home / "cache/item", OperationKind::moveToTrash, false,
         false, std::nullopt},
        {"analysisOnly", "t.analysis", home / "cache/item", OperationKind::analyzeOnly, false, false,
         std::nullopt},
        {"manualAllowed", "t.manual", home / "cache/item", OperationKind::analyzeOnly, false, true,
         std::nullopt},
        {"manualRefusedByPolicy", "t.manual", home / "elsewhere/item", OperationKind::analyzeOnly, false,
         false, std::nullopt},
    };
    // One shared context suffices here because no row depends on running processes.
    const ScanContext ctx = context();
    for (const auto& row : rows) {
        const auto f =
            *ctx.pathFinding({.ruleID = row.rule, .path = row.path, .uncertainty = {{"adapter.doubt", {}}}})
                 .finding;
        EXPECT_EQ(f.operation, row.operation) << row.name;
        EXPECT_EQ(f.size.estimatedReclaimableBytes.has_value(), row.hasEstimate) << row.name;
        EXPECT_EQ(f.manualTrashAllowed, row.manualTrash) << row.name;
        EXPECT_EQ(f.uncertainty.front().key, "adapter.doubt") << row.name;
        if (row.lastUncertainty) {
            ASSERT_EQ(f.uncertainty.size(), 2u) << row.name;
            EXPECT_EQ(f.uncertainty.back().key, *row.lastUncertainty) << row.name;
        } else {
            EXPECT_EQ(f.uncertainty.size(), 1u) << row.name;
        }
    }
}

// cache/empty holds no files, so lastModified falls back to the folder's own modification time,
// set with utime to 1'600'000'000 seconds.
TEST_F(PathFindingTest, ModificationTimeFallsBackToThePathItself) {
    test::makeDirs(home / "cache/empty");
    const utimbuf times{1'600'000'000, 1'600'000'000};
    ASSERT_EQ(::utime((home / "cache/empty").c_str(), &times), 0);
    const auto f = *context().pathFinding({.ruleID = "t.trash", .path = home / "cache/empty"}).finding;
    EXPECT_EQ(f.lastModified, Date{std::chrono::seconds{1'600'000'000}});

    // A path that does not exist still yields a finding, but with no modification time, no target
    // identity and unavailable size confidence.
    const auto missing =
        *context().pathFinding({.ruleID = "t.trash", .path = home / "cache/missing"}).finding;
    EXPECT_FALSE(missing.lastModified);
    EXPECT_FALSE(missing.targets[0].identity);
    EXPECT_EQ(missing.size.confidence, MeasurementConfidence::unavailable);
}

// Each append adds the outcome's finding and issue when present, and an empty outcome adds
// nothing. The four calls therefore give findings a, b in call order and two issues.
TEST(AdapterOutput, AppendKeepsOrder) {
    AdapterOutput output;
    Finding a;
    a.id = "a";
    Finding b;
    b.id = "b";
    const ScanIssue issue{"x", ScanIssueKind::other, std::nullopt, {"k", {}}};
    output.append({a, std::nullopt});
    output.append({std::nullopt, issue});
    output.append({});
    output.append({b, issue});
    ASSERT_EQ(output.findings.size(), 2u);
    EXPECT_EQ(output.findings[0].id, "a");
    EXPECT_EQ(output.findings[1].id, "b");
    EXPECT_EQ(output.issues.size(), 2u);
}

}  // namespace
}  // namespace tovra

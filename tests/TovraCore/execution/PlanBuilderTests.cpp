/*
 * Checks how PlanBuilder::build turns a scan session, a set of selected finding ids, a rule book
 * and a set of unlocked ids into a cleanup plan plus rejections. The helpers build findings from
 * the test rule book so that their rule version, operation and class match the rule. summary()
 * flattens a result into one comparable line per item or rejection. The table-driven test runs
 * each case against a fresh copy of the rule book, which the case may edit first. The remaining
 * tests check plan metadata, preview exactness and what each item copies from its finding.
 */
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/execution/PlanBuilder.hpp"
#include "TovraCore/model/StoredEnum.hpp"
#include "support/ExecutorFixture.hpp"

namespace tovra {
namespace {

namespace rule_id = test::rule_id;

// A fixed instant, so that createdAt and expiresAt can be compared exactly, and so that the
// session start placed ten minutes earlier stays before it.
const Date kPlanNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::hours{9};
// Has the shape of an image digest: the sha256 prefix followed by 64 hex characters.
const std::string kPlanImage = "sha256:" + std::string(64, 'a');

Target pathTarget(const std::string& path) {
    // Every path target shares one identity. The tests compare targets only through protectionKey,
    // which shows up as "path:<path>".
    return Target::forPath(path, FileIdentity{2049, 77, FileKind::directory});
}

/// A cleanable finding of `ruleID` (which fixes its operation and class) with the given targets,
/// 800 bytes allocated and 600 reclaimable.
Finding finding(const std::string& id, const char* ruleID, std::vector<Target> targets) {
    // Copies the rule, so the finding matches it as the rule book stands before any case edits it.
    // at() throws if the test rule book lacks ruleID.
    const CleanupRule rule = test::testRuleBook().rules.at(ruleID);
    Finding f;
    f.id = id;
    f.adapterID = "test";
    f.ruleID = ruleID;
    f.ruleVersion = rule.version;
    f.category = rule.category;
    f.title = {rule.titleKey, {id}};
    f.technicalName = "tech-" + id;
    f.ownerPath = "/home/al/work/" + id;
    f.targets = std::move(targets);
    f.size.allocatedBytes = 800;
    // Ordinary items carry this 600 as their estimate. Manual items carry the 800 allocated bytes
    // instead, as the expected lines show.
    f.size.estimatedReclaimableBytes = 600;
    f.dataClass = rule.dataClass;
    // The cleanable baseline. Cases switch this to inUse or usageUncertain to get a notActionable
    // rejection.
    f.protection = ProtectionState::inactiveVerified;
    f.operation = rule.operation;
    return f;
}

Finding workFinding(const std::string& id, const char* ruleID = rule_id::cache) {
    return finding(id, ruleID, {pathTarget("/home/al/work/" + id)});
}

/// A finding the user may unlock: analysis-only under a rule that allows trashing by hand.
Finding unlockable(const std::string& id, std::vector<Target> targets) {
    Finding f = finding(id, rule_id::manual, std::move(targets));
    // Without this flag an unlocked finding is still rejected, as the
    // unlockedWithoutTheFindingsConsent case shows.
    f.manualTrashAllowed = true;
    return f;
}

ScanSession sessionOf(std::vector<Finding> findings) {
    // The last argument, 7, is what the plan reports as ruleSetVersion. The single root becomes
    // the plan's selectedRoots.
    ScanSession session =
        ScanSession::begin(Uuid::random(), kPlanNow - std::chrono::minutes(10), {"/home/al/work"}, 7);
    session.findings = std::move(findings);
    return session;
}

/// One line per item ("item <finding> <target key> <operation> <estimate> <manual|ordinary>") and
/// per rejection ("reject <finding> <key>"), items first, each in the order made.
std::vector<std::string> summary(const PlanBuilder::Result& result) {
    std::vector<std::string> lines;
    for (const auto& item : result.plan.items) {
        lines.push_back("item " + item.findingID + " " + item.target.protectionKey() + " " +
                        std::string(storedText(item.operation)) + " " +
                        (item.estimatedBytes ? std::to_string(*item.estimatedBytes) : "-") + " " +
                        (item.manualOverride ? "manual" : "ordinary"));
    }
    for (const auto& rejection : result.rejections) {
        lines.push_back("reject " + rejection.findingID + " " + rejection.reason.key);
        // None of the rejection reasons produced here carry arguments, so the key alone identifies
        // each one.
        EXPECT_TRUE(rejection.reason.args.empty());
    }
    return lines;
}

struct BuildCase {
    const char* name;
    std::vector<Finding> findings;
    // Finding ids the user selected. Ids absent from the session are ignored.
    std::set<std::string> selected;
    // Finding ids the user unlocked for trashing by hand.
    std::set<std::string> overrides;
    // Edits the per-case copy of the rule book before building.
    std::function<void(RuleBook&)> changeRules;
    // The summary() lines, items before rejections. An empty list means the selection produced
    // nothing at all.
    std::vector<std::string> expected;
};

// Several cases yield neither an item nor a rejection. Examples are a child whose selected parent
// is planned or rejected, and an unlocked finding with no path target. The emptyRuleBook case
// shows that a protection problem wins over a missing rule: b is notActionable while a is
// ruleChanged. Raising the rule's version or changing its operation rejects an ordinary finding.
// For an unlocked finding, moveToTrash under the changed rule still passes.
TEST(PlanBuilder, EverySelectedFindingEndsAsItemsARejectionOrNothing) {
    const auto noChange = [](RuleBook&) {};
    const auto withContainer = [](Finding f, std::string parent) {
        f.containedIn = std::move(parent);
        return f;
    };
    const auto withProtection = [](Finding f, ProtectionState state) {
        f.protection = state;
        return f;
    };
    Finding unknownClass = workFinding("u");
    unknownClass.dataClass = DataClass::unknown;
    Finding noManualFlag = unlockable("m", {pathTarget("/home/al/work/m")});
    noManualFlag.manualTrashAllowed = false;

    const std::vector<BuildCase> cases{
        {"emptySelection", {workFinding("a")}, {}, {}, noChange, {}},
        {"unknownIdIgnored", {workFinding("a")}, {"nope"}, {}, noChange, {}},
        {"sessionOrderNotSelectionOrder",
         {workFinding("b"), workFinding("a")},
         {"a", "b"},
         {},
         noChange,
         {"item b path:/home/al/work/b moveToTrash 600 ordinary",
          "item a path:/home/al/work/a moveToTrash 600 ordinary"}},
        {"everyTargetCarriesTheWholeEstimate",
         {finding("two", rule_id::cache, {pathTarget("/x/1"), pathTarget("/x/2")})},
         {"two"},
         {},
         noChange,
         {"item two path:/x/1 moveToTrash 600 ordinary", "item two path:/x/2 moveToTrash 600 ordinary"}},
        {"childOfASelectedParent",
         {workFinding("p"), withContainer(workFinding("c"), "p")},
         {"p", "c"},
         {},
         noChange,
         {"item p path:/home/al/work/p moveToTrash 600 ordinary"}},
        {"childOfARejectedParent",
         {withProtection(workFinding("p"), ProtectionState::inUse), withContainer(workFinding("c"), "p")},
         {"p", "c"},
         {},
         noChange,
         {"reject p plan.rejected.notActionable"}},
        {"childWhoseParentIsNoLongerInTheSession",
         {withContainer(workFinding("c"), "p")},
         {"p", "c"},
         {},
         noChange,
         {"item c path:/home/al/work/c moveToTrash 600 ordinary"}},
        {"childOfAnUnselectedParent",
         {workFinding("p"), withContainer(workFinding("c"), "p")},
         {"c"},
         {},
         noChange,
         {"item c path:/home/al/work/c moveToTrash 600 ordinary"}},
        {"cleanableAndUnlockedStaysOrdinary",
         {workFinding("a")},
         {"a"},
         {"a"},
         noChange,
         {"item a path:/home/al/work/a moveToTrash 600 ordinary"}},
        {"blockedByUse",
         {withProtection(workFinding("a"), ProtectionState::inUse)},
         {"a"},
         {},
         noChange,
         {"reject a plan.rejected.notActionable"}},
        {"unknownClass", {unknownClass}, {"u"}, {}, noChange, {"reject u plan.rejected.notActionable"}},
        {"analysisOnlyNotUnlocked",
         {unlockable("m", {pathTarget("/m")})},
         {"m"},
         {},
         noChange,
         {"reject m plan.rejected.notActionable"}},
        {"unlockedIsTrashedByHandAtItsAllocatedSize",
         {unlockable("m", {pathTarget("/m")})},
         {"m"},
         {"m"},
         noChange,
         {"item m path:/m moveToTrash 800 manual"}},
        {"unlockedWithoutTheFindingsConsent",
         {noManualFlag},
         {"m"},
         {"m"},
         noChange,
         {"reject m plan.rejected.notActionable"}},
        {"unlockedButInUse",
         {withProtection(unlockable("m", {pathTarget("/m")}), ProtectionState::inUse)},
         {"m"},
         {"m"},
         noChange,
         {"reject m plan.rejected.notActionable"}},
        {"unlockedWhoseRuleSaysNothing",
         {unlockable("m", {pathTarget("/m")})},
         {"m"},
         {"m"},
         [](RuleBook& book) { book.rules.at(rule_id::manual).allowManualTrash.reset(); },
         {"reject m plan.rejected.notActionable"}},
        {"unlockedWhoseRuleChanged",
         {unlockable("m", {pathTarget("/m")})},
         {"m"},
         {"m"},
         [](RuleBook& book) { book.rules.at(rule_id::manual).version = 2; },
         {"reject m plan.rejected.notActionable"}},
        {"unlockedWhoseRuleNowNamesAnotherOperation",
         {unlockable("m", {pathTarget("/m")})},
         {"m"},
         {"m"},
         [](RuleBook& book) { book.rules.at(rule_id::manual).operation = OperationKind::moveToTrash; },
         {"item m path:/m moveToTrash 800 manual"}},
        {"unlockedOnlyForItsPaths",
         {unlockable("m", {Target::forDockerImage(kPlanImage), pathTarget("/m")})},
         {"m"},
         {"m"},
         noChange,
         {"item m path:/m moveToTrash 800 manual"}},
        {"unlockedWithoutPaths",
         {unlockable("m", {Target::forDockerImage(kPlanImage)})},
         {"m"},
         {"m"},
         noChange,
         {}},
        {"unlockedChildOfASelectedParent",
         {workFinding("p"), withContainer(unlockable("m", {pathTarget("/m")}), "p")},
         {"p", "m"},
         {"m"},
         noChange,
         {"item p path:/home/al/work/p moveToTrash 600 ordinary"}},
        {"ruleVersionRaised",
         {workFinding("a")},
         {"a"},
         {},
         [](RuleBook& book) { book.rules.at(rule_id::cache).version = 2; },
         {"reject a plan.rejected.ruleChanged"}},
        {"ruleNowNamesAnotherOperation",
         {workFinding("a")},
         {"a"},
         {},
         [](RuleBook& book) { book.rules.at(rule_id::cache).operation = OperationKind::analyzeOnly; },
         {"reject a plan.rejected.ruleChanged"}},
        {"ruleClassIsTheExecutorsConcern",
         {workFinding("a")},
         {"a"},
         {},
         [](RuleBook& book) { book.rules.at(rule_id::cache).dataClass = DataClass::userData; },
         {"item a path:/home/al/work/a moveToTrash 600 ordinary"}},
        {"emptyRuleBook",
         {workFinding("a"), withProtection(workFinding("b"), ProtectionState::usageUncertain),
          unlockable("m", {pathTarget("/m")})},
         {"a", "b", "m"},
         {"m"},
         [](RuleBook& book) { book = RuleBook(); },
         {"reject a plan.rejected.ruleChanged", "reject b plan.rejected.notActionable",
          "reject m plan.rejected.notActionable"}},
        {"dockerActions",
         {finding("i", rule_id::image, {Target::forDockerImage(kPlanImage)}),
          finding("bc", rule_id::buildCache, {Target::forDockerBuildCache()})},
         {"i", "bc"},
         {},
         noChange,
         {"item i docker-image:" + kPlanImage + " dockerImageRemove 600 ordinary",
          "item bc docker-build-cache dockerBuildCachePrune 600 ordinary"}},
    };
    // Each case starts from a fresh rule book copy, so one case's edits never leak into the next.
    for (const auto& c : cases) {
        RuleBook rules = test::testRuleBook();
        c.changeRules(rules);
        const auto result =
            PlanBuilder::build(sessionOf(c.findings), c.selected, rules, c.overrides, kPlanNow);
        // Streaming the name labels a failure with the case that produced it.
        EXPECT_EQ(summary(result), c.expected) << c.name;
    }
}

TEST(PlanBuilder, PlanCarriesTheSessionTheRuleBookAndItsLifetime) {
    const ScanSession session = sessionOf({workFinding("a")});
    const RuleBook rules = test::testRuleBook();
    // An empty selection still yields a complete plan with its metadata filled in.
    const auto empty = PlanBuilder::build(session, {}, rules, {}, kPlanNow);
    EXPECT_TRUE(empty.plan.items.empty());
    EXPECT_TRUE(empty.rejections.empty());
    EXPECT_TRUE(empty.plan.previewIsExact);
    EXPECT_EQ(empty.plan.scanID, session.id);
    EXPECT_EQ(empty.plan.ruleSetVersion, 7);
    EXPECT_EQ(empty.plan.createdAt, kPlanNow);
    // The plan stays valid for 300 seconds after kPlanNow.
    EXPECT_EQ(empty.plan.expiresAt, kPlanNow + std::chrono::seconds(300));
    EXPECT_EQ(empty.plan.selectedRoots, session.roots);

    const auto again = PlanBuilder::build(session, {}, rules, {}, kPlanNow);
    // Identical inputs still give a new plan id on each build.
    EXPECT_NE(again.plan.id, empty.plan.id);
}

TEST(PlanBuilder, PreviewIsExactUnlessTheBuildCacheIsPruned) {
    const ScanSession session =
        sessionOf({workFinding("a"), finding("i", rule_id::image, {Target::forDockerImage(kPlanImage)}),
                   finding("bc", rule_id::buildCache, {Target::forDockerBuildCache()})});
    const RuleBook rules = test::testRuleBook();
    // An image removal alongside a path item keeps the preview exact.
    EXPECT_TRUE(PlanBuilder::build(session, {"a", "i"}, rules, {}, kPlanNow).plan.previewIsExact);
    // Selecting the build cache prune alone makes the preview inexact.
    EXPECT_FALSE(PlanBuilder::build(session, {"a", "bc"}, rules, {}, kPlanNow).plan.previewIsExact);
}

TEST(PlanBuilder, ItemsCopyTheFindingAndTheRuleVersion) {
    Finding f = finding("a", rule_id::cache, {pathTarget("/x/1"), pathTarget("/x/2")});
    f.dataClass = DataClass::redownloadRequired;  // stricter than the rule's: the finding's class is expected
    // With no reclaimable estimate, items carry no estimate either. summary() would print "-" for
    // them.
    f.size.estimatedReclaimableBytes.reset();
    const auto result = PlanBuilder::build(sessionOf({f}), {"a"}, test::testRuleBook(), {}, kPlanNow);
    // One finding with two targets gives two items, in target order.
    ASSERT_EQ(result.plan.items.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const PlanItem& item = result.plan.items[i];
        EXPECT_EQ(item.findingID, "a");
        EXPECT_EQ(item.ruleID, rule_id::cache);
        EXPECT_EQ(item.ruleVersion, 1);
        EXPECT_EQ(item.category, f.category);
        EXPECT_EQ(item.title, f.title);
        EXPECT_EQ(item.technicalName, f.technicalName);
        EXPECT_EQ(item.ownerPath, f.ownerPath);
        EXPECT_EQ(item.target, f.targets[i]);
        EXPECT_EQ(item.operation, OperationKind::moveToTrash);
        EXPECT_EQ(item.expectedClass, DataClass::redownloadRequired);
        EXPECT_FALSE(item.estimatedBytes.has_value());
        EXPECT_FALSE(item.manualOverride);
    }
    // Items from the same finding still get distinct ids.
    EXPECT_NE(result.plan.items[0].id, result.plan.items[1].id);
}

}  // namespace
}  // namespace tovra

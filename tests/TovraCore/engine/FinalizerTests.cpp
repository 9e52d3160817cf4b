/*
 * Checks how findings are finalized and ranked: merging findings that share an id, applying user
 * protection entries, nesting findings under an outermost container, grouping and ordering for
 * recommendation, the conditions for a recommendation, reason lists, and byte totals that count
 * nested findings once. Each case starts from the `finding` helper, which builds a regenerable,
 * inactive-verified, move-to-trash finding, and changes only the fields the case is about.
 */
#include <gtest/gtest.h>

#include "TovraCore/engine/Finalizer.hpp"
#include "TovraCore/engine/Ranking.hpp"

namespace tovra {
namespace {

Finding finding(const std::string& id, std::optional<std::string> path = std::nullopt) {
    Finding f;
    f.id = id;
    // The rule id is the id up to its first colon, so "r:/a" gives "r"; an id without a colon,
    // such as "z-strong", keeps the whole id because `find` returns npos and `substr` then takes
    // everything.
    f.ruleID = id.substr(0, id.find(':'));
    // Without a path the finding has no targets, which the ranking cases and the docker image case
    // rely on.
    if (path) {
        f.targets.push_back(Target::forPath(*path, std::nullopt));
    }
    f.dataClass = DataClass::regenerable;
    f.protection = ProtectionState::inactiveVerified;
    f.operation = OperationKind::moveToTrash;
    return f;
}

// Returns the first finding with the id and throws when none matches, so a finding lost by the
// code under test fails the test instead of yielding a bad reference.
const Finding& byId(const std::vector<Finding>& findings, const std::string& id) {
    for (const auto& f : findings) {
        if (f.id == id) {
            return f;
        }
    }
    throw std::runtime_error("no finding " + id);
}

// Each row merges two findings with one id. Protection goes to the stronger state together with
// its reason: permissionDenied beats inUse, userProtected beats permissionDenied, and a tie keeps
// the first. The operation becomes analyzeOnly once the two differ. For the class, userData wins
// over regenerable and unknown wins over regenerable.
TEST(Finalizer, MergesEqualIds) {
    struct Row {
        const char* name;
        ProtectionState firstState, secondState, expectedState;
        const char* expectedReason;
        OperationKind firstOp, secondOp, expectedOp;
        DataClass firstClass, secondClass, expectedClass;
    };
    using P = ProtectionState;
    using O = OperationKind;
    using D = DataClass;
    const Row rows[] = {
        {"strongerLaterWins", P::inUse, P::permissionDenied, P::permissionDenied, "second", O::moveToTrash,
         O::moveToTrash, O::moveToTrash, D::regenerable, D::userData, D::userData},
        {"tieKeepsFirst", P::inUse, P::inUse, P::inUse, "first", O::moveToTrash, O::analyzeOnly,
         O::analyzeOnly, D::unknown, D::regenerable, D::unknown},
        {"weakerLaterLoses", P::userProtected, P::permissionDenied, P::userProtected, "first",
         O::dockerImageRemove, O::moveToTrash, O::analyzeOnly, D::redownloadRequired, D::redownloadRequired,
         D::redownloadRequired},
    };
    for (const auto& row : rows) {
        Finding first = finding("r:/a", "/a");
        first.protection = row.firstState;
        first.protectionReason = LocalizedText{"first", {}};
        first.operation = row.firstOp;
        first.dataClass = row.firstClass;
        // Sizes 10 and 99 and paths /a and /b differ so the checks below can tell which finding
        // each untouched field came from.
        first.size.allocatedBytes = 10;
        Finding second = finding("r:/a", "/b");
        second.protection = row.secondState;
        second.protectionReason = LocalizedText{"second", {}};
        second.operation = row.secondOp;
        second.dataClass = row.secondClass;
        second.size.allocatedBytes = 99;
        // Set only on the second finding; the merged result expects false, so this flag is not
        // taken from the later finding.
        second.manualTrashAllowed = true;

        const auto out = Finalizer::finalize({first, second}, {});
        ASSERT_EQ(out.size(), 1u) << row.name;
        EXPECT_EQ(out[0].protection, row.expectedState) << row.name;
        EXPECT_EQ(out[0].protectionReason->key, row.expectedReason) << row.name;
        EXPECT_EQ(out[0].operation, row.expectedOp) << row.name;
        EXPECT_EQ(out[0].dataClass, row.expectedClass) << row.name;
        // Everything else is the first finding's.
        EXPECT_EQ(out[0].size.allocatedBytes, 10) << row.name;
        EXPECT_EQ(out[0].primaryPath(), "/a") << row.name;
        EXPECT_FALSE(out[0].manualTrashAllowed) << row.name;
    }
    EXPECT_TRUE(Finalizer::finalize({}, {}).empty());
}

// A user entry replaces any state, permissionDenied included, and sets the reason key
// "protection.user"; the project entry "/p/app" covers the path "/p/app/cache" below it.
TEST(Finalizer, UserProtectionOverridesEveryState) {
    Finding denied = finding("r:/p/app/cache", "/p/app/cache");
    denied.protection = ProtectionState::permissionDenied;
    denied.manualTrashAllowed = true;
    const auto out = Finalizer::finalize(
        {denied, finding("r:/q", "/q")},
        {{ProtectedEntry::Kind::category, "largeFile", {}}, {ProtectedEntry::Kind::project, "/p/app", {}}});
    // Both are covered: the first by the project entry, the second by the category (every test finding is a
    // largeFile).
    for (const auto& f : out) {
        EXPECT_EQ(f.protection, ProtectionState::userProtected) << f.id;
        EXPECT_EQ(f.protectionReason, (LocalizedText{"protection.user", {}})) << f.id;
    }
    // Protection changes only state and reason: the manual trash flag and the move-to-trash
    // operation stay as they were.
    EXPECT_TRUE(byId(out, "r:/p/app/cache").manualTrashAllowed);
    EXPECT_EQ(byId(out, "r:/p/app/cache").operation, OperationKind::moveToTrash);
}

// Each finding should point at the outermost finding of the same rule whose path is a
// whole-component ancestor of its own, so /a/b/c lands in r:/a, not r:/a/b; the finding at "/" is
// not taken as a container, since r:/a stays top level.
TEST(Finalizer, NestsInTheOutermostContainer) {
    Finding preset = finding("r:/a/b/d", "/a/b/d");
    // A containedIn that is already set is left unchanged, even though r:/a lies above this path.
    preset.containedIn = "elsewhere";
    // A docker image target has no path, so it neither contains nor is contained.
    Finding image = finding("docker.image:x");
    image.targets = {Target::forDockerImage("x")};
    const auto out =
        Finalizer::nest({finding("r:/a/b/c", "/a/b/c"), finding("r:/a/b", "/a/b"), finding("r:/a", "/a"),
                         finding("r:/ab", "/ab"), finding("s:/a", "/a"), finding("r:/", "/"), preset, image});
    EXPECT_EQ(byId(out, "r:/a/b/c").containedIn, "r:/a");
    EXPECT_EQ(byId(out, "r:/a/b").containedIn, "r:/a");
    EXPECT_FALSE(byId(out, "r:/a").containedIn);  // same path under another rule is no container
    EXPECT_FALSE(byId(out, "s:/a").containedIn);
    EXPECT_FALSE(byId(out, "r:/ab").containedIn);  // a sibling with a longer name
    EXPECT_FALSE(byId(out, "r:/").containedIn);
    EXPECT_EQ(byId(out, "r:/a/b/d").containedIn, "elsewhere");
    EXPECT_FALSE(byId(out, "docker.image:x").containedIn);
}

// userProtected wins even for a regenerable finding; analyzeOnly and an unknown class both give
// analysisOnly; redownloadRequired gives reinstall. Of the raw values, 3 maps to protected_, while
// 5 and -1 map to nothing.
TEST(Ranking, GroupsAndOrder) {
    Finding protectedRegenerable = finding("a");
    protectedRegenerable.protection = ProtectionState::userProtected;
    EXPECT_EQ(Ranking::group(protectedRegenerable), RecommendationGroup::protected_);
    Finding analysis = finding("b");
    analysis.operation = OperationKind::analyzeOnly;
    analysis.dataClass = DataClass::userData;
    EXPECT_EQ(Ranking::group(analysis), RecommendationGroup::analysisOnly);
    Finding unknownClass = finding("c");
    unknownClass.dataClass = DataClass::unknown;
    EXPECT_EQ(Ranking::group(unknownClass), RecommendationGroup::analysisOnly);
    Finding reinstall = finding("d");
    reinstall.dataClass = DataClass::redownloadRequired;
    EXPECT_EQ(Ranking::group(reinstall), RecommendationGroup::reinstall);
    EXPECT_EQ(recommendationGroupFromRawValue(3), RecommendationGroup::protected_);
    EXPECT_FALSE(recommendationGroupFromRawValue(5));
    EXPECT_FALSE(recommendationGroupFromRawValue(-1));

    // Each pair: the first must sort before the second, decided by one key.
    Finding strong = finding("z-strong");
    // Two evidence items against one outweigh both the smaller size and the later id of this
    // finding.
    strong.evidence = {{"e1", {}}, {"e2", {}}};
    strong.uncertainty = {{"u", {}}};
    strong.size.allocatedBytes = 1;
    Finding weak = finding("a-weak");
    weak.evidence = {{"e1", {}}};
    weak.uncertainty = {{"u", {}}};
    weak.size.allocatedBytes = 1000;

    // When an estimate is present it is the size compared: 10 here against 20 for the next
    // finding, so the allocated-only finding sorts first even though 50 is larger.
    Finding estimated = finding("a-est");
    estimated.size.estimatedReclaimableBytes = 10;
    estimated.size.allocatedBytes = 50;
    Finding allocated = finding("b-alloc");
    allocated.size.allocatedBytes = 20;

    Finding dated = finding("z-dated");
    dated.lastModified = Date{};
    Finding undated = finding("a-undated");

    Finding inactiveProject = finding("z-free");
    inactiveProject.ownerPath = "/p/other";
    Finding activeProject = finding("a-active");
    activeProject.ownerPath = "/p/app";
    // Owners in this set sort after owners outside it; with an empty set this key drops out and
    // the ids decide, "a-active" before "z-free".
    const ActiveProjects active{"/p/app"};

    EXPECT_TRUE(Ranking::areInIncreasingOrder(strong, weak, {}));
    EXPECT_TRUE(Ranking::areInIncreasingOrder(allocated, estimated, {}));
    EXPECT_TRUE(Ranking::areInIncreasingOrder(dated, undated, {}));
    EXPECT_TRUE(Ranking::areInIncreasingOrder(inactiveProject, activeProject, active));
    EXPECT_TRUE(
        Ranking::areInIncreasingOrder(activeProject, inactiveProject, {}));  // ids decide without the set
    // The group decides before the other keys: reinstall sorts ahead of protected.
    EXPECT_TRUE(Ranking::areInIncreasingOrder(reinstall, protectedRegenerable, {}));
    // Equal findings are not less than each other, as a strict ordering for sorting requires.
    EXPECT_FALSE(Ranking::areInIncreasingOrder(finding("same"), finding("same"), {}));

    // Expected order: the two default-group findings first, more evidence leading, then reinstall,
    // protected and analysisOnly.
    const auto order = Ranking::sorted({analysis, protectedRegenerable, weak, strong, reinstall}, {});
    std::vector<std::string> ids;
    for (const auto& f : order) {
        ids.push_back(f.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"z-strong", "a-weak", "d", "a", "b"}));
}

// The base finding meets every condition. Each copy below breaks exactly one: a rule version other
// than the book's 3, any uncertainty, a partial measurement, a redownload class, an inUse state,
// or a rule id absent from the book.
TEST(Ranking, RecommendationNeedsEveryCondition) {
    CleanupRule rule;
    rule.id = "r";
    rule.version = 3;
    rule.recommendable = true;
    rule.dataClass = DataClass::regenerable;
    const RuleBook book(1, {rule});
    // Guards against a refused rule, which would make every check below false for the wrong
    // reason.
    ASSERT_TRUE(book.rejected.empty());
    Finding base = finding("r:/a", "/a");
    base.ruleVersion = 3;
    base.size.confidence = MeasurementConfidence::measured;
    base.ownerPath = "/p/app";
    ASSERT_TRUE(Ranking::isRecommended(base, book, {}));

    Finding newerRule = base;
    newerRule.ruleVersion = 2;
    Finding doubtful = base;
    doubtful.uncertainty = {{"u", {}}};
    Finding partial = base;
    partial.size.confidence = MeasurementConfidence::partial;
    Finding reinstall = base;
    reinstall.dataClass = DataClass::redownloadRequired;
    Finding inUse = base;
    inUse.protection = ProtectionState::inUse;
    Finding otherRule = base;
    otherRule.ruleID = "missing";
    for (const Finding* f : {&newerRule, &doubtful, &partial, &reinstall, &inUse, &otherRule}) {
        EXPECT_FALSE(Ranking::isRecommended(*f, book, {}));
    }
    // An owner path in the active project set also withholds the recommendation.
    EXPECT_FALSE(Ranking::isRecommended(base, book, {"/p/app"}));
    // The rule's flag is read from the book, so a book rebuilt with recommendable false refuses
    // the same finding.
    rule.recommendable = false;
    EXPECT_FALSE(Ranking::isRecommended(base, RuleBook(1, {rule}), {}));
}

// Reasons come in a fixed order: class, protection, each evidence text, then last-modified and
// active-project only when they apply. In both cases shown, ageIsWeak comes last.
TEST(Ranking, ReasonsInOrder) {
    Finding f = finding("r:/a", "/a");
    f.evidence = {{"evidence.lockfile", {"package-lock.json"}}};
    auto keys = [](const std::vector<LocalizedText>& texts) {
        std::vector<std::string> out;
        for (const auto& t : texts) {
            out.push_back(t.key);
        }
        return out;
    };
    EXPECT_EQ(keys(Ranking::reasons(f, {})),
              (std::vector<std::string>{"reason.class.regenerable", "reason.protection.inactiveVerified",
                                        "evidence.lockfile", "reason.ageIsWeak"}));
    // A parsed date adds the lastModified reason; its single argument is the formatted date,
    // checked here by its year.
    f.lastModified = *parseIso8601("2024-03-05T12:00:00Z");
    f.ownerPath = "/p/app";
    const auto full = Ranking::reasons(f, {"/p/app"});
    EXPECT_EQ(keys(full),
              (std::vector<std::string>{"reason.class.regenerable", "reason.protection.inactiveVerified",
                                        "evidence.lockfile", "reason.lastModified", "reason.activeProject",
                                        "reason.ageIsWeak"}));
    EXPECT_EQ(full[3].args.size(), 1u);
    EXPECT_NE(full[3].args[0].find("2024"), std::string::npos);
}

// A finding whose containedIn names another finding in the list adds nothing, since its bytes are
// inside the container's. A container id missing from the list still counts the finding, so 40 + 7
// = 47.
TEST(Ranking, TotalBytesCountsContainersOnce) {
    Finding outer = finding("r:/a", "/a");
    outer.size.allocatedBytes = 100;
    Finding inner = finding("r:/a/b", "/a/b");
    inner.size.allocatedBytes = 40;
    inner.containedIn = "r:/a";
    Finding orphan = finding("r:/a/c", "/a/c");
    orphan.size.allocatedBytes = 7;
    orphan.containedIn = "r:/missing";
    const auto allocatedOf = [](const Finding& f) { return f.size.allocatedBytes; };
    EXPECT_EQ(totalBytes({outer, inner}, allocatedOf), 100);
    EXPECT_EQ(totalBytes({inner}, allocatedOf), 40);
    EXPECT_EQ(totalBytes({inner, orphan}, allocatedOf), 47);
    EXPECT_EQ(totalBytes(std::vector<Finding>{}, allocatedOf), 0);
    // The same over findings given by reference.
    EXPECT_EQ(totalBytes(std::vector<const Finding*>{&outer, &inner}, allocatedOf), 100);
    EXPECT_EQ(totalBytes(std::vector<const Finding*>{&inner, &orphan}, allocatedOf), 47);
    EXPECT_EQ(totalBytes(std::vector<const Finding*>{}, allocatedOf), 0);
    // Two top-level findings at the int64 maximum must total the maximum, so the sum saturates
    // instead of wrapping.
    Finding huge = outer;
    huge.size.allocatedBytes = std::numeric_limits<std::int64_t>::max();
    Finding huge2 = huge;
    huge2.id = "other";
    EXPECT_EQ(totalBytes({huge, huge2}, allocatedOf), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace tovra

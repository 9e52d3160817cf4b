/*
 * Tests for the Executor, which carries out a CleanupPlan item by item and returns an
 * ExecutionReport. The run tests cover plan expiry, a stop token, progress reports, the per-item
 * result journal and the move announcements, using the fixture's controllable clock, fake process
 * lister and replaceable trasher. The re-validation tests run one item at a time against a changed
 * rule book, protections and process table, and check the first reason given. A last test checks
 * that every reason key the executor emits has a full text in English and Turkish.
 */
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/model/CoreResourceBundle.hpp"
#include "support/ExecutorFixture.hpp"
#include "support/FileFixtures.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::describe;
using test::process;
namespace rule_id = test::rule_id;

using Progress = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Adds to the executor fixture a recorder that keeps every progress report in the order it
// arrives.
class ExecutorRun : public test::ExecutorTest {
protected:
    /// An item that passes re-validation and needs no file system or tool: its rule is analysis-only.
    [[nodiscard]] PlanItem analysisItem(const std::string& name) const {
        // Tests expect such an item to end as "skipped exec.skip.analysisOnly" without touching
        // any file.
        return pathItem(rule_id::analysis, work + "/" + name);
    }

    // Each (done, total) pair passed to the progress callback, compared whole against Progress
    // literals.
    Progress reports;
    // Captures this so that tests can wrap it in their own callbacks and still fill reports.
    Executor::Progress record = [this](std::int64_t done, std::int64_t total) {
        reports.emplace_back(done, total);
    };
};

// An empty plan still yields disk readings before and after the run. Both timestamps equal the
// unmoved clock, and no progress is reported.
TEST_F(ExecutorRun, PlanWithoutItemsStillReadsTheDiskTwice) {
    const CleanupPlan plan = planOf({});
    const ExecutionReport report = run(plan, {}, record);
    EXPECT_EQ(report.planID, plan.id);
    EXPECT_TRUE(report.items.empty());
    EXPECT_EQ(report.startedAt, clock.now());
    EXPECT_EQ(report.finishedAt, clock.now());
    ASSERT_TRUE(report.diskBefore.has_value());
    ASSERT_TRUE(report.diskAfter.has_value());
    // value_or(0) turns a missing capacity into a failed comparison instead of an exception.
    EXPECT_GT(report.diskBefore->totalCapacity.value_or(0), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ExecutorRun, ExpiredPlanSkipsEveryItemWithoutProgress) {
    test::writeFile(work + "/a", "a");
    const CleanupPlan plan = planOf({pathItem(rule_id::cache, work + "/a"), analysisItem("b")});
    clock.set(plan.expiresAt);  // the expiry instant itself is too late
    // Both items are skipped at the start of their turn, so the real cache file is never trashed.
    const ExecutionReport report = run(plan, {}, record);
    ASSERT_EQ(outcomes(report),
              (std::vector<std::string>{"skipped exec.skip.planExpired", "skipped exec.skip.planExpired"}));
    EXPECT_TRUE(reports.empty());
    // No item is re-validated, so the process list is never read.
    EXPECT_EQ(processes->calls, 0u);
    EXPECT_TRUE(test::pathExists(work + "/a"));
    // A skipped result still carries the full item, the identity recorded at planning time, and a
    // finish time read from the clock, here the expiry instant.
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        EXPECT_EQ(report.items[i].item, plan.items[i]);
        EXPECT_EQ(report.items[i].originalIdentity, plan.items[i].target.identity);
        EXPECT_EQ(report.items[i].finishedAt, plan.expiresAt);
    }
}

TEST_F(ExecutorRun, ExpiryIsTestedAgainAtEveryItem) {
    const CleanupPlan plan = planOf({analysisItem("a"), analysisItem("b"), analysisItem("c")});
    // Runs after each re-validated item. Moving the clock after the second item shows whether the
    // third item checks expiry again.
    const Executor::Progress passExpiryAfterSecond = [&](std::int64_t done, std::int64_t total) {
        record(done, total);
        if (done == 2) {
            // One millisecond short of the expiry, the plan is still valid.
            clock.set(plan.expiresAt - std::chrono::milliseconds(1));
        }
    };
    // A millisecond before the expiry the third item still runs.
    const ExecutionReport beforeExpiry = run(plan, {}, passExpiryAfterSecond);
    ASSERT_EQ(beforeExpiry.items.size(), 3u);
    // Third item was re-validated normally, so the expiry check is strict: only times at or past
    // expiresAt count as expired.
    EXPECT_EQ(beforeExpiry.items[2].status, ItemStatus::skipped);
    EXPECT_EQ(describe(*beforeExpiry.items[2].reason), "exec.skip.analysisOnly");

    reports.clear();
    // Rewinds the clock so the second run starts inside the plan's lifetime.
    clock.set(plan.createdAt);
    const Executor::Progress reachExpiryAfterSecond = [&](std::int64_t done, std::int64_t total) {
        record(done, total);
        if (done == 2) {
            // Exactly the expiry instant, which the earlier test shows is already too late.
            clock.set(plan.expiresAt);
        }
    };
    const ExecutionReport report = run(plan, {}, reachExpiryAfterSecond);
    EXPECT_EQ(outcomes(report),
              (std::vector<std::string>{"skipped exec.skip.analysisOnly", "skipped exec.skip.analysisOnly",
                                        "skipped exec.skip.planExpired"}));
    // Only two reports: the expired third item, like every expired item, gives no progress.
    EXPECT_EQ(reports, (Progress{{1, 3}, {2, 3}}));
    // Report's finish time comes from the clock after the last item, now at the expiry.
    EXPECT_EQ(report.finishedAt, plan.expiresAt);
}

TEST_F(ExecutorRun, StopDuringAnItemFinishesItAndCancelsTheRest) {
    for (const char* name : {"a", "b", "c"}) {
        test::writeFile(work + "/" + name, name);
    }
    std::stop_source stop;
    // Keeps the fixture's real trasher so the scripted one can delegate the actual move to it.
    const auto systemTrasher = trasher;
    trasher =
        std::make_shared<test::ScriptedTrasher>([&](const std::string& path, const FileIdentity& expected) {
            stop.request_stop();  // the user presses stop while the first move runs
            // Delegating lets the first move complete even though stop was requested during it.
            return systemTrasher->trash(path, expected);
        });
    const CleanupPlan plan =
        planOf({pathItem(rule_id::cache, work + "/a"), pathItem(rule_id::cache, work + "/b"),
                pathItem(rule_id::cache, work + "/c")});
    // A stop that comes after the plan has also expired still reads as a stop.
    const Executor::Progress expireAfterFirst = [&](std::int64_t done, std::int64_t total) {
        record(done, total);
        // Puts the clock at the expiry after every reported item, so the remaining items are both
        // stopped and expired.
        clock.set(plan.expiresAt);
    };
    const ExecutionReport report = run(plan, {}, expireAfterFirst, stop.get_token());

    // First item finishes despite the stop inside it. The rest are cancelled, not skipped as
    // expired, so a stop takes precedence over expiry.
    ASSERT_EQ(outcomes(report), (std::vector<std::string>{"succeeded", "cancelled exec.cancelled",
                                                          "cancelled exec.cancelled"}));
    // Cancelled items report no progress, so only the first item is counted.
    EXPECT_EQ(reports, (Progress{{1, 3}}));
    EXPECT_FALSE(test::pathExists(work + "/a"));
    EXPECT_TRUE(test::pathExists(work + "/b"));
    EXPECT_TRUE(test::pathExists(work + "/c"));
    // Single process listing shows that cancelled items are never re-validated.
    EXPECT_EQ(processes->calls, 1u);
    // A cancelled result still carries the identity recorded in the plan.
    EXPECT_EQ(report.items[1].originalIdentity, plan.items[1].target.identity);
}

TEST_F(ExecutorRun, ProgressFollowsEveryReValidatedItemWhateverItsOutcome) {
    PlanItem ruleGone = analysisItem("a");
    // A rule ID absent from the test rule book makes re-validation answer ruleMissing.
    ruleGone.ruleID = "test.removed";
    const CleanupPlan plan =
        planOf({ruleGone, analysisItem("b"), pathItem(rule_id::cache, work + "/missing")});
    const ExecutionReport report = run(plan, {}, record);
    EXPECT_EQ(outcomes(report),
              (std::vector<std::string>{"skipped exec.skip.ruleMissing", "skipped exec.skip.analysisOnly",
                                        "skipped exec.skip.noIdentity"}));
    // Each of the three items counts towards progress although none was acted on.
    EXPECT_EQ(reports, (Progress{{1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(ExecutorRun, EveryReValidationListsTheProcessesAfresh) {
    for (const char* name : {"a", "b"}) {
        test::writeFile(work + "/app/" + name, name);
    }
    // "node" starts in the project between the first and the second item.
    processes->tables = {ProcessTable{}, ProcessTable{{process("/usr/bin/node", work + "/app")}, true}};
    PlanItem first = pathItem(rule_id::guarded, work + "/app/a");
    PlanItem second = pathItem(rule_id::guarded, work + "/app/b");
    // Owner path places both items in the project where the guard process runs.
    first.ownerPath = second.ownerPath = work + "/app";
    const ExecutionReport report = run(planOf({first, second}));
    // Second item is refused with the guard's name as the argument, and its file is left in place.
    EXPECT_EQ(outcomes(report), (std::vector<std::string>{"succeeded", "skipped usage.inUse|node"}));
    // One listing per item, not one per run.
    EXPECT_EQ(processes->calls, 2u);
    EXPECT_TRUE(test::pathExists(work + "/app/b"));
}

TEST_F(ExecutorRun, AnExceptionInAnActionFailsOnlyThatItem) {
    test::writeFile(work + "/a", "a");
    test::writeFile(work + "/b", "b");
    const auto systemTrasher = trasher;
    trasher =
        std::make_shared<test::ScriptedTrasher>([&](const std::string& path, const FileIdentity& expected) {
            // Only the first path throws, so the second goes through the real trasher.
            if (path == work + "/a") {
                throw std::runtime_error("out of descriptors");
            }
            return systemTrasher->trash(path, expected);
        });
    const ExecutionReport report = run(
        planOf({pathItem(rule_id::cache, work + "/a"), pathItem(rule_id::cache, work + "/b")}), {}, record);
    EXPECT_EQ(outcomes(report),
              (std::vector<std::string>{"failed exec.fail.unexpected|out of descriptors", "succeeded"}));
    // A failed item still counts towards progress.
    EXPECT_EQ(reports, (Progress{{1, 2}, {2, 2}}));
    EXPECT_TRUE(test::pathExists(work + "/a"));
    EXPECT_FALSE(test::pathExists(work + "/b"));
}

TEST_F(ExecutorRun, EachResultIsHandedOverBeforeTheNextItemStarts) {
    test::writeFile(work + "/a", "a");
    test::writeFile(work + "/b", "b");
    std::stop_source stop;
    const CleanupPlan plan = planOf(
        {pathItem(rule_id::cache, work + "/a"), analysisItem("x"), pathItem(rule_id::cache, work + "/b")});
    std::vector<std::string> events;
    // Called once per item with its result. Each event records whether a is already trashed and
    // how many process listings have been made so far.
    const Executor::ItemFinished journal = [&](const ItemResult& result) {
        // What the caller sees when the item's result reaches it: the item has been acted on, the
        // next one not even listed for.
        events.push_back("finished " + outcome(result) +
                         " trashed:" + std::to_string(!test::pathExists(work + "/a")) +
                         " listings:" + std::to_string(processes->calls));
        // A stop requested from inside the second item's result must keep the third item from
        // starting.
        if (result.item.id == plan.items[1].id) {
            stop.request_stop();
        }
    };
    const Executor::Progress progress = [&](std::int64_t done, std::int64_t total) {
        events.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    };
    // First Recording member is the journal; the second, the move announcement, is left empty.
    const ExecutionReport report = executor().execute(plan, {}, progress, {journal, {}}, stop.get_token());

    // For each item, the result comes before its progress report. The listing count shows the next
    // item is re-validated only after that. The cancelled third item gets a result, but no listing
    // and no progress.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "finished succeeded trashed:1 listings:1",
                          "progress 1/3",
                          "finished skipped exec.skip.analysisOnly trashed:1 listings:2",
                          "progress 2/3",
                          "finished cancelled exec.cancelled trashed:1 listings:2",
                      }));
    EXPECT_TRUE(test::pathExists(work + "/b"));
    ASSERT_EQ(report.items.size(), 3u);
    // Trashed result records where its file went.
    EXPECT_TRUE(report.items[0].trashedPath.has_value());
}

// Each move is announced with the place claimed for it before the rename; a move that cannot be
// announced leaves its item where it was and its claimed name free.
TEST_F(ExecutorRun, EachMoveIsAnnouncedBeforeItHappensOrNotMade) {
    // Different content lets the check below see that b is untouched.
    test::writeFile(work + "/a", "a");
    test::writeFile(work + "/b", "bb");
    const CleanupPlan plan =
        planOf({pathItem(rule_id::cache, work + "/a"), pathItem(rule_id::cache, work + "/b")});
    std::vector<std::string> announced;
    Executor::Recording recording;
    // The announcement's return value decides the move: true only for the first item, so the
    // second move is refused.
    recording.moveIntended = [&](const MoveIntent& intent) {
        // Records the claimed Trash path and whether a had already left its place when the
        // announcement arrived.
        announced.push_back(intent.trashedPath() +
                            " moved:" + std::to_string(!test::pathExists(work + "/a")));
        EXPECT_EQ(intent.at, clock.now());
        EXPECT_TRUE(intent.bytes.has_value());
        return intent.itemID == plan.items[0].id;
    };
    // No progress callback and a default stop token: only the announcements are observed.
    const ExecutionReport report = executor().execute(plan, {}, {}, recording, {});

    // Trash lives under the fixture's data home, with moved files in files/ and their records in
    // info/.
    const std::string trash = dataHome + "/Trash";
    // moved:0 for a shows it is announced before the rename. moved:1 for b shows a's move finished
    // before b's announcement.
    EXPECT_EQ(announced, (std::vector<std::string>{trash + "/files/a moved:0", trash + "/files/b moved:1"}));
    // Refused announcement fails the item with the localized notRecorded text naming the path,
    // wrapped in exec.fail.trash.
    EXPECT_EQ(outcomes(report),
              (std::vector<std::string>{
                  "succeeded", "failed exec.fail.trash|" + Localizer::shared().string(LocalizedText{
                                                               "trash.error.notRecorded", {work + "/b"}})}));
    EXPECT_EQ(report.items[0].trashedPath, trash + "/files/a");
    // Item whose move was not announced keeps its place and content.
    EXPECT_EQ(test::readFile(work + "/b"), "bb");
    // No record is written for b under info/, so the claimed name stays free.
    EXPECT_FALSE(test::pathExists(trash + "/info/b.trashinfo"));
}

// Expired items also go through the journal, each one exactly as it appears in the report, while
// still giving no progress.
TEST_F(ExecutorRun, ExpiredItemsAreHandedOverToo) {
    const CleanupPlan plan = planOf({analysisItem("a"), analysisItem("b")});
    clock.set(plan.expiresAt);
    std::vector<ItemResult> finished;
    const ExecutionReport report = executor().execute(
        plan, {}, record, {[&](const ItemResult& result) { finished.push_back(result); }, {}}, {});
    EXPECT_EQ(finished, report.items);
    EXPECT_TRUE(reports.empty());
}

// Re-validation against the rule book, the protections and the processes of the moment.

struct RevalidationCase {
    // Label streamed with any failed expectation to tell the cases apart.
    const char* name;
    /// Changes the item, the plan, the rule book, the protections or the processes.
    std::function<void(PlanItem&, CleanupPlan&, RuleBook&, std::vector<ProtectedEntry>&, ProcessTable&)>
        change;
    /// "key|arg..." of the reason, or "" when the item may be acted on.
    const char* reason;
    // Most cases use the cache rule; guarded, manual and image cases name their rule.
    const char* ruleID = rule_id::cache;
};

// Re-validation tests need no extra state beyond the shared executor fixture.
class ExecutorRevalidation : public test::ExecutorTest {};

// For each case: build a fresh item, plan and rule book, apply the case's change, then compare the
// first reason re-validation gives with the expected one.
TEST_F(ExecutorRevalidation, FirstFailingTestGivesTheReason) {
    using Entry = ProtectedEntry;
    const std::string folder = work + "/proj";
    // Builds a protection entry with an empty third member.
    const auto entry = [](Entry::Kind kind, std::string value) { return Entry{kind, std::move(value), {}}; };
    // Items the user unlocked are moves to the Trash, whatever their rule's operation.
    const auto unlock = [](PlanItem& item) {
        item.manualOverride = true;
        item.operation = OperationKind::moveToTrash;
    };
    // Uses at(), so a case naming a rule absent from the book throws rather than inserting one.
    const auto rulesOf = [](RuleBook& book, const char* id) -> CleanupRule& { return book.rules.at(id); };
    const std::vector<RevalidationCase> cases{
        {"unchanged", [](auto&...) {}, ""},
        {"ruleRemovedBeforeAnyOtherTest",
         [&](auto&, auto& plan, auto& book, auto& entries, auto&) {
             // Rule removal is combined with a version mismatch and a protection that would each
             // refuse the item, so ruleMissing must be tested first.
             book.rules.erase(rule_id::cache);
             plan.ruleSetVersion = 99;
             entries.push_back(entry(Entry::Kind::category, "appCache"));
         },
         "exec.skip.ruleMissing"},
        {"emptyRuleBook", [](auto&, auto&, auto& book, auto&...) { book = RuleBook(); },
         "exec.skip.ruleMissing"},
        {"ruleVersionRaised",
         [&](auto&, auto&, auto& book, auto&...) { rulesOf(book, rule_id::cache).version = 2; },
         "exec.skip.ruleChanged"},
        {"ruleBookVersionDiffers", [](auto&, auto& plan, auto&...) { plan.ruleSetVersion = 6; },
         "exec.skip.ruleChanged"},
        {"ruleNamesAnotherOperation",
         [&](auto&, auto&, auto& book, auto&...) {
             // Rule that now only analyses no longer backs the plan's operation.
             rulesOf(book, rule_id::cache).operation = OperationKind::analyzeOnly;
         },
         "exec.skip.ruleChanged"},
        {"manualItemWhoseRuleAllowsManualTrash", [&](auto& item, auto&...) { unlock(item); }, "",
         rule_id::manual},
        {"manualItemWhoseRuleNoLongerAllowsIt",
         [&](auto& item, auto&, auto& book, auto&...) {
             unlock(item);
             rulesOf(book, rule_id::manual).allowManualTrash = false;
         },
         "exec.skip.ruleChanged", rule_id::manual},
        {"manualItemWhoseRuleSaysNothing",
         [&](auto& item, auto&, auto& book, auto&...) {
             unlock(item);
             // An unset allowManualTrash is treated the same as false.
             rulesOf(book, rule_id::manual).allowManualTrash.reset();
         },
         "exec.skip.ruleChanged", rule_id::manual},
        {"manualItemThatIsNotAMoveToTheTrash",
         [](auto& item, auto&...) {
             // Even under the manual rule, an unlocked item must be a move to the Trash.
             item.manualOverride = true;
             item.operation = OperationKind::analyzeOnly;
         },
         "exec.skip.ruleChanged", rule_id::manual},
        {"manualItemForAnImage",
         [&](auto& item, auto&...) {
             unlock(item);
             // Manual override is refused for a Docker image target.
             item.target = Target::forDockerImage("sha256:" + std::string(64, 'a'));
         },
         "exec.skip.ruleChanged", rule_id::manual},
        {"ordinaryItemExpectedUnknown", [](auto& item, auto&...) { item.expectedClass = DataClass::unknown; },
         "exec.skip.classChanged"},
        {"manualItemExpectedUnknown",
         [&](auto& item, auto&...) {
             unlock(item);
             item.expectedClass = DataClass::unknown;
         },
         "", rule_id::manual},
        {"ruleClassNowStricter",
         [&](auto&, auto&, auto& book, auto&...) {
             // Rule now classing its data as user data is stricter than the plan assumed, so the
             // item is refused.
             rulesOf(book, rule_id::cache).dataClass = DataClass::userData;
         },
         "exec.skip.classChanged"},
        {"ruleClassNowLooser",
         [&](auto& item, auto&, auto& book, auto&...) {
             // Looser class than the one planned is accepted.
             item.expectedClass = DataClass::userData;
             rulesOf(book, rule_id::cache).dataClass = DataClass::regenerable;
         },
         ""},
        {"protectedTarget",
         [&](auto&, auto&, auto&, auto& entries, auto&) {
             // Target entries name a path with the "path:" prefix.
             entries.push_back(entry(Entry::Kind::target, "path:" + folder + "/cache"));
         },
         "exec.skip.userProtected"},
        {"protectedFinding",
         [&](auto& item, auto&, auto&, auto& entries, auto&) {
             // A protection may also name the item's finding ID.
             entries.push_back(entry(Entry::Kind::target, item.findingID));
         },
         "exec.skip.userProtected"},
        {"protectedCategory",
         [&](auto&, auto&, auto&, auto& entries, auto&) {
             // Protected category matches the cache rule's items, as the expected reason shows.
             entries.push_back(entry(Entry::Kind::category, "appCache"));
         },
         "exec.skip.userProtected"},
        {"protectedProjectAbove",
         [&](auto&, auto&, auto&, auto& entries, auto&) {
             entries.push_back(entry(Entry::Kind::project, folder));
         },
         "exec.skip.userProtected"},
        {"projectThatOnlySharesLeadingCharacters",
         [&](auto&, auto&, auto&, auto& entries, auto&) {
             // "/pro" is only a text prefix of "/proj", so the protection does not cover the
             // target.
             entries.push_back(entry(Entry::Kind::project, work + "/pro"));
         },
         ""},
        {"projectThatIsTheOwner",
         [&](auto& item, auto&, auto&, auto& entries, auto&) {
             // Protection of the owner applies even though the target lies outside the protected
             // folder.
             item.ownerPath = work + "/pro";
             entries.push_back(entry(Entry::Kind::project, work + "/pro"));
         },
         "exec.skip.userProtected"},
        {"guardProcessInTheProject",
         [&](auto& item, auto&, auto&, auto&, auto& table) {
             item.ownerPath = folder;
             // Guard process whose working directory is the item's owner folder.
             table.processes.push_back(process("/usr/bin/node", folder));
         },
         "usage.inUse|node", rule_id::guarded},
        {"guardProcessInAnotherProject",
         [&](auto& item, auto&, auto&, auto&, auto& table) {
             item.ownerPath = folder;
             table.processes.push_back(process("/usr/bin/node", work + "/other"));
         },
         "", rule_id::guarded},
        {"uncertainGuard",
         [](auto&, auto&, auto&, auto&, auto& table) {
             // Process listed without a working directory cannot be placed, so the guard is
             // uncertain.
             table.processes.push_back(process("/usr/bin/watcher"));
         },
         "usage.uncertain|watcher", rule_id::guarded},
        {"processTableUnreadable", [](auto&, auto&, auto&, auto&, auto& table) { table.listed = false; },
         "usage.processListUnavailable", rule_id::guarded},
        {"processTableUnreadableWithoutGuards",
         [](auto&, auto&, auto&, auto&, auto& table) { table.listed = false; }, ""},
        {"owningApplicationRunning",
         [&](auto& item, auto&, auto&, auto&, auto& table) {
             // Target folder named like the application's bundle ID. The running process reports
             // it in lower case, so the match ignores case, and the reason names the folder's
             // spelling.
             item.target.path = home + "/Library/Caches/com.example.Editor";
             table.processes.push_back(process("/opt/editor/editor", std::nullopt, "com.example.editor"));
         },
         "usage.appRunning|com.example.Editor"},
        {"dockerItemNeverMeetsTheOwningApplicationTest",
         [&](auto&, auto&, auto&, auto&, auto& table) {
             // Same running application does not matter for an image item.
             table.processes.push_back(process("/opt/editor/editor", std::nullopt, "com.example.editor"));
         },
         "", rule_id::image},
    };
    for (const auto& c : cases) {
        PlanItem item = c.ruleID == std::string(rule_id::image)
                            ? imageItem("sha256:" + std::string(64, 'a'), 10)
                            : pathItem(c.ruleID, folder + "/cache");
        CleanupPlan plan = planOf({});
        // Fresh copy each time, because cases change the fixture's rule book in place.
        rules = test::testRuleBook();
        std::vector<ProtectedEntry> entries;
        ProcessTable table;
        c.change(item, plan, rules, entries, table);
        // One table for the single listing this re-validation makes.
        processes->tables = {table};

        const auto reason = executor().revalidate(item, plan, entries);
        EXPECT_EQ(reason ? describe(*reason) : "", c.reason) << c.name;
    }
}

// The processes are listed afresh for every item, but of a process read further only when the rule's
// guards or the owning application's folder can be about it.
TEST_F(ExecutorRevalidation, AsksOfTheProcessesOnlyWhatTheRuleAndTheFolderCanBeAbout) {
    // Each case checks one item's interest in the process list against the expected value.
    struct Case {
        const char* ruleID;
        std::string path;
        ProcessInterest expected;
    };
    const std::string cache = home + "/.cache";
    // Cache rule outside the cache home asks nothing. Guards name their processes. A direct child
    // of the cache home adds its folder name, even when it duplicates a guard, and sets the third
    // member. A deeper folder adds nothing. Bundle-ID folders, including a ShipIt suffix, set only
    // the third member.
    const std::vector<Case> cases{
        {rule_id::cache, work + "/x", {}},
        {rule_id::guarded, work + "/x", {{"node", "watcher"}, {}, false}},
        {rule_id::cache, cache + "/thunderbird", {{"thunderbird"}, {}, true}},
        {rule_id::guarded, cache + "/node", {{"node", "watcher", "node"}, {}, true}},
        {rule_id::cache, cache + "/thunderbird/cache2", {}},
        {rule_id::cache, home + "/Library/Caches/com.example.Editor", {{}, {}, true}},
        {rule_id::cache, work + "/com.example.Editor.ShipIt", {{}, {}, true}},
    };
    for (const Case& c : cases) {
        // Cleared per case so each comparison sees one revalidate call.
        processes->interests.clear();
        (void)executor().revalidate(pathItem(c.ruleID, c.path), planOf({}), {});
        // Exactly one interest is passed per re-validation.
        EXPECT_EQ(processes->interests, std::vector<ProcessInterest>{c.expected}) << c.path;
    }
}

TEST_F(ExecutorRevalidation, AFolderOfTheRealCacheHomeIsInUseWhileItsApplicationRuns) {
    // The cache home is a link; the scan names its folders by their real paths.
    UserFolders folders = UserFolders::defaultsFor(home);
    // Resolved folders start as a copy of the defaults, then take the real path of the cache home.
    folders.resolved = folders;
    folders.resolved->cacheHome = dir / "disk/cache";
    // Executor built with these folders in place of the fixture's own.
    const Executor linked(rules, SafetyPolicy(folders), runner, processes, trasher, home, clock.clock());
    // Process known only by its executable path, with no working directory.
    processes->tables = {ProcessTable{{process("/usr/lib/thunderbird/thunderbird")}, true}};
    const auto reason =
        linked.revalidate(pathItem(rule_id::cache, dir / "disk/cache/thunderbird"), planOf({}), {});
    // Folder under the real cache home is matched to the running application named like it.
    EXPECT_EQ(reason ? describe(*reason) : "", "usage.appRunning|thunderbird");
}

TEST(ExecutionTexts, EveryReasonReadsWellInBothLanguages) {
    // Each key the plan builder and the executor emit themselves, with the arguments they pass.
    std::vector<LocalizedText> texts{
        {"plan.rejected.notActionable", {}},
        {"plan.rejected.ruleChanged", {}},
        {"exec.cancelled", {}},
        {"exec.skip.planExpired", {}},
        {"exec.skip.analysisOnly", {}},
        {"exec.skip.ruleMissing", {}},
        {"exec.skip.ruleChanged", {}},
        {"exec.skip.classChanged", {}},
        {"exec.skip.userProtected", {}},
        {"exec.skip.inUse", {}},
        {"exec.skip.badTarget", {}},
        {"exec.skip.noIdentity", {}},
        {"exec.skip.dockerUnavailable", {}},
        {"exec.skip.imageGone", {}},
        {"exec.skip.imageNowUsed", {}},
        {"exec.fail.stillPresent", {}},
        {"exec.fail.trash", {"<why>"}},
        {"exec.fail.tool", {"<why>"}},
        {"exec.fail.unexpected", {"<why>"}},
        {"usage.docker.buildRunning", {}},
        {"exec.skip.engineSilent", {"<socket>"}},
        {"exec.fail.imageStillPresent", {"<names>"}},
    };
    // The Docker reasons that count names, in both plural forms.
    for (const std::int64_t count : {1, 2}) {
        // Keys that count names are built for one and two, so both plural forms are checked.
        for (const auto& [stem, args] : std::vector<std::pair<const char*, std::vector<std::string>>>{
                 {"exec.fail.imageNamesRestored", {"<put back>", "<why>"}},
                 {"exec.fail.imagePartlyRemoved", {"<gone>", "<why>"}},
                 {"exec.fail.imagePartlyRestored", {"<left>", "<put back>", "<why>"}},
                 {"exec.fail.imageNamesEngineSilent", {"<left>", "<socket>", "<why>"}},
                 {"exec.fail.otherImageDeleted", {"<names>", "<ids>"}},
                 {"exec.fail.otherImageDeletedImageKept", {"<names>", "<ids>", "<why>"}},
                 {"exec.fail.otherImageDeletedImageStillPresent", {"<names>", "<ids>", "<held>"}},
             }) {
            texts.push_back(Localizer::plural(stem, count, args));
        }
    }
    // Uses the core bundle directly rather than the shared localizer.
    const Localizer localizer{coreResourceBundle()};
    for (const char* language : {"en", "tr"}) {
        for (const auto& text : texts) {
            const std::string shown = localizer.stringInLanguage(text, language);
            // A returned key means the language has no text for it.
            EXPECT_NE(shown, text.key) << language << ": missing " << text.key;
            // A leftover percent sign means a placeholder was not filled.
            EXPECT_EQ(shown.find('%'), std::string::npos) << language << ": " << shown;
            for (const auto& arg : text.args) {
                // Each argument must appear in the shown text.
                EXPECT_NE(shown.find(arg), std::string::npos) << language << ": " << shown;
            }
        }
    }
}

}  // namespace
}  // namespace tovra

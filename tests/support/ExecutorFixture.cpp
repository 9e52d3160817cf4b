/*
 * Builds the executor test fixture. testRuleBook makes six hand-made rules of version 1 in a book
 * of version 7. ExecutorTest wires that book, a SafetyPolicy over the temporary home, the scripted
 * runner, the fixed process listing, a SystemTrasher over the home's data folder and the settable
 * clock into a new Executor on each executor() call. planOf and the item helpers build plans whose
 * items copy their rule's fields, run executes such a plan, and outcome and outcomes turn results
 * into comparable strings. Because executor() reads the fixture's fields at each call, a test may
 * replace trasher or change the runner's answers before calling run.
 */
#include "support/ExecutorFixture.hpp"

#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/model/StoredEnum.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/FileFixtures.hpp"

namespace tovra::test {
namespace {

// Every rule shares the same title, consequence and reuse keys, so rules differ only in id,
// category, data class and operation.
CleanupRule makeRule(const char* id, FindingCategory category, DataClass dataClass, OperationKind operation) {
    CleanupRule rule;
    rule.id = id;
    rule.version = 1;
    rule.adapterID = "test";
    rule.category = category;
    rule.dataClass = dataClass;
    rule.operation = operation;
    rule.titleKey = "rule.files.large.title";
    rule.consequenceKey = "rule.files.large.consequence";
    rule.reuseKey = "rule.files.large.reuse";
    return rule;
}

CleanupRule inScanFolders(CleanupRule rule) {
    // Rules made without this wrapper (analysis, image and buildCache) keep whatever roots and
    // leaf names CleanupRule has by default.
    rule.trustedRoots = {"{selectedRoots}"};
    rule.allowedLeafNames = {"*"};
    return rule;
}

}  // namespace

ProcessInfoSnapshot process(const std::string& executable, std::optional<std::string> workingDirectory,
                            std::optional<std::string> bundleID) {
    ProcessInfoSnapshot snapshot;
    snapshot.pid = 4242;
    snapshot.executablePath = executable;
    snapshot.arguments = std::vector<std::string>{executable};
    snapshot.workingDirectory = std::move(workingDirectory);
    snapshot.bundleID = std::move(bundleID);
    return snapshot;
}

RuleBook testRuleBook() {
    using enum OperationKind;
    CleanupRule guarded = inScanFolders(
        makeRule(rule_id::guarded, FindingCategory::nodeModules, DataClass::regenerable, moveToTrash));
    // Each guard's trailing {} leaves its last field empty.
    guarded.guards = {
        {ProcessGuard::Match::executableName,
         "node",
         ProcessGuard::Scope::project,
         ProcessGuard::Effect::inUse,
         {}},
        {ProcessGuard::Match::executableName,
         "watcher",
         ProcessGuard::Scope::global,
         ProcessGuard::Effect::uncertain,
         {}},
    };
    CleanupRule manual =
        inScanFolders(makeRule(rule_id::manual, FindingCategory::appData, DataClass::userData, analyzeOnly));
    // The rule is analyzeOnly, yet this flag lets the user trash its items by hand.
    manual.allowManualTrash = true;
    const RuleBook book(
        7, {inScanFolders(
                makeRule(rule_id::cache, FindingCategory::appCache, DataClass::regenerable, moveToTrash)),
            guarded, manual,
            makeRule(rule_id::analysis, FindingCategory::system, DataClass::userData, analyzeOnly),
            makeRule(rule_id::image, FindingCategory::dockerImage, DataClass::redownloadRequired,
                     dockerImageRemove),
            makeRule(rule_id::buildCache, FindingCategory::dockerBuildCache, DataClass::regenerable,
                     dockerBuildCachePrune)});
    // EXPECT rather than ASSERT, because the function returns a value; any rejected rule is
    // reported as a test failure while the book is still returned.
    EXPECT_TRUE(book.rejected.empty());
    return book;
}

ExecutorTest::ExecutorTest() {
    makeDirs(work);
    // The trasher works below dataHome, which is why trashIsEmpty looks under dataHome + "/Trash".
    trasher = std::make_shared<SystemTrasher>(dataHome);
}

Executor ExecutorTest::executor() const {
    // A new Executor is built from the current fields each time, so changes a test makes before
    // the call take effect.
    return Executor(rules, SafetyPolicy(home), runner, processes, trasher, home, clock.clock());
}

CleanupPlan ExecutorTest::planOf(std::vector<PlanItem> items) const {
    CleanupPlan plan;
    plan.id = Uuid::random();
    plan.scanID = Uuid::random();
    // The version is copied from the book, so the plan matches the book's version of 7.
    plan.ruleSetVersion = rules.version;
    plan.createdAt = clock.now();
    // The expiry is measured from the test clock, so a test can move the clock past createdAt +
    // lifetime.
    plan.expiresAt = plan.createdAt + CleanupPlan::lifetime;
    plan.items = std::move(items);
    plan.selectedRoots = {work};
    return plan;
}

namespace {

PlanItem itemOf(const CleanupRule& rule, std::string findingID, Target target,
                std::optional<std::int64_t> estimate) {
    // The rule's id, version, category, operation and data class are copied, so an item always
    // matches its rule; the title key carries no arguments.
    PlanItem item;
    item.id = Uuid::random();
    item.findingID = std::move(findingID);
    item.ruleID = rule.id;
    item.ruleVersion = rule.version;
    item.category = rule.category;
    item.title = {rule.titleKey, {}};
    item.technicalName = "item";
    item.target = std::move(target);
    item.operation = rule.operation;
    item.expectedClass = rule.dataClass;
    item.estimatedBytes = estimate;
    return item;
}

}  // namespace

PlanItem ExecutorTest::pathItem(const std::string& ruleID, const std::string& path) const {
    // The rule book is built anew here rather than taken from `rules`, so a test that edits
    // `rules` does not change the items.
    const CleanupRule rule = testRuleBook().rules.at(ruleID);
    // The finding id is "<ruleID>:<path>", and the path's identity is recorded at the time the
    // item is made.
    return itemOf(rule, ruleID + ":" + path, Target::forPath(path, FS::identity(path)), 1000);
}

PlanItem ExecutorTest::imageItem(const std::string& imageID, std::optional<std::int64_t> estimate) const {
    const CleanupRule rule = testRuleBook().rules.at(rule_id::image);
    return itemOf(rule, "docker.image:" + imageID, Target::forDockerImage(imageID), estimate);
}

PlanItem ExecutorTest::buildCacheItem() const {
    const CleanupRule rule = testRuleBook().rules.at(rule_id::buildCache);
    return itemOf(rule, "docker.buildCache", Target::forDockerBuildCache(), std::nullopt);
}

ExecutionReport ExecutorTest::run(const CleanupPlan& plan,
                                  const std::vector<ProtectedEntry>& protectedEntries,
                                  const Executor::Progress& progress, std::stop_token stop) const {
    return executor().execute(plan, protectedEntries, progress, {}, std::move(stop));
}

std::string ExecutorTest::outcome(const ItemResult& result) {
    // For example, "<status>" alone, or "<status> <reason>" when the result carries a reason.
    std::string line(storedText(result.status));
    if (result.reason) {
        line += " " + describe(*result.reason);
    }
    return line;
}

std::vector<std::string> ExecutorTest::outcomes(const ExecutionReport& report) {
    std::vector<std::string> lines;
    for (const auto& result : report.items) {
        lines.push_back(outcome(result));
    }
    return lines;
}

void ExecutorTest::startEngine() {
    const std::string socket = home + "/.docker/desktop/docker.sock";
    // The socket is made only once, so repeated calls do not make it again; insert_or_assign
    // replaces any earlier "version" answer.
    if (!FS::exists(socket)) {
        makeDirs(home + "/.docker/desktop");
        makeSocket(socket);
    }
    runner->answers.insert_or_assign("version", ok("\"27.3.1\"\n"));
}

bool ExecutorTest::trashIsEmpty() const {
    // Both the files folder and the info folder must be empty.
    return FS::contentsOfDirectory(dataHome + "/Trash/files").empty() &&
           FS::contentsOfDirectory(dataHome + "/Trash/info").empty();
}

}  // namespace tovra::test

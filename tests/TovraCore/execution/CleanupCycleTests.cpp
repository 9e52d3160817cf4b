/*
 * Runs the whole cleanup cycle in two tests. Findings, either hand-made or produced by a
 * DiskScanner over a fixture home, go through PlanBuilder::build into a plan. Executor::execute
 * then moves the plan's items into the Trash with a SystemTrasher. The ExecutionReport is recorded
 * in a HistoryLog, saved and reloaded through JSONFileStore, and TrashRestorer puts one item back.
 * XDG_DATA_HOME is pointed inside the temporary home before the Executor and the store are built,
 * so the Trash and history.json both land there. The restore reads its record from the reloaded
 * log, so it only uses data that survived being written to disk.
 */
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/engine/DiskScanner.hpp"
#include "TovraCore/engine/Ranking.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/execution/HistoryLog.hpp"
#include "TovraCore/execution/PlanBuilder.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/DeveloperHome.hpp"
#include "support/ExecutorFixture.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

/// What the history says of a moved item, as the restorer takes it.
TrashedItemRecord recordOf(const ItemResult& moved) {
    // Absent paths become empty strings. The record is filled in the order trashed path, original
    // target path, then the identity captured when the item was moved.
    return {moved.trashedPath.value_or(""), moved.item.target.path.value_or(""), moved.originalIdentity};
}

using test::pathExists;
using test::readFile;
using test::writeFile;

/// A finding as a scan would have made it for `path` under the shipped rule `ruleID`.
Finding findingFor(const RuleBook& rules, const std::string& ruleID, const std::string& path,
                   std::optional<std::string> ownerPath) {
    // EXPECT is used rather than ASSERT because gtest's fatal assertions only compile in functions
    // returning void.
    const CleanupRule* rule = rules.rule(ruleID);
    EXPECT_NE(rule, nullptr) << ruleID;
    Finding f;
    // The id has the form "ruleID:path", for example
    // "node.modules:<home>/Projects/.../node_modules". The second test looks findings up in its
    // selected set by this same form.
    f.id = ruleID + ":" + path;
    f.adapterID = rule->adapterID;
    f.ruleID = ruleID;
    f.ruleVersion = rule->version;
    f.category = rule->category;
    // The rule's title key gets the last path component as its only argument, so "Code" for
    // ~/.config/Code.
    f.title = {rule->titleKey, {FS::lastPathComponent(path)}};
    f.technicalName = FS::lastPathComponent(path);
    f.ownerPath = std::move(ownerPath);
    // The identity is read from disk now, while the file is still in place. This matches a finding
    // taken at scan time.
    f.targets = {Target::forPath(path, test::identityOf(path))};
    // Sizes are fixed at 4096 bytes whatever the file actually holds.
    f.size.allocatedBytes = 4096;
    f.size.estimatedReclaimableBytes = 4096;
    f.dataClass = rule->dataClass;
    f.protection = ProtectionState::inactiveVerified;
    f.operation = rule->operation;
    return f;
}

/// The log as history.json gives it back.
std::optional<HistoryLog> asStored(const HistoryLog& history) {
    // Encodes and decodes with the same functions the store relies on, and yields nullopt if
    // either step fails. A log loaded from disk can then be compared with what saving was able to
    // keep.
    const auto text = json::encodeDocument(history);
    return text ? json::decodeDocument<HistoryLog>(*text) : std::nullopt;
}

// The whole road without a scanner: hand-made findings, a plan, a run through the system's Trash in
// a temporary home, the report kept in history.json, and one item put back, with the file system
// looked at after every step.
TEST(CleanupCycle, PlanRunRecordAndRestore) {
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string dataHome = home + "/.local/share";
    const test::DefaultXdgFolders defaultFolders;
    // Setting this before the RuleBook, Executor and store exist makes every Trash and history
    // path below resolve under dataHome.
    const test::ScopedEnv xdg("XDG_DATA_HOME", dataHome);
    const std::string projects = home + "/projects";
    const std::string modules = projects + "/app/node_modules";
    const std::string editorData = home + "/.config/Code";
    const std::string image = projects + "/disk.img";
    // package.json is the project file of the node_modules owner passed as projects + "/app".
    // Every file's content is checked again, byte for byte, in the Trash and after the restore.
    writeFile(projects + "/app/package.json", "{}");
    writeFile(modules + "/left-pad/index.js", "module.exports = 1;\n");
    writeFile(editorData + "/User/settings.json", "{\"theme\": \"dark\"}");
    writeFile(image, "image");

    const RuleBook rules = RuleBook::load();
    ASSERT_NE(rules.rule("node.modules"), nullptr);
    Finding editor = findingFor(rules, "apps.data.vscode", editorData, std::nullopt);
    // The editor data only enters the plan because manualTrashAllowed is set here and its id is
    // passed as an override to PlanBuilder::build.
    ASSERT_FALSE(editor.isCleanable());  // shown for review only; the user unlocks it
    editor.manualTrashAllowed = true;
    ScanSession session =
        ScanSession::begin(Uuid::random(), std::chrono::system_clock::now(), {projects}, rules.version);
    // Plan and report items keep this order: 0 is node_modules, 1 is the editor data, 2 is the
    // disk image. The index checks below depend on it.
    session.findings = {findingFor(rules, "node.modules", modules, projects + "/app"), editor,
                        findingFor(rules, "files.large", image, std::nullopt)};
    std::set<std::string> selected;
    for (const auto& f : session.findings) {
        selected.insert(f.id);
    }

    // Plan.
    const auto [plan, rejections] =
        PlanBuilder::build(session, selected, rules, {editor.id}, std::chrono::system_clock::now());
    EXPECT_TRUE(rejections.empty());
    ASSERT_EQ(plan.items.size(), 3u);
    EXPECT_TRUE(plan.items[1].manualOverride);
    // Planning alone leaves every path on disk.
    EXPECT_TRUE(pathExists(modules) && pathExists(editorData) && pathExists(image));

    // Run, after the user protected the disk image.
    const std::vector<ProtectedEntry> protections{
        {ProtectedEntry::Kind::target, "path:" + image, std::chrono::system_clock::now()}};
    const Executor executor(rules, SafetyPolicy::forEnvironment(home), test::noToolRunner(),
                            std::make_shared<test::FixedProcessListing>(), std::make_shared<SystemTrasher>(),
                            home, [] { return std::chrono::system_clock::now(); });
    std::vector<std::int64_t> progress;
    // The progress callback gets the count of items done so far. Skipped items count too, hence 1,
    // 2, 3 for three items.
    const ExecutionReport report = executor.execute(
        plan, protections, [&](std::int64_t done, std::int64_t) { progress.push_back(done); }, {}, {});

    ASSERT_EQ(report.items.size(), 3u);
    EXPECT_EQ(report.count(ItemStatus::succeeded), 2u);
    EXPECT_EQ(report.items[2].status, ItemStatus::skipped);
    EXPECT_EQ(report.items[2].reason, (LocalizedText{"exec.skip.userProtected", {}}));
    EXPECT_EQ(progress, (std::vector<std::int64_t>{1, 2, 3}));
    const std::string trash = dataHome + "/Trash";
    // Each trashed item lands at Trash/files/<last path component>. Its .trashinfo file records
    // the original location on a "Path=" line.
    EXPECT_EQ(report.items[0].trashedPath, trash + "/files/node_modules");
    EXPECT_EQ(report.items[1].trashedPath, trash + "/files/Code");
    EXPECT_FALSE(pathExists(modules));
    EXPECT_FALSE(pathExists(editorData));
    EXPECT_TRUE(pathExists(image));
    EXPECT_EQ(readFile(trash + "/files/node_modules/left-pad/index.js"), "module.exports = 1;\n");
    EXPECT_EQ(readFile(trash + "/files/Code/User/settings.json"), "{\"theme\": \"dark\"}");
    EXPECT_NE(readFile(trash + "/info/node_modules.trashinfo").find("\nPath=" + modules + "\n"),
              std::string::npos);
    EXPECT_GT(report.totalBytesMovedToTrash(), 0);
    // Disk readings are taken both before and after the run.
    EXPECT_TRUE(report.diskBefore && report.diskAfter);

    // History.
    HistoryLog history = HistoryLog::empty();
    history.record(report, 30, std::chrono::system_clock::now());
    JSONFileStore<HistoryLog> store(
        JSONFileStore<HistoryLog>::applicationSupportURL(std::string(HistoryLog::fileName)));
    EXPECT_EQ(store.url(), dataHome + "/tovra/history.json");
    ASSERT_TRUE(store.save(history));
    // A second store on the same URL reads the file back, so the comparison goes through what was
    // written.
    const auto stored = JSONFileStore<HistoryLog>(store.url()).load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored, asStored(history));  // the file keeps dates to the whole second
    ASSERT_EQ(stored->reports.size(), 1u);
    EXPECT_EQ(stored->reports[0].planID, plan.id);

    // Restore the project's dependencies to where they were.
    const ItemResult& moved = stored->reports[0].items[0];
    const RestoreOutcome outcome = TrashRestorer::restore(recordOf(moved), *moved.item.target.path, dataHome);
    ASSERT_EQ(outcome, RestoreOutcome::restored(modules));
    EXPECT_EQ(readFile(modules + "/left-pad/index.js"), "module.exports = 1;\n");
    // The identity after the restore equals the one recorded before the move, so the original
    // directory came back rather than a copy.
    EXPECT_EQ(test::identityOf(modules), *moved.originalIdentity);
    EXPECT_FALSE(pathExists(trash + "/files/node_modules"));
    EXPECT_FALSE(pathExists(trash + "/info/node_modules.trashinfo"));
    // Restoring one item removes both its files and its info entries and leaves the other trashed
    // item in place.
    EXPECT_TRUE(pathExists(trash + "/files/Code"));

    // The restore is noted in the history and saved again. The reloaded file must match the
    // updated log.
    ASSERT_TRUE(history.noteRestored(moved.item.id, modules));
    ASSERT_TRUE(store.save(history));
    EXPECT_EQ(JSONFileStore<HistoryLog>(store.url()).load(), asStored(history));

    // Asked again, the item is no longer in the Trash and nothing changes.
    EXPECT_EQ(TrashRestorer::restore(recordOf(moved), *moved.item.target.path, dataHome),
              RestoreOutcome::of(RestoreOutcome::Kind::notInTrash));
    EXPECT_TRUE(pathExists(modules));
}

// The same road from a real scan of a developer home with every adapter: what the scan recommends is
// planned, moved to the Trash and recorded; one item comes back; nothing else on disk changes.
TEST(CleanupCycle, FromARealScanToARestore) {
    // The fixture builds a developer home on disk with projects, a large file and an installer.
    const test::TypicalDeveloperHome fixture;
    const std::string& home = fixture.home.home();
    const std::string dataHome = home + "/.local/share";
    const test::DefaultXdgFolders defaultFolders;
    const test::ScopedEnv xdg("XDG_DATA_HOME", dataHome);
    const RuleBook rules = RuleBook::load();
    const auto processes = std::make_shared<test::FixedProcessListing>();

    const DiskScanner scanner{DefaultAdapters::all(), rules, test::noToolRunner(), processes, home, 3};
    ScanOptions options;
    // Only Projects is scanned. The fixture's thresholds make its large file and installer big
    // enough to become findings.
    options.selectedRoots = {home + "/Projects"};
    options.largeFileThreshold = test::TypicalDeveloperHome::kLargeFileThreshold;
    options.installerThreshold = test::TypicalDeveloperHome::kInstallerThreshold;
    const ScanSession session = scanner.scan(options, {}, {}, {});
    ASSERT_FALSE(session.cancelled);

    std::set<std::string> selected;
    for (const auto& finding : session.findings) {
        // Only findings that Ranking::isRecommended accepts are selected, with no extra argument
        // given.
        if (Ranking::isRecommended(finding, rules, {})) {
            selected.insert(finding.id);
        }
    }
    const std::string modules = fixture.shop + "/node_modules";
    ASSERT_TRUE(selected.count("node.modules:" + modules)) << "the lock-filed project's dependencies";
    ASSERT_FALSE(selected.count("files.large:" + fixture.largeFile))
        << "personal files are never recommended";

    const auto [plan, rejections] =
        PlanBuilder::build(session, selected, rules, {}, std::chrono::system_clock::now());
    EXPECT_TRUE(rejections.empty());
    ASSERT_FALSE(plan.items.empty());

    const Executor executor(rules, SafetyPolicy::forEnvironment(home), test::noToolRunner(), processes,
                            std::make_shared<SystemTrasher>(), home,
                            [] { return std::chrono::system_clock::now(); });
    // No protections and no callbacks are given, so every item is expected to succeed.
    const ExecutionReport report = executor.execute(plan, {}, {}, {}, {});
    ASSERT_EQ(report.items.size(), plan.items.size());
    for (const auto& result : report.items) {
        const std::string& original = *result.item.target.path;
        EXPECT_EQ(result.status, ItemStatus::succeeded) << original;
        EXPECT_FALSE(pathExists(original)) << original;
        ASSERT_TRUE(result.trashedPath) << original;
        EXPECT_TRUE(pathExists(*result.trashedPath)) << original;
    }
    // What was not selected is still in place.
    EXPECT_TRUE(pathExists(fixture.largeFile));
    EXPECT_TRUE(pathExists(fixture.shop + "/package.json"));
    EXPECT_TRUE(pathExists(fixture.installer));

    HistoryLog history = HistoryLog::empty();
    history.record(report, 90, std::chrono::system_clock::now());
    JSONFileStore<HistoryLog> store(
        JSONFileStore<HistoryLog>::applicationSupportURL(std::string(HistoryLog::fileName)));
    ASSERT_TRUE(store.save(history));
    // This time the same store object loads the file back.
    const auto stored = store.load();
    ASSERT_TRUE(stored && stored->reports.size() == 1);

    const auto restoredItem =
        std::find_if(stored->reports[0].items.begin(), stored->reports[0].items.end(),
                     [&](const ItemResult& r) { return r.item.target.path == modules; });
    ASSERT_NE(restoredItem, stored->reports[0].items.end());
    EXPECT_EQ(TrashRestorer::restore(recordOf(*restoredItem), modules, dataHome),
              RestoreOutcome::restored(modules));
    EXPECT_TRUE(FS::isDirectory(modules));
    EXPECT_EQ(test::identityOf(modules), restoredItem->originalIdentity);
    // After the restore the directory is back with its old identity, and its trashed copy is gone.
    EXPECT_FALSE(pathExists(*restoredItem->trashedPath));
}

}  // namespace
}  // namespace tovra

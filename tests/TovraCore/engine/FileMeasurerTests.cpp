#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "TovraCore/engine/FTSWalker.hpp"
#include "TovraCore/engine/FileMeasurer.hpp"
#include "TovraCore/engine/WorkspaceInventory.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using namespace std::chrono_literals;
using FTSWalker::Decision;

// Long enough never to be reached by working code; it only keeps a broken one from hanging the run.
constexpr auto kMeasureWait = 60s;
using FTSWalker::Info;

std::int64_t blocksOf(const std::string& path) {
    return FS::lstat(path)->st_blocks * 512;
}

/// The allocated bytes of every entry below and including `root`, links not followed, each inode once.
std::int64_t allocatedOfTree(const std::string& root) {
    std::int64_t total = blocksOf(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        total += blocksOf(entry.path());
    }
    return total;
}

void setModified(const std::string& path, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 500'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void link(const std::string& target, const std::string& path) {
    ASSERT_EQ(::link(target.c_str(), path.c_str()), 0);
}

void symlink(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
}

/// Walkers that hand every folder they can on, so that small trees are spread over threads too.
std::shared_ptr<WalkPool> eagerPool() {
    return std::make_shared<WalkPool>(3, WalkPool::HandOff::always);
}

/// Measures `path` on the calling thread alone and with an eager pool (through `measure`, and through
/// `start` and `wait`), expects the same result every way and returns it.
MeasureResult measureEveryWay(const std::string& path, const SkipNames& skipNames = {}) {
    const MeasureResult alone = FileMeasurer{}.measure(path, skipNames);
    const auto pool = eagerPool();
    EXPECT_EQ(FileMeasurer{.pool = pool}.measure(path, skipNames), alone) << path;
    EXPECT_EQ(FileMeasurer{.pool = pool}.start(path, skipNames).wait(), alone) << path;
    return alone;
}

/// The counts of a result, as one line a child process can hand back.
std::string summary(const MeasureResult& r) {
    return std::to_string(r.logicalBytes) + " " + std::to_string(r.allocatedBytes) + " " +
           std::to_string(r.fileCount) + " " + std::to_string(r.unreadableEntries) + " " +
           std::to_string(r.hardLinkedSkipped) + " " + (r.rootUnreadable ? "rootUnreadable" : "rootReadable");
}

TEST(FTSWalker, MapsTheInfoOfEveryFtsEntry) {
    const std::vector<std::pair<int, Info>> cases{
        {FTS_D, Info::directoryPre}, {FTS_DC, Info::other},   {FTS_DEFAULT, Info::other},
        {FTS_DNR, Info::unreadable}, {FTS_DOT, Info::other},  {FTS_DP, Info::directoryPost},
        {FTS_ERR, Info::unreadable}, {FTS_F, Info::file},     {FTS_INIT, Info::other},
        {FTS_NS, Info::unreadable},  {FTS_NSOK, Info::other}, {FTS_SL, Info::symlink},
        {FTS_SLNONE, Info::symlink}, {0, Info::other},        {FTS_W, Info::other}};
    for (const auto& [ftsInfo, info] : cases) {
        EXPECT_EQ(FTSWalker::infoFor(ftsInfo), info) << ftsInfo;
    }
}

TEST(FTSWalker, ReportsEveryEntryAndKeepsOutOfSkippedFolders) {
    test::TempDir dir;
    const std::string root = dir / "root";
    test::writeFile(root + "/skipped/hidden", "x");
    test::writeFile(root + "/kept/seen", "y");
    symlink("kept", root + "/link");

    std::multiset<std::tuple<std::string, std::string, int, Info>> entries;
    const bool walked = FTSWalker::walk(root, false, [&](const FTSWalker::Entry& e) {
        entries.emplace(std::string(e.path), std::string(e.name), e.level, e.info);
        return e.name == "skipped" && e.info == Info::directoryPre ? Decision::skip : Decision::continueWalk;
    });
    EXPECT_TRUE(walked);
    const std::multiset<std::tuple<std::string, std::string, int, Info>> expected{
        {root, "root", 0, Info::directoryPre},
        {root + "/skipped", "skipped", 1, Info::directoryPre},
        {root + "/skipped", "skipped", 1, Info::directoryPost},
        {root + "/kept", "kept", 1, Info::directoryPre},
        {root + "/kept/seen", "seen", 2, Info::file},
        {root + "/kept", "kept", 1, Info::directoryPost},
        {root + "/link", "link", 1, Info::symlink},
        {root, "root", 0, Info::directoryPost}};
    EXPECT_EQ(entries, expected);
}

TEST(FTSWalker, StopEndsTheWalkAndOnlyAnUnstartableWalkFails) {
    test::TempDir dir;
    test::writeFile(dir / "a/b/c", "x");
    int visits = 0;
    EXPECT_TRUE(FTSWalker::walk(dir.path(), false, [&](const FTSWalker::Entry&) {
        ++visits;
        return Decision::stop;
    }));
    EXPECT_EQ(visits, 1);

    std::vector<Info> missing;
    EXPECT_TRUE(FTSWalker::walk(dir / "missing", false, [&](const FTSWalker::Entry& e) {
        missing.push_back(e.info);
        return Decision::continueWalk;
    }));
    EXPECT_EQ(missing, std::vector<Info>{Info::unreadable});
    // A root with a NUL byte would name a shorter path to the system than the one reported.
    for (const std::string& unwalkable : {std::string(), dir.path() + std::string("\0/a", 3)}) {
        EXPECT_FALSE(FTSWalker::walk(unwalkable, false,
                                     [](const FTSWalker::Entry&) { return Decision::continueWalk; }));
    }
}

TEST(InodeLedger, EachIdentityIsNewOnceAcrossThreads) {
    InodeLedger ledger;
    EXPECT_TRUE(ledger.insert({0, 0, FileKind::file}));  // the all-zero identity is a valid key too
    EXPECT_FALSE(ledger.insert({0, 0, FileKind::file}));
    EXPECT_TRUE(ledger.insert({1ULL << 40, 7, FileKind::file}));  // a device beyond 32 bits is its own key
    EXPECT_TRUE(ledger.insert({7, 7, FileKind::file}));
    EXPECT_FALSE(ledger.insert({1ULL << 40, 7, FileKind::file}));

    // Many threads offering the same identities: each is new exactly once, also while the table grows.
    constexpr int kIdentities = 20000;
    std::atomic<int> fresh = 0;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kIdentities; ++i) {
                    fresh +=
                        ledger.insert({42, static_cast<std::uint64_t>(i) * 4096 + 1, FileKind::file}) ? 1 : 0;
                }
            });
        }
    }
    EXPECT_EQ(fresh, kIdentities);
}

TEST(FileMeasurer, RootsThatAreNotFolders) {
    test::TempDir dir;
    test::writeFileOfSize(dir / "file", 10000);
    test::makeDirs(dir / "folder");
    test::writeFile(dir / "folder/inside", "abc");
    symlink(dir / "file", dir / "fileLink");
    symlink(dir / "folder", dir / "folderLink");

    MeasureResult missing;
    missing.rootMissing = true;
    MeasureResult file;
    file.logicalBytes = 10000;
    file.allocatedBytes = blocksOf(dir / "file");
    file.fileCount = 1;
    file.newestModification = FS::modificationDate(dir / "file");
    const std::vector<std::pair<std::string, MeasureResult>> cases{
        {dir / "missing", missing},
        {dir / "fileLink", MeasureResult{}},  // a link is neither followed nor counted
        {dir / "folderLink", MeasureResult{}},
        {dir / "file", file}};
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(measureEveryWay(path), expected) << path;
    }
}

TEST(FileMeasurer, CountsEveryKindOfEntryOfATree) {
    test::TempDir dir;
    const std::string root = dir / "tree";
    test::writeFileOfSize(root + "/a/one", 5000);
    test::writeFileOfSize(root + "/a/b/two", 70000);
    test::writeFile(root + "/empty", "");
    symlink("a/one", root + "/link");
    symlink("nowhere", root + "/dangling");
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    // A sparse file: a large logical size with almost nothing allocated.
    const int fd = ::open((root + "/sparse").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "z", 1, 50'000'000), 1);
    ::close(fd);
    setModified(root + "/a/one", 1'700'000'000);
    setModified(root + "/a/b/two", 1'600'000'000);
    setModified(root + "/empty", 1'650'000'000);
    setModified(root + "/sparse", 1'500'000'000);
    setModified(root + "/link", 1'800'000'000);  // links do not count for the newest time

    const MeasureResult result = measureEveryWay(root);
    EXPECT_EQ(result.fileCount, 4);
    EXPECT_EQ(result.logicalBytes, 5000 + 70000 + 0 + 50'000'001);
    EXPECT_EQ(result.allocatedBytes, allocatedOfTree(root));
    EXPECT_LT(result.allocatedBytes, 1'000'000);
    EXPECT_EQ(result.newestModification, Date{std::chrono::seconds{1'700'000'000}});
    EXPECT_EQ(result.unreadableEntries, 0);
    EXPECT_FALSE(result.cancelled || result.rootMissing || result.rootUnreadable);

    // Only folders and links: no files, no modification time, but their blocks.
    const std::string bare = dir / "bare";
    test::makeDirs(bare + "/x/y");
    symlink("x", bare + "/x/up");
    const MeasureResult bareResult = measureEveryWay(bare);
    EXPECT_EQ(bareResult.fileCount, 0);
    EXPECT_EQ(bareResult.logicalBytes, 0);
    EXPECT_EQ(bareResult.allocatedBytes, allocatedOfTree(bare));
    EXPECT_GT(bareResult.allocatedBytes, 0);
    EXPECT_FALSE(bareResult.newestModification);
}

TEST(FileMeasurer, FileTimesBeyondTheClockAreClamped) {
    test::TempDir dir;
    // 2286-11-20, past the clock's last date: converted without care it wraps around to 1702.
    test::writeFileOfSize(dir / "tree/future.bin", 2'000);
    setModified(dir / "tree/future.bin", 9'999'999'999);
    const Date latest = dateFromSeconds(std::numeric_limits<std::int64_t>::max());
    ASSERT_EQ(formatIso8601(latest), "2262-04-11T23:47:16Z");

    EXPECT_EQ(FS::modificationDate(dir / "tree/future.bin"), latest);
    EXPECT_EQ(FileMeasurer{}.measure(dir / "tree").newestModification, latest);
    ScanOptions options;
    options.largeFileThreshold = 1'000;
    const auto inventory =
        WorkspaceInventory::build({dir / "tree"}, options, UserFolders::defaultsFor(dir.path()));
    ASSERT_EQ(inventory.largeFiles.size(), 1u);
    EXPECT_EQ(inventory.largeFiles.front().modified, latest);
}

TEST(FileMeasurer, HardLinksCountOnceAcrossMeasurersSharingALedger) {
    test::TempDir dir;
    test::writeFileOfSize(dir / "first/data", 100000);
    link(dir / "first/data", dir / "first/again");
    test::makeDirs(dir / "second");
    link(dir / "first/data", dir / "second/third");
    test::writeFileOfSize(dir / "second/own", 3000);
    const std::int64_t dataBlocks = blocksOf(dir / "first/data");

    for (const auto& pool : {std::shared_ptr<WalkPool>{}, eagerPool()}) {
        SCOPED_TRACE(pool ? "pool" : "alone");
        const auto ledger = std::make_shared<InodeLedger>();
        const FileMeasurer shared{ledger, pool};
        const MeasureResult first = shared.measure(dir / "first");
        EXPECT_EQ(first.fileCount, 1);
        EXPECT_EQ(first.hardLinkedSkipped, 1);
        EXPECT_EQ(first.logicalBytes, 100000);
        EXPECT_EQ(first.allocatedBytes, blocksOf(dir / "first") + dataBlocks);
        const auto notes = first.byteMeasurement({}).notes;
        EXPECT_EQ(notes.front(), (LocalizedText{"measure.note.hardlinks", {"1"}}));

        // Another measurement of the same scan (a second measurer, same ledger) skips the file too.
        const MeasureResult second = FileMeasurer{ledger, pool}.start(dir / "second").wait();
        EXPECT_EQ(second.fileCount, 1);
        EXPECT_EQ(second.hardLinkedSkipped, 1);
        EXPECT_EQ(second.logicalBytes, 3000);

        // Without a ledger every link counts.
        const MeasureResult unshared = FileMeasurer{.pool = pool}.measure(dir / "first");
        EXPECT_EQ(unshared.fileCount, 2);
        EXPECT_EQ(unshared.hardLinkedSkipped, 0);
        EXPECT_EQ(unshared.allocatedBytes, blocksOf(dir / "first") + 2 * dataBlocks);
    }
}

TEST(FileMeasurer, AHardLinkCountsInTheEarlierAdaptersTurnWhateverTheTiming) {
    test::TempDir dir;
    test::writeFileOfSize(dir / "early/data", 100000);
    test::makeDirs(dir / "late");
    link(dir / "early/data", dir / "late/data");
    test::writeFileOfSize(dir / "plain/own", 3000);
    const auto ledger = std::make_shared<InodeLedger>();
    const auto turns = std::make_shared<LedgerTurns>(2);
    const auto pool = eagerPool();
    const FileMeasurer early{ledger, pool, LedgerTurn{turns, 0}};
    const FileMeasurer late{ledger, pool, LedgerTurn{turns, 1}};

    // The later adapter's tree is walked first; its claim waits until the earlier adapter has finished.
    PendingMeasurement lateMeasurement = late.start(dir / "late");
    lateMeasurement.walkWhatIsQueued();
    auto lateResult = std::async(std::launch::async, [&] { return lateMeasurement.wait(); });
    EXPECT_EQ(lateResult.wait_for(100ms), std::future_status::timeout);
    // A tree without hard-linked files has nothing to claim and never waits.
    auto plainResult = std::async(std::launch::async, [&] { return late.measure(dir / "plain"); });
    ASSERT_EQ(plainResult.wait_for(kMeasureWait), std::future_status::ready);
    EXPECT_EQ(plainResult.get().logicalBytes, 3000);

    const MeasureResult earlyResult = early.measure(dir / "early");
    turns->finish(0);
    ASSERT_EQ(lateResult.wait_for(kMeasureWait), std::future_status::ready);
    const MeasureResult lateCounts = lateResult.get();
    EXPECT_EQ(earlyResult.fileCount, 1);
    EXPECT_EQ(earlyResult.logicalBytes, 100000);
    EXPECT_EQ(earlyResult.hardLinkedSkipped, 0);
    EXPECT_EQ(lateCounts.fileCount, 0);
    EXPECT_EQ(lateCounts.logicalBytes, 0);
    EXPECT_EQ(lateCounts.hardLinkedSkipped, 1);
}

TEST(FileMeasurer, SkipNamesApplyToFoldersBelowTheRootOnly) {
    test::TempDir dir;
    const std::string root = dir / "cache";  // the root carries a skipped name and is still walked
    test::writeFileOfSize(root + "/cache/big", 200000);
    test::writeFileOfSize(root + "/deeper/cache/big", 200000);
    test::writeFileOfSize(root + "/keep/file", 1000);
    test::writeFileOfSize(root + "/keep/cache", 2000);  // a file of that name counts

    const MeasureResult result = measureEveryWay(root, {"cache"});
    EXPECT_EQ(result.fileCount, 2);
    EXPECT_EQ(result.logicalBytes, 3000);
    // The skipped folders' own blocks are counted, their contents are not.
    EXPECT_EQ(result.allocatedBytes,
              allocatedOfTree(root) - blocksOf(root + "/cache/big") - blocksOf(root + "/deeper/cache/big"));
    EXPECT_EQ(FileMeasurer{}.measure(root).fileCount, 4);
}

TEST(FileMeasurer, TheScansMeasurementsNeverEnterTheHomeTrash) {
    test::TempDir dir;
    const std::string local = dir / "home/.local";
    test::writeFileOfSize(local + "/share/Trash/files/old.iso", 200000);
    test::writeFileOfSize(local + "/share/Trash/info/old.iso.trashinfo", 100);
    test::writeFileOfSize(local + "/share/notes/Trash/kept", 1000);  // a folder of that name elsewhere
    const ScanContext context = test::makeScanContext(dir / "home");

    const MeasureResult result = context.measurer().measure(local);
    EXPECT_EQ(result.fileCount, 1);
    EXPECT_EQ(result.logicalBytes, 1000);
    // The Trash folder's own blocks count, its contents do not.
    EXPECT_EQ(result.allocatedBytes, allocatedOfTree(local) - allocatedOfTree(local + "/share/Trash") +
                                         blocksOf(local + "/share/Trash"));
    FileMeasurer onThePool = context.measurer();
    onThePool.pool = eagerPool();
    EXPECT_EQ(onThePool.measure(local), result);
    // The Trash finding measures the Trash's own contents.
    EXPECT_EQ(context.measurer().measure(local + "/share/Trash/files").logicalBytes, 200000);
}

TEST(FileMeasurer, UnreadableRootAndSubfolder) {
    test::TempDir dir;
    const std::string root = dir / "tree";
    test::writeFileOfSize(root + "/readable", 4000);
    test::writeFileOfSize(root + "/locked/secret", 9000);
    test::writeFileOfSize(dir / "closed/secret", 9000);
    // Everything the unprivileged walk can see: all but the locked folder's contents.
    const std::int64_t visible = allocatedOfTree(root) - blocksOf(root + "/locked/secret");
    ASSERT_EQ(::chmod((root + "/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);

    const auto outcome = test::runUnprivileged([&] {
        return summary(measureEveryWay(root)) + "|" + summary(measureEveryWay(dir / "closed")) +
               (::testing::Test::HasFailure() ? " (not the same every way)" : "");
    });
    ASSERT_TRUE(outcome);
    // The locked folder is one unreadable entry; its own blocks still count.
    EXPECT_EQ(*outcome, "4000 " + std::to_string(visible) + " 1 1 0 rootReadable|0 0 0 0 0 rootUnreadable");

    MeasureResult partial;
    partial.logicalBytes = 4000;
    partial.allocatedBytes = visible;
    partial.unreadableEntries = 1;
    const ByteMeasurement size = partial.byteMeasurement({});
    EXPECT_EQ(size.confidence, MeasurementConfidence::partial);
    EXPECT_EQ(size.notes.front(), (LocalizedText{"measure.note.unreadable", {"1"}}));
}

/// Without the right to mount: walks towards a mount point of this system that holds another device
/// than its parent folder and tells whether the walk reported anything inside it.
std::optional<bool> walkEntersAnExistingMount() {
    for (const auto& entry : MountTable::readMountInfo()) {
        const std::string& mount = entry.mountPoint;
        const std::string parent = FS::parentPath(mount);
        const auto mountDevice = FS::deviceNumber(mount);
        if (mount == "/" || !mountDevice || mountDevice == FS::deviceNumber(parent) ||
            !FS::isDirectory(mount)) {
            continue;
        }
        bool entered = false;
        FTSWalker::walk(parent, false, [&](const FTSWalker::Entry& e) {
            const std::string path(e.path);
            entered = entered || path.starts_with(mount + "/");
            // Only the folders on the way to the mount point are listed.
            const bool onTheWay = path == mount || mount.starts_with(path == "/" ? path : path + "/");
            return e.info == Info::directoryPre && !onTheWay ? Decision::skip : Decision::continueWalk;
        });
        return entered;
    }
    return std::nullopt;
}

TEST(FileMeasurer, DoesNotEnterAMountPoint) {
    test::TempDir dir;
    const std::string root = dir / "tree";
    test::writeFileOfSize(root + "/outside", 5000);
    test::makeDirs(root + "/mnt");
    const auto outcome = test::runWithPrivateMount(root + "/mnt", [&] {
        test::writeFileOfSize(root + "/mnt/inside", 1'000'000);
        const std::int64_t expected = blocksOf(root) + blocksOf(root + "/outside") + blocksOf(root + "/mnt");
        return summary(measureEveryWay(root)) + "|" + std::to_string(expected) +
               (::testing::Test::HasFailure() ? " (not the same every way)" : "");
    });
    if (outcome) {
        const auto bar = outcome->find('|');
        EXPECT_EQ(outcome->substr(0, bar), "5000 " + outcome->substr(bar + 1) + " 1 0 0 rootReadable");
        return;
    }
    const auto entered = walkEntersAnExistingMount();
    if (!entered) {
        GTEST_SKIP() << "no mount can be made and no mount point below another device exists";
    }
    EXPECT_FALSE(*entered);
}

/// Holds up a pool's worker until it is opened.
class GateTask final : public WalkPool::Task {
public:
    explicit GateTask(std::shared_future<void> open) : open_(std::move(open)) {}
    void run() noexcept override { open_.wait(); }
    [[nodiscard]] const void* owner() const noexcept override { return this; }

private:
    std::shared_future<void> open_;
};

TEST(FileMeasurer, AStopEndsThePartsOfATreeHandedOnAndKeepsWhatWasCounted) {
    test::TempDir dir;
    const std::string root = dir / "tree";
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 10; ++j) {
            test::writeFileOfSize(root + "/d" + std::to_string(i) + "/f" + std::to_string(j), 100);
        }
    }
    // The pool's only worker is held up, so the parts the caller hands on wait in its queue.
    const auto pool = std::make_shared<WalkPool>(1, WalkPool::HandOff::always);
    std::promise<void> gate;
    pool->submit(std::make_unique<GateTask>(gate.get_future().share()));
    std::stop_source stop;
    PendingMeasurement measurement = FileMeasurer{.pool = pool}.start(root, {}, stop.get_token());
    measurement.walkWhatIsQueued();

    stop.request_stop();
    gate.set_value();
    const MeasureResult result = measurement.wait();
    EXPECT_TRUE(result.cancelled);
    EXPECT_GT(result.fileCount, 0);
    EXPECT_LT(result.fileCount, 80);
    EXPECT_EQ(result.byteMeasurement({}).confidence, MeasurementConfidence::partial);
}

TEST(FileMeasurer, CancellationStopsTheWalkAndMarksTheResult) {
    test::TempDir dir;
    test::writeFileOfSize(dir / "a/file", 1000);
    std::stop_source source;
    source.request_stop();
    const MeasureResult result = FileMeasurer{}.measure(dir.path(), {}, source.get_token());
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.fileCount, 0);
    EXPECT_EQ(result.allocatedBytes, 0);
}

TEST(MeasureResult, ByteMeasurementForEachOutcome) {
    const Date when = *parseIso8601("2026-12-14T09:30:00Z");
    const LocalizedText clones{"measure.note.apfsClones", {}};
    MeasureResult missing;
    missing.rootMissing = true;
    MeasureResult unreadableRoot;
    unreadableRoot.rootUnreadable = true;
    unreadableRoot.unreadableEntries = 2;
    MeasureResult everything;
    everything.logicalBytes = 10;
    everything.allocatedBytes = 4096;
    everything.unreadableEntries = 3;
    everything.datalessFiles = 2;
    everything.hardLinkedSkipped = 1;
    MeasureResult cancelled;
    cancelled.allocatedBytes = 8192;
    cancelled.logicalBytes = 5;
    cancelled.cancelled = true;
    MeasureResult clean;
    clean.allocatedBytes = 4096;
    clean.logicalBytes = 7;
    clean.datalessFiles = 1;  // neither dataless files nor skipped links lower the confidence
    clean.hardLinkedSkipped = 4;

    struct Case {
        MeasureResult result;
        ByteMeasurement expected;
    };
    const std::vector<Case> cases{
        {missing,
         {std::nullopt, std::nullopt, std::nullopt, MeasurementConfidence::unavailable, when, {clones}}},
        {unreadableRoot,
         {std::nullopt,
          std::nullopt,
          std::nullopt,
          MeasurementConfidence::unavailable,
          when,
          {{"measure.note.unreadable", {"2"}}, clones}}},
        {everything,
         {10,
          4096,
          4096,
          MeasurementConfidence::partial,
          when,
          {{"measure.note.unreadable", {"3"}},
           {"measure.note.dataless", {"2"}},
           {"measure.note.hardlinks", {"1"}},
           clones}}},
        {cancelled, {5, 8192, 8192, MeasurementConfidence::partial, when, {clones}}},
        {clean,
         {7,
          4096,
          4096,
          MeasurementConfidence::measured,
          when,
          {{"measure.note.dataless", {"1"}}, {"measure.note.hardlinks", {"4"}}, clones}}},
        {MeasureResult{}, {0, 0, 0, MeasurementConfidence::measured, when, {clones}}}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].result.byteMeasurement(when), cases[i].expected) << i;
    }
}

}  // namespace
}  // namespace tovra

// Full scans whose trees are walked by pools of different sizes: the session is the same whatever the
// size, and a stop ends the walks under way and leaves no thread behind.

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/engine/DiskScanner.hpp"
#include "TovraCore/model/Json.hpp"
#include "support/DeveloperHome.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"
#include "support/ToolDataFixtures.hpp"

namespace tovra {
namespace {

using test::TypicalDeveloperHome;

/// Changes the tree when the scanner lists the processes: after the inventory walk, before any adapter
/// starts, so every scan meets the change at the same point.
class ListingThatChangesTheTree final : public ProcessListing {
public:
    explicit ListingThatChangesTheTree(std::function<void()> change) : change_(std::move(change)) {}
    [[nodiscard]] ProcessTable list() const override {
        change_();
        return ProcessTable{{}, true};
    }

private:
    std::function<void()> change_;
};

/// The session's JSON without what differs from one scan to the next anyway: its id, its times, the
/// free space of the disk and the time each size was taken.
std::string comparableJson(const ScanSession& session) {
    json::Json document = json::encode(session);
    for (const char* key : {"id", "startedAt", "finishedAt", "disk"}) {
        document.erase(key);
    }
    for (auto& finding : document["findings"]) {
        finding["size"].erase("measuredAt");
    }
    return document.dump(1);
}

const json::Json* findingWithID(const json::Json& session, const std::string& id) {
    for (const auto& finding : session["findings"]) {
        if (finding["id"] == id) {
            return &finding;
        }
    }
    return nullptr;
}

bool hasNote(const json::Json& finding, const std::string& key, const std::string& argument) {
    for (const auto& note : finding["size"]["notes"]) {
        if (note["key"] == key && note["args"] == json::Json::array({argument})) {
            return true;
        }
    }
    return false;
}

std::size_t threadCount() {
    std::size_t count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    while (tasks != nullptr) {
        const dirent* entry = ::readdir(tasks);
        if (entry == nullptr) {
            break;
        }
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    if (tasks != nullptr) {
        ::closedir(tasks);
    }
    return count;
}

TEST(ParallelScan, TheSessionIsTheSameWhateverThePoolSize) {
    const test::DefaultXdgFolders defaultFolders;
    TypicalDeveloperHome fixture;
    test::DeveloperHome& home = fixture.home;
    (void)test::writeToolDataHome(home.home());

    // Trees wide enough to be shared between walkers.
    const std::string modules = fixture.sketch + "/node_modules";
    for (int i = 0; i < 40; ++i) {
        const std::string package = modules + "/pkg-" + std::to_string(i);
        for (const char* file : {"package.json", "index.js", "lib/a.js", "lib/b.js"}) {
            test::writeFile(package + "/" + file, std::string(100 + i, 'x'));
        }
    }
    // Files that two adapters' folders share: the earlier adapter in the list counts them.
    test::makeDirs(home.path(".npm/_cacache/content-v2"));
    test::makeHardLink(fixture.shop + "/node_modules/left-pad/data.bin",
                       home.path(".npm/_cacache/content-v2/left-pad.tgz"));
    test::makeHardLink(fixture.api + "/bin/Debug/data.bin", home.path(".nuget/packages/shared.dll"));
    // A folder that cannot be read in the scan folder and one in a measured tree; a name that is not
    // UTF-8.
    test::writeFile(home.path("Projects/locked/secret"), "x");
    test::writeFile(modules + "/secret/key", "x");
    test::makeDirs(home.path("Projects/notes-\xff"));
    // After the inventory walk, a package vanishes and another is swapped for a link to a folder
    // elsewhere; both come back for the next scan.
    const std::string vanished = modules + "/pkg-7";
    const std::string swapped = modules + "/pkg-3";
    const std::string decoy = home.path("decoy");
    test::writeFile(decoy + "/bait", std::string(5000, 'y'));
    const auto change = [&] {
        std::filesystem::rename(vanished, home.path("vanished"));
        std::filesystem::rename(swapped, home.path("swapped"));
        std::filesystem::create_directory_symlink(decoy, swapped);
    };
    const auto restore = [&] {
        std::filesystem::rename(home.path("vanished"), vanished);
        std::filesystem::remove(swapped);
        std::filesystem::rename(home.path("swapped"), swapped);
    };
    test::giveAwayTree(home.home());
    test::changeMode(home.path("Projects/locked"), 0);
    test::changeMode(modules + "/secret", 0);

    ScanOptions options;
    options.selectedRoots = home.scanFolders();
    options.largeFileThreshold = TypicalDeveloperHome::kLargeFileThreshold;
    options.installerThreshold = TypicalDeveloperHome::kInstallerThreshold;
    const auto outcome = test::runUnprivileged([&] {
        std::string sessions;
        for (const int poolSize : {1, 2, 8}) {
            const DiskScanner scanner{DefaultAdapters::all(),
                                      RuleBook::load(),
                                      test::noToolRunner(),
                                      std::make_shared<ListingThatChangesTheTree>(change),
                                      home.home(),
                                      3};
            options.poolSize = poolSize;
            const ScanSession session = scanner.scan(options, {}, {}, {});
            restore();
            sessions += comparableJson(session) + "\n====\n";
        }
        return sessions;
    });
    ASSERT_TRUE(outcome);

    std::vector<std::string> sessions;
    for (std::size_t start = 0, end = 0; (end = outcome->find("\n====\n", start)) != std::string::npos;
         start = end + 6) {
        sessions.push_back(outcome->substr(start, end - start));
    }
    ASSERT_EQ(sessions.size(), 3U);
    EXPECT_EQ(sessions[1], sessions[0]) << "pool of 2";
    EXPECT_EQ(sessions[2], sessions[0]) << "pool of 8";

    // What the sessions hold: the shared files counted in the Node and .NET findings, the package
    // caches skipping them; the unreadable folder inside node_modules makes that size partial; the
    // swapped package counts as a link only.
    const json::Json session = json::Json::parse(sessions[0]);
    const json::Json* shop = findingWithID(session, "node.modules:" + fixture.shop + "/node_modules");
    const json::Json* api = findingWithID(session, "dotnet.build:" + fixture.api + "/bin");
    const json::Json* npm = findingWithID(session, "packages.cache:" + home.path(".npm/_cacache"));
    const json::Json* nuget = findingWithID(session, "packages.cache:" + home.path(".nuget/packages"));
    const json::Json* sketch = findingWithID(session, "node.modules:" + modules);
    ASSERT_TRUE(shop && api && npm && nuget && sketch);
    EXPECT_FALSE(hasNote(*shop, "measure.note.hardlinks", "1"));
    EXPECT_FALSE(hasNote(*api, "measure.note.hardlinks", "1"));
    EXPECT_TRUE(hasNote(*npm, "measure.note.hardlinks", "1"));
    EXPECT_TRUE(hasNote(*nuget, "measure.note.hardlinks", "1"));
    EXPECT_EQ((*npm)["size"]["logicalBytes"], test::kPayloadBytes);
    EXPECT_TRUE(hasNote(*sketch, "measure.note.unreadable", "1"));
    EXPECT_EQ((*sketch)["size"]["confidence"], "partial");
    // left-pad's data, 39 packages of 4 files (the vanished one gone, the swapped one a link), and
    // the secret that cannot be read.
    std::int64_t packageBytes = static_cast<std::int64_t>(test::kPayloadBytes);
    for (int i = 0; i < 40; ++i) {
        packageBytes += i == 7 || i == 3 ? 0 : 4 * (100 + i);
    }
    EXPECT_EQ((*sketch)["size"]["logicalBytes"], packageBytes);
    std::set<std::string> issues;
    for (const auto& issue : session["issues"]) {
        issues.insert(issue["kind"].get<std::string>() + " " + issue["path"].get<std::string>());
    }
    EXPECT_EQ(issues, (std::set<std::string>{"permissionDenied " + home.path("Projects/locked"),
                                             "other " + home.path("Projects")}));
}

/// Starts measuring a tree, asks the scan to stop while the walk is under way, and keeps the result.
class StopWhileWalking final : public ScannerAdapter {
public:
    StopWhileWalking(std::string tree, std::stop_source stop)
        : tree_(std::move(tree)), stop_(std::move(stop)) {}

    [[nodiscard]] std::string_view id() const override { return "stopper"; }
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override {
        PendingMeasurement measurement = context.measurer().start(tree_, {}, context.stop);
        stop_.request_stop();
        *result = measurement.wait();
        return {};
    }

    std::shared_ptr<MeasureResult> result = std::make_shared<MeasureResult>();

private:
    std::string tree_;
    std::stop_source stop_;
};

TEST(ParallelScan, AStopDuringTheWalksEndsThemAndLeavesNoThreadBehind) {
    // Large enough that the walkers cannot finish it while the thread that asks them to stop waits for
    // a processor, as it may on a loaded machine of two cores.
    constexpr int kFolders = 160;
    constexpr int kFilesPerFolder = 100;
    test::TempDir dir;
    for (int i = 0; i < kFolders; ++i) {
        for (int j = 0; j < kFilesPerFolder; ++j) {
            test::writeFile(dir / ("tree/d" + std::to_string(i) + "/f" + std::to_string(j)), "x");
        }
    }
    std::stop_source stop;
    auto stopper = std::make_shared<StopWhileWalking>(dir / "tree", stop);
    const auto listing = std::make_shared<test::FixedProcessListing>();
    const DiskScanner scanner{{stopper}, {}, test::noToolRunner(), listing, dir / "home", 1};
    ScanOptions options;
    options.poolSize = 4;

    // A thread started and joined first, so that threads a runtime starts with the first one (a
    // sanitizer's) are there before the count.
    std::thread([] {}).join();
    const std::size_t threadsBefore = threadCount();
    const ScanSession session = scanner.scan(options, {}, {}, stop.get_token());
    EXPECT_EQ(threadCount(), threadsBefore);

    EXPECT_TRUE(stopper->result->cancelled);
    EXPECT_LT(stopper->result->fileCount, kFolders * kFilesPerFolder);
    EXPECT_TRUE(session.cancelled);
    ASSERT_FALSE(session.issues.empty());
    EXPECT_EQ(session.issues.back().message.key, "issue.cancelled");
}

}  // namespace
}  // namespace tovra

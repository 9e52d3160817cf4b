// A home, data home, cache home or Download folder reached through a symbolic link, a protected folder
// that is itself a link, a home seen through a bind mount: the scan shows as cleanable exactly what it
// shows for a home without links, the run cleans all of it, and nothing in a protected folder or in the
// Trash is ever offered, nor moved by a plan that says it may be.

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/engine/DiskScanner.hpp"
#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/execution/PlanBuilder.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

/// A file of 60 MB (sparse), above the large-file threshold of 50 MB the scans use.
void makeLarge(const std::string& path) {
    test::writeSparseFile(path, 60'000'000);
}

/// Where the link of a layout points: the folder that really holds what the home's defaults name.
struct Layout {
    const char* name;
    bool linkedHome = false;
    /// "~/.local/share" is a link to a folder in the home, so that a walk of the home meets it.
    bool linkedDataHome = false;
    /// "~/.cache" is a link to a folder on the side.
    bool linkedCacheHome = false;
    /// "~/Downloads" is a link to a folder inside the scan folder "~/work".
    bool linkedDownloads = false;
};

/// A home of one layout, with the real folders behind its links.
struct LinkedHome {
    explicit LinkedHome(const Layout& layout) {
        realHome = layout.linkedHome ? dir / "disk/home" : home;
        test::makeDirs(realHome + "/.local");
        if (layout.linkedHome) {
            test::makeLink(realHome, home);
        }
        dataHome = layout.linkedDataHome ? realHome + "/stash/share" : realHome + "/.local/share";
        cacheHome = layout.linkedCacheHome ? dir / "disk/cache" : realHome + "/.cache";
        downloads = layout.linkedDownloads ? realHome + "/work/downloads" : realHome + "/Downloads";
        for (const auto& [real, given] :
             {std::pair{dataHome, "/.local/share"}, std::pair{cacheHome, "/.cache"},
              std::pair{downloads, "/Downloads"}}) {
            test::makeDirs(real);
            if (real != realHome + given) {
                test::makeLink(real, realHome + given);
            }
        }

        // Protected: a key store, mail, our own data folder, container storage, the keyrings, the Trash.
        large(realHome + "/.gnupg/private-keys.bin");
        large(realHome + "/.thunderbird/p/Mail/INBOX");
        large(dataHome + "/tovra/last-scan.json");
        large(dataHome + "/containers/storage/layer.tar");
        large(dataHome + "/keyrings/login.keyring");
        large(dataHome + "/Trash/files/old.iso");
        test::writeFile(dataHome + "/Trash/files/app/package.json", "{}");
        test::writeFile(dataHome + "/Trash/files/app/node_modules/x/index.js", "x");
        test::writeFile(dataHome + "/Trash/info/old.iso.trashinfo",
                        "[Trash Info]\nPath=" + home + "/old.iso\nDeletionDate=2026-12-01T10:00:00\n");
        // Cleanable: package caches, a device the emulator describes by the home as it saw it, an
        // installer, a project's dependencies, large files in the scan folders.
        test::writeFile(realHome + "/.npm/_cacache/index", "npm");
        test::writeFile(cacheHome + "/pip/wheels/a.whl", "pip");
        test::writeFile(realHome + "/.android/avd/Pixel.ini", "path=" + home + "/.android/avd/Pixel.avd\n");
        test::writeFile(realHome + "/.android/avd/Pixel.avd/config.ini", "hw.device.name=pixel\n");
        large(downloads + "/setup.iso");
        test::writeFile(realHome + "/work/app/package.json", "{}");
        test::writeFile(realHome + "/work/app/node_modules/left-pad/index.js", "x");
        large(realHome + "/work/movie.mkv");
        large(dataHome + "/games/world.bin");
    }

    static void large(const std::string& path) { makeLarge(path); }

    /// `path` with the real folder it lies in written as the home's default for it.
    [[nodiscard]] std::string place(const std::string& path) const {
        for (const auto& [real, shown] :
             {std::pair{downloads, "~/Downloads"}, std::pair{dataHome, "~/.local/share"},
              std::pair{cacheHome, "~/.cache"}, std::pair{realHome, "~"}}) {
            if (path == real || path.starts_with(real + "/")) {
                return shown + path.substr(real.size());
            }
        }
        return path;
    }

    test::TempDir dir;
    const std::string home = dir / "home";
    std::string realHome;
    std::string dataHome;
    std::string cacheHome;
    std::string downloads;
};

/// What one scan of `folders` (as the user chose them) shows as cleanable, as "rule place", after the
/// run of a plan of all of it; every item of that run must have been moved to the Trash. The home is
/// given as `home` says, by default as the fixture names it.
std::set<std::string> scanAndClean(const LinkedHome& fixture, const std::vector<std::string>& folders,
                                   std::optional<std::string> givenHome = std::nullopt) {
    const std::string home = givenHome.value_or(fixture.home);
    const RuleBook rules = RuleBook::load();
    DiskScanner scanner =
        appScanner(DefaultAdapters::all(), rules, std::make_shared<test::FixedProcessListing>(), home);
    scanner.runner = test::noToolRunner();
    const ScanSession session = scanner.scan(appScanOptions(folders, 50), {}, nullptr, {});

    std::set<std::string> cleanable;
    std::set<std::string> selected;
    for (const Finding& finding : session.findings) {
        const std::string place = fixture.place(finding.targets.front().path.value_or(""));
        // The Trash is looked at as a whole, never entered.
        if (place.starts_with("~/.local/share/Trash")) {
            EXPECT_EQ(finding.ruleID + " " + place, "system.trash ~/.local/share/Trash/files");
        }
        if (finding.isCleanable()) {
            cleanable.insert(finding.ruleID + " " + place);
            selected.insert(finding.id);
        }
    }

    const auto [plan, rejections] =
        PlanBuilder::build(session, selected, rules, {}, std::chrono::system_clock::now());
    EXPECT_TRUE(rejections.empty());
    const Executor executor(rules, SafetyPolicy::forEnvironment(home), test::noToolRunner(),
                            std::make_shared<test::FixedProcessListing>(),
                            std::make_shared<SystemTrasher>(home + "/.local/share"), home,
                            [] { return std::chrono::system_clock::now(); });
    const ExecutionReport report = executor.execute(plan, {}, nullptr, {}, {});
    for (const ItemResult& result : report.items) {
        EXPECT_EQ(result.status, ItemStatus::succeeded)
            << fixture.place(result.item.target.path.value_or("")) << " "
            << (result.reason ? test::describe(*result.reason) : std::string());
    }
    return cleanable;
}

/// What a scan of the home folder of a `LinkedHome` shows as cleanable, whatever its layout: only what
/// the rules name.
const std::set<std::string> kCleanableFromTheHome{
    "packages.cache ~/.npm/_cacache", "packages.cache ~/.cache/pip", "android.avd ~/.android/avd/Pixel.avd",
    "files.installer ~/Downloads/setup.iso"};

TEST(LinkedFolders, TheReviewAndTheRunSeeWhatARealHomeShows) {
    const test::DefaultXdgFolders defaults;
    const std::vector<Layout> layouts{
        {"real"},
        {"linkedHome", true},
        {"linkedDataHome", false, true},
        {"linkedCacheHome", false, false, true},
        {"linkedDownloads", false, false, false, true},
    };
    // With the home as the scan folder only what the rules name is cleanable there; the data home and
    // a work folder as scan folders open their large files, never those of a protected folder.
    const std::set<std::string> fromTheDataHomeAndWork{"files.large ~/work/movie.mkv",
                                                       "files.large ~/.local/share/games/world.bin",
                                                       "node.modules ~/work/app/node_modules"};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const LinkedHome fixture(layout);
        EXPECT_EQ(scanAndClean(fixture, {fixture.home}), kCleanableFromTheHome);
        EXPECT_EQ(scanAndClean(fixture, {fixture.home + "/.local/share", fixture.home + "/work"}),
                  fromTheDataHomeAndWork);
        // Nothing protected moved, the Trash's own item included.
        for (const std::string& kept :
             {fixture.realHome + "/.gnupg/private-keys.bin", fixture.dataHome + "/tovra/last-scan.json",
              fixture.dataHome + "/containers/storage/layer.tar", fixture.dataHome + "/Trash/files/old.iso",
              fixture.realHome + "/.thunderbird/p/Mail/INBOX",
              fixture.dataHome + "/keyrings/login.keyring"}) {
            EXPECT_TRUE(test::pathExists(kept)) << fixture.place(kept);
        }
    }
}

TEST(LinkedFolders, AHomeWrittenWithDoubledOrTrailingSlashesIsThePlainHome) {
    const test::DefaultXdgFolders defaults;
    for (const char* written : {"//home/", "/home//"}) {
        SCOPED_TRACE(written);
        const LinkedHome fixture(Layout{"real"});
        EXPECT_EQ(scanAndClean(fixture, {fixture.home}, fixture.dir.path() + written), kCleanableFromTheHome);
    }
}

/// Folders and how a path in each is written for comparison, the first that holds a path winning.
using Places = std::vector<std::pair<std::string, std::string>>;

std::string placed(const std::string& path, const Places& places) {
    for (const auto& [folder, shown] : places) {
        if (path == folder || path.starts_with(folder + "/")) {
            return shown + path.substr(folder.size());
        }
    }
    return path;
}

/// A scan of `folders` for `home`, then two runs of what it found: a plan of every cleanable finding,
/// all of which must move (and, with `putBack`, then go back where they were), and a plan that takes
/// every other finding of a rule that moves to the Trash as cleanable (as a plan kept from an older
/// version might), none of which may. One line "rule place" per cleanable finding, in order, then one
/// per item that went the wrong way.
std::string scanPlanAndRun(const std::string& home, const std::vector<std::string>& folders,
                           const Places& places, bool putBack = false) {
    const RuleBook rules = RuleBook::load();
    DiskScanner scanner =
        appScanner(DefaultAdapters::all(), rules, std::make_shared<test::FixedProcessListing>(), home);
    scanner.runner = test::noToolRunner();
    ScanSession session = scanner.scan(appScanOptions(folders, 50), {}, nullptr, {});

    std::set<std::string> lines;
    std::set<std::string> cleanable;
    std::set<std::string> notCleanable;
    for (Finding& finding : session.findings) {
        const CleanupRule* rule = rules.rule(finding.ruleID);
        if (finding.isCleanable()) {
            lines.insert(finding.ruleID + " " + placed(finding.primaryPath().value_or(""), places));
            cleanable.insert(finding.id);
        } else if (rule != nullptr && rule->operation == OperationKind::moveToTrash &&
                   finding.dataClass != DataClass::unknown) {
            finding.operation = OperationKind::moveToTrash;
            finding.protection = ProtectionState::inactiveVerified;
            notCleanable.insert(finding.id);
        }
    }
    std::string outcome;
    for (const auto& line : lines) {
        outcome += line + "\n";
    }

    const Executor executor(rules, SafetyPolicy::forEnvironment(home), test::noToolRunner(),
                            std::make_shared<test::FixedProcessListing>(),
                            std::make_shared<SystemTrasher>(home + "/.local/share"), home,
                            [] { return std::chrono::system_clock::now(); });
    for (const auto& [selected, shouldMove] : {std::pair{cleanable, true}, std::pair{notCleanable, false}}) {
        const auto [plan, rejections] =
            PlanBuilder::build(session, selected, rules, {}, std::chrono::system_clock::now());
        for (const PlanRejection& rejection : rejections) {
            outcome += "rejected " + rejection.findingID + " " + test::describe(rejection.reason) + "\n";
        }
        for (const ItemResult& result : executor.execute(plan, {}, nullptr, {}, {}).items) {
            const std::string path = result.item.target.path.value_or("");
            if ((result.status == ItemStatus::succeeded) != shouldMove) {
                outcome += std::string(shouldMove ? "not moved " : "moved ") + placed(path, places) + " " +
                           (result.reason ? test::describe(*result.reason) : std::string()) + "\n";
            } else if (shouldMove && putBack &&
                       TrashRestorer::restore(
                           {result.trashedPath.value_or(""), path, result.originalIdentity}, path,
                           home + "/.local/share") != RestoreOutcome::restored(path)) {
                outcome += "not put back " + placed(path, places) + "\n";
            }
        }
    }
    return outcome;
}

TEST(LinkedFolders, ProtectedFoldersLinkedIntoTheScanFolderAreNeverCleaned) {
    const test::DefaultXdgFolders defaults;
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "real");
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string data = dir / "data";
        const std::vector<std::string> kept =
            test::makeMailAndKeyStores(home, linked ? std::optional<std::string>(data) : std::nullopt);
        makeLarge(data + "/movie.mkv");

        EXPECT_EQ(scanPlanAndRun(home, {data}, {{data, "/data"}, {home, "~"}}),
                  "files.large /data/movie.mkv\n");
        for (const std::string& path : kept) {
            EXPECT_TRUE(test::pathExists(path)) << path;
        }
    }
}

/// The package caches of npm and Gradle kept in `disk` by links from `home` (npm's through a second
/// link): what the scan offers and what the runs and the put back did, then the caches as they are.
std::string cleanLinkedToolFolders(const std::string& home, const std::string& disk) {
    test::makeLinkedToolFolders(home, disk);
    return scanPlanAndRun(home, {home}, {{disk, "/disk"}, {home, "~"}}, true) + "--\n" +
           test::readFile(disk + "/npm/_cacache/index") + " " +
           test::readFile(disk + "/gradle/caches/modules/a.jar");
}

TEST(LinkedFolders, ToolFoldersLinkedToADataDiskAreCleanedThereAndPutBack) {
    const test::DefaultXdgFolders defaults;
    const std::string expected =
        "packages.cache /disk/gradle/caches\npackages.cache /disk/npm/_cacache\n--\nnpm gradle";
    {
        const test::TempDir dir;
        EXPECT_EQ(cleanLinkedToolFolders(dir / "home", dir / "disk"), expected);
    }
    // The disk as a file system of its own, whose items go to its own Trash.
    if (!test::canMakeOwnDevice()) {
        GTEST_SKIP() << "no file system can be mounted here (needs root)";
    }
    const test::TempDir dir;
    test::makeDirs(dir / "disk");
    const auto onItsOwnDisk = test::runWithPrivateMount(
        dir / "disk", [&] { return cleanLinkedToolFolders(dir / "home", dir / "disk"); });
    EXPECT_EQ(onItsOwnDisk.value_or("<child failed>"), expected);
}

TEST(LinkedFolders, ToolFoldersLinkedToTheHomeTheRootOrAKeyStoreOfferNothing) {
    const test::DefaultXdgFolders defaults;
    test::TempDir dir;
    const std::string home = dir / "home";
    // Folders of the user's own that happen to bear a cache's name, where the links lead.
    const std::vector<std::string> kept{home + "/_cacache/notes.txt", home + "/.ssh/caches/id_ed25519",
                                        home + "/Documents/packages/report.odt"};
    for (const std::string& file : kept) {
        test::writeFile(file, "mine");
    }
    test::makeLink(home, home + "/.npm");
    test::makeLink(home + "/.ssh", home + "/.gradle");
    test::makeLink(home + "/Documents", home + "/.nuget");
    test::makeLink("/", home + "/.android");
    test::makeLink(dir / "gone", home + "/.ollama");
    test::makeLink(home + "/.lmstudio", home + "/.lmstudio");

    EXPECT_EQ(scanPlanAndRun(home, {home}, {{home, "~"}}), "");
    for (const std::string& file : kept) {
        EXPECT_EQ(test::readFile(file), "mine") << file;
    }
}

TEST(LinkedFolders, AFolderInsideAProtectedFolderIsNeverCleanedWhicheverWayTheDiskReachesIt) {
    // Mail, container storage and private keys given a bigger disk from inside their stores (a link
    // out, a bind mount in, a bind mount out), the disk being the scan folder: as in the control, only
    // the disk's own file is offered and moved, nothing of a store moves, and no Trash is made in one.
    const test::DefaultXdgFolders defaults;
    for (const auto& [way, name] : test::kSecondWaysIn) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string data = dir / "data";
        const auto stores = test::makeStoresWithASecondWayIn(home, data, way);
        makeLarge(data + "/movie.mkv");
        if (!stores.bindMounts.empty() && !test::canMakeBindMount()) {
            GTEST_SKIP() << "no bind mount can be made here (needs root)";
        }
        const auto outcome = test::runWithBindMounts(stores.bindMounts, [&] {
            std::string text = scanPlanAndRun(home, {data}, {{data, "/data"}, {home, "~"}});
            for (const std::string& file : stores.shownFiles) {
                if (!test::pathExists(file)) {
                    text += "gone " + file + "\n";
                }
            }
            return text;
        });
        EXPECT_EQ(outcome.value_or("<child failed>"), "files.large /data/movie.mkv\n");
        for (const std::string& folder : stores.realFolders) {
            for (const std::string& entry : FS::contentsOfDirectory(folder)) {
                EXPECT_FALSE(entry.starts_with(".Trash")) << folder << "/" << entry;
            }
        }
    }
}

/// Protected files of a home: keys, our own data, an item in the Trash, the keyrings, mail.
const char* const kProtectedFiles[] = {".gnupg/private-keys.bin", ".local/share/tovra/last-scan.json",
                                       ".local/share/Trash/files/old.iso",
                                       ".local/share/keyrings/login.keyring", ".thunderbird/p/Mail/INBOX"};

/// A home in "<disk>/home/al" with the protected files, large files in its work folder and data home,
/// and a package cache; and a large file elsewhere on the disk.
void makeHomeOnDisk(const std::string& disk) {
    const std::string real = disk + "/home/al";
    for (const char* path : kProtectedFiles) {
        makeLarge(real + "/" + path);
    }
    makeLarge(real + "/work/movie.mkv");
    makeLarge(real + "/.local/share/games/world.bin");
    makeLarge(disk + "/other/movie.mkv");
    test::writeFile(real + "/.cache/pip/wheels/a.whl", "pip");
}

/// Two scans of the home `home` made by `makeHomeOnDisk(disk)`, each with its runs: of the disk, which
/// holds the home and so is no folder to clean in, and of the data home and work folder named by their
/// paths on the disk. Then every protected file that is gone.
std::string scanTheDisk(const std::string& home, const std::string& disk) {
    const std::string real = disk + "/home/al";
    const Places places{{home, "~"}, {real, "~"}, {disk, "/disk"}};
    std::string outcome = scanPlanAndRun(home, {disk}, places) + "--\n";
    outcome += scanPlanAndRun(home, {real + "/.local/share", real + "/work"}, places);
    for (const char* path : kProtectedFiles) {
        if (!test::pathExists(real + "/" + path)) {
            outcome += std::string("gone ") + path + "\n";
        }
    }
    return outcome;
}

TEST(LinkedFolders, AHomeSeenThroughABindMountIsProtectedAsTheRealHome) {
    const test::DefaultXdgFolders defaults;
    // The package cache goes with the first scan.
    const std::string expected =
        "packages.cache ~/.cache/pip\n--\n"
        "files.large ~/.local/share/games/world.bin\nfiles.large ~/work/movie.mkv\n";
    {
        const test::TempDir control;
        makeHomeOnDisk(control / "disk");
        EXPECT_EQ(scanTheDisk(control / "disk/home/al", control / "disk"), expected);
    }

    // The same home bind-mounted on another folder, which is the home as given. The disk is a file
    // system of its own, so that what moves to its Trash vanishes with it.
    const test::TempDir dir;
    const std::string disk = dir / "disk";
    const std::string alias = dir / "home";
    test::makeDirs(disk);
    test::makeDirs(alias);
    const auto throughTheMount = test::runWithPrivateMount(disk, [&] {
        makeHomeOnDisk(disk);
        if (::mount((disk + "/home/al").c_str(), alias.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("no bind mount");
        }
        return scanTheDisk(alias, disk);
    });
    if (!throughTheMount || *throughTheMount == "no bind mount") {
        GTEST_SKIP() << "no file system or bind mount can be mounted here (needs root)";
    }
    EXPECT_EQ(*throughTheMount, expected);
}

}  // namespace
}  // namespace tovra

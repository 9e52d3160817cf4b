/*
 * Tests WorkspaceInventory::build. It walks scan roots and gathers projects found by their marker
 * files, large files, installers in the Download folder, and the folders it could not read, name
 * or enter. Most tests build through buildEveryWay, which requires the same result from the
 * calling thread alone and from a pool that hands work off. The fixtures use sparse files, so
 * sizes in the tens of megabytes cost almost no disk space.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "TovraCore/engine/WorkspaceInventory.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "support/FileFixtures.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

// Decimal megabyte; the thresholds and file sizes below are multiples of it.
constexpr std::int64_t kMB = 1'000'000;

/// A file of `size` logical bytes that takes (almost) no space, with a known modification time.
void sparseFile(const std::string& path, std::int64_t size, std::time_t modified = 1'700'000'000) {
    // The file is created empty and then extended with truncate, which leaves a hole instead of
    // writing data.
    test::writeFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    // Sets both access and modification times; ASSERT failures return from this helper only, not
    // from the test.
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

LargeFileRef ref(const std::string& path, std::int64_t size, std::time_t modified = 1'700'000'000) {
    // The allocated size is read back from the file itself, as st_blocks counted in 512-byte
    // units, so it matches whatever the filesystem actually allocated.
    return LargeFileRef{path, size, FS::lstat(path)->st_blocks * 512, Date{std::chrono::seconds{modified}},
                        false};
}

ScanOptions options(const std::vector<std::string>& roots, bool external = false) {
    // The roots are passed to build separately, so the tests pass {} here. From the fixtures, 10
    // MB is the large-file threshold (notes.txt at one byte less is left out) and 50 MB the
    // installer threshold (small.dmg at 40 MB stays a large file).
    return ScanOptions{roots, 10 * kMB, 50 * kMB, external};
}

/// The folders of a user whose Download folder is `downloads` (and whose home is elsewhere).
UserFolders withDownloads(const std::string& downloads) {
    // The home does not exist, so only the Download folder set here can affect the result.
    UserFolders folders = UserFolders::defaultsFor("/nonexistent-home");
    folders.downloads = downloads;
    return folders;
}

/// Builds the inventory on the calling thread alone and with a pool whose walkers hand every folder they
/// can on, expects the same inventory, lists in the same order, and returns it.
WorkspaceInventory buildEveryWay(const std::vector<std::string>& roots, const ScanOptions& options,
                                 const UserFolders& folders) {
    const auto alone = WorkspaceInventory::build(roots, options, folders);
    WalkPool pool(3, WalkPool::HandOff::always);
    // Equality covers the whole inventory, including the order of its lists.
    EXPECT_EQ(WorkspaceInventory::build(roots, options, folders, {}, &pool), alone);
    return alone;
}

std::multiset<std::string> keysOf(const std::vector<ProjectRef>& projects) {
    // A multiset keeps duplicates visible while ignoring walk order.
    std::multiset<std::string> keys;
    for (const auto& project : projects) {
        keys.insert(std::string(storedText(project.kind)) + ":" + project.root);
    }
    return keys;
}

std::multiset<std::string> pathsOf(const std::vector<LargeFileRef>& files) {
    std::multiset<std::string> paths;
    for (const auto& file : files) {
        paths.insert(file.path);
    }
    return paths;
}

/// Two scan folders, a work folder with projects of every kind and the Downloads folder.
class WorkspaceInventoryTest : public ::testing::Test {
protected:
    // Expected roles: node_modules is not entered, a folder can hold two kinds, .xcodeproj folders
    // make their parent an Xcode project and hide what is inside them, Assets plus ProjectSettings
    // mark Unity and keep its Library out, fake and its ProjectSettings yield nothing, while .git
    // and Thing.app hide their large files.
    void SetUp() override {
        test::writeFile(work + "/web/package.json", "{}");
        test::writeFile(work + "/web/node_modules/dep/package.json", "{}");
        test::writeFile(work + "/both/package.json", "{}");
        test::writeFile(work + "/both/App.csproj", "");
        test::writeFile(work + "/lib/Tool.fsproj", "");
        test::writeFile(work + "/lib/Upper.CSPROJ", "");  // the project suffixes are case-sensitive
        test::writeFile(work + "/ios/A.xcodeproj/package.json", "{}");
        test::makeDirs(work + "/ios/B.xcodeproj");
        test::makeDirs(work + "/game/Assets");
        test::writeFile(work + "/game/ProjectSettings/package.json", "{}");
        sparseFile(work + "/game/Library/cache.bin", 20 * kMB);
        test::writeFile(work + "/fake/ProjectSettings/package.json", "{}");  // no Assets: not Unity
        test::writeFile(work + "/plain/Library/package.json", "{}");         // not a Unity output folder
        sparseFile(work + "/.git/objects/pack.bin", 20 * kMB);
        sparseFile(work + "/Thing.app/payload", 20 * kMB);
        sparseFile(work + "/movie.mov", 12 * kMB);
        sparseFile(work + "/notes.txt", 10 * kMB - 1);
        sparseFile(work + "/outside.dmg", 60 * kMB);
        sparseFile(downloads + "/Setup.DMG", 60 * kMB);
        sparseFile(downloads + "/small.dmg", 40 * kMB);
        sparseFile(downloads + "/photo.jpg", 60 * kMB);
    }

    // Declared first so that the temporary folder exists before work and downloads are built from
    // it.
    test::TempDir dir;
    const std::string work = dir / "work";
    const std::string downloads = dir / "home/Downloads";
};

TEST_F(WorkspaceInventoryTest, FindsProjectsLargeFilesAndInstallers) {
    // Downloads is both a scan root and the user's Download folder, so its files are sorted into
    // installers or large files.
    const auto inventory = buildEveryWay({work, downloads}, options({}), withDownloads(downloads));
    // The walk's order is the directories' own; compare as sets.
    EXPECT_EQ(keysOf(inventory.projects),
              (std::multiset<std::string>{"node:" + work + "/web", "node:" + work + "/both",
                                          "dotnet:" + work + "/both", "dotnet:" + work + "/lib",
                                          "xcode:" + work + "/ios", "unity:" + work + "/game",
                                          "node:" + work + "/plain/Library"}));
    // A disk image outside Downloads and one below the installer threshold are large files; so is any
    // other large file in Downloads.
    EXPECT_EQ(pathsOf(inventory.largeFiles),
              (std::multiset<std::string>{work + "/movie.mov", work + "/outside.dmg",
                                          downloads + "/small.dmg", downloads + "/photo.jpg"}));
    // Only Setup.DMG is over 50 MB with an installer extension, in upper case; photo.jpg has the
    // size but not the extension.
    EXPECT_EQ(inventory.installers, std::vector<LargeFileRef>{ref(downloads + "/Setup.DMG", 60 * kMB)});
    EXPECT_TRUE(inventory.unreadable.empty());
    EXPECT_FALSE(inventory.cancelled);

    // A root that itself carries a skipped name is walked.
    EXPECT_EQ(
        keysOf(WorkspaceInventory::build({work + "/web/node_modules"}, options({}), withDownloads(downloads))
                   .projects),
        std::multiset<std::string>{"node:" + work + "/web/node_modules/dep"});
}

// Trash folders named after a numeric user id, in either the .Trash-N or the .Trash/N form, are
// left out with everything under them.
TEST(WorkspaceInventory, OtherDevicesTrashFoldersAreNotEntered) {
    test::TempDir dir;
    // What lies in a device's Trash is already on its way out.
    sparseFile(dir / ".Trash-1000/files/old.mov", 20 * kMB);
    test::writeFile(dir / ".Trash-1000/files/old/package.json", "{}");
    sparseFile(dir / ".Trash/1000/files/old.mov", 20 * kMB);
    sparseFile(dir / ".Trash-x/kept.mov", 20 * kMB);  // not a user id
    // The Download folder given here does not exist, so nothing can count as an installer.
    const auto inventory =
        WorkspaceInventory::build({dir.path()}, options({}), withDownloads(dir / "Downloads"));
    EXPECT_EQ(pathsOf(inventory.largeFiles), std::multiset<std::string>{dir / ".Trash-x/kept.mov"});
    EXPECT_TRUE(inventory.projects.empty());
}

TEST(WorkspaceInventory, TheHomeTrashIsNotEnteredAndTheDownloadFolderCountsInEitherForm) {
    // The home is a link; the scan folders are reached through it and by their real paths.
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string real = dir / "disk/home";
    test::makeDirs(real);
    // home is a link to real, so the same folders can be named by two paths.
    test::makeLink(real, home);
    sparseFile(real + "/.local/share/Trash/files/old.iso", 60 * kMB);
    test::writeFile(real + "/.local/share/Trash/files/app/package.json", "{}");
    sparseFile(real + "/.local/share/Trash/info/old.iso.trashinfo", 20 * kMB);
    sparseFile(real + "/.local/share/notes/Trash/kept.mov", 20 * kMB);  // a folder of that name elsewhere
    sparseFile(real + "/Downloads/setup.iso", 60 * kMB);
    const test::DefaultXdgFolders defaults;
    // The user folders are read through the link, and the results must be the same whichever form
    // the roots use.
    const UserFolders folders = readUserFolders(home, *FileSystemAnswers::forThisProcess());

    for (const std::string& base : {real, home}) {
        SCOPED_TRACE(base);
        const auto inventory =
            buildEveryWay({base + "/.local/share", base + "/Downloads"}, options({}), folders);
        EXPECT_EQ(pathsOf(inventory.largeFiles),
                  std::multiset<std::string>{base + "/.local/share/notes/Trash/kept.mov"});
        EXPECT_EQ(pathsOf(inventory.installers), std::multiset<std::string>{base + "/Downloads/setup.iso"});
        EXPECT_TRUE(inventory.projects.empty());
    }
}

TEST(WorkspaceInventory, EntriesTooDeepToNameAreReportedByTheirFolderOnce) {
    // A chain of folders whose last one, `deepest`, leaves room below it for short names only.
    test::TempDir dir;
    // The chain is built with mkdirat and openat from an open descriptor, because the full path
    // soon becomes too long to pass to path-based calls.
    std::string deepest = dir / "deep";
    test::makeDirs(deepest);
    FileDescriptor folder(::open(deepest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.isOpen());
    const auto descend = [&](const std::string& name) {
        // On failure, the message shows how long the path had grown.
        ASSERT_EQ(::mkdirat(folder.get(), name.c_str(), 0755), 0) << deepest.size();
        folder = FileDescriptor(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder.isOpen());
        deepest += "/" + name;
    };
    // A 200-character component goes on only while it and its slash still leave the path short of
    // PATH_MAX - 120.
    while (deepest.size() + 1 + 200 < PATH_MAX - 120) {
        descend(std::string(200, 'd'));
    }
    // The last component takes up exactly the rest: a path of length n gains 1 + (PATH_MAX - 120 -
    // n - 1) characters.
    descend(std::string(PATH_MAX - 120 - deepest.size() - 1, 'e'));
    ASSERT_EQ(deepest.size(), static_cast<std::size_t>(PATH_MAX - 120));
    const auto sparseAt = [&](const std::string& name) {
        FileDescriptor file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(file.isOpen());
        ASSERT_EQ(::ftruncate(file.get(), 20 * kMB), 0);
    };
    // Within the limit: found. Beyond it: a file, a project and a folder, none of which could be named.
    sparseAt("near.mov");
    // 9 more characters fit below PATH_MAX, but a slash plus 134 characters goes 15 past it.
    sparseAt(std::string(130, 'f') + ".mov");
    ASSERT_EQ(::mkdirat(folder.get(), std::string(130, 'p').c_str(), 0755), 0);
    FileDescriptor project(::openat(folder.get(), std::string(130, 'p').c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(project.isOpen());
    FileDescriptor marker(::openat(project.get(), "package.json", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(marker.isOpen());

    const auto inventory = buildEveryWay({dir / "deep"}, options({}), withDownloads(dir / "dl"));
    EXPECT_EQ(pathsOf(inventory.largeFiles), std::multiset<std::string>{deepest + "/near.mov"});
    EXPECT_TRUE(inventory.projects.empty());
    // The file, the project and its marker are all too deep, yet only their folder is reported,
    // once.
    EXPECT_EQ(inventory.pathsTooLong, std::vector<std::string>{deepest});
    EXPECT_TRUE(inventory.unreadable.empty());
    EXPECT_TRUE(inventory.skippedNames.empty());
}

TEST_F(WorkspaceInventoryTest, ARootListedTwiceIsWalkedTwiceButItsProjectsCountOnce) {
    const auto once = WorkspaceInventory::build({work}, options({}), withDownloads(downloads));
    const auto twice = buildEveryWay({work, work}, options({}), withDownloads(downloads));
    EXPECT_EQ(keysOf(twice.projects), keysOf(once.projects));
    // Both copies of the root contribute large files, but projects are deduplicated by kind and
    // root.
    EXPECT_EQ(twice.largeFiles.size(), 2 * once.largeFiles.size());
    // Only movie.mov and outside.dmg in work are large files; the rest lie in Downloads.
    EXPECT_EQ(once.largeFiles.size(), 2u);
}

TEST_F(WorkspaceInventoryTest, RootsThatAreNotFoldersAreIgnored) {
    ASSERT_EQ(::symlink(work.c_str(), (dir / "link").c_str()), 0);
    // A missing path, a regular file and a symlink to a folder each count as no folder.
    const auto inventory = WorkspaceInventory::build({dir / "missing", work + "/movie.mov", dir / "link"},
                                                     options({}), withDownloads(downloads));
    EXPECT_EQ(inventory, WorkspaceInventory{});
}

TEST_F(WorkspaceInventoryTest, NamesThatAreNotUtf8NeverBecomePaths) {
    // These names are not valid UTF-8.
    sparseFile(work + "/caf\xe9.mov", 12 * kMB);
    test::writeFile(work + "/\xff-app/package.json", "{}");
    sparseFile(work + "/\xff-app/big.bin", 12 * kMB);
    test::writeFile(work + "/ok/\xfe.csproj", "");
    sparseFile(downloads + "/Setup\xe9.dmg", 60 * kMB);

    const auto inventory = buildEveryWay({work, downloads}, options({}), withDownloads(downloads));
    for (const auto& path : pathsOf(inventory.largeFiles)) {
        EXPECT_TRUE(FS::isValidUtf8(path)) << path;
    }
    // Setup.DMG is still found as an installer while the invalid-name image beside it is dropped.
    EXPECT_EQ(pathsOf(inventory.installers), std::multiset<std::string>{downloads + "/Setup.DMG"});
    EXPECT_EQ(inventory.largeFiles.size(), 4u);
    // The folder with the invalid name is not entered, so its package.json and big.bin add nothing
    // to the fixture's 4 and 7.
    EXPECT_EQ(inventory.projects.size(), 7u);
    // Each folder holding such names is recorded once, with how many it holds, and is no unreadable
    // folder: the rest of it was walked.
    std::multiset<std::string> skipped;
    for (const SkippedNames& folder : inventory.skippedNames) {
        skipped.insert(folder.folder + " " + std::to_string(folder.count));
    }
    // In work there are two such names (the movie and the folder), in ok one, and in downloads
    // one.
    EXPECT_EQ(skipped, (std::multiset<std::string>{work + " 2", work + "/ok 1", downloads + " 1"}));
    EXPECT_TRUE(inventory.unreadable.empty());
}

TEST(WorkspaceInventory, UnreadableRootsAndEntries) {
    test::TempDir dir;
    test::makeDirs(dir / "locked");
    // A mode of 0 makes the folder unreadable to a process without privileges.
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    for (int i = 0; i < 250; ++i) {
        const std::string folder = dir / ("many/f" + std::to_string(i));
        test::makeDirs(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    }
    // The outcome is returned as a string so the check can run inside test::runUnprivileged and be
    // compared afterwards.
    const auto outcome = test::runUnprivileged([&] {
        // The 200 kept are the first 200 a walk on one thread meets, however many threads walk.
        const auto inventory =
            buildEveryWay({dir / "many", dir / "locked"}, options({}), withDownloads(dir / "dl"));
        const auto& unreadable = inventory.unreadable;
        // Every entry but the last must come from many; end() - 1 requires at least one entry.
        const bool inMany = std::all_of(unreadable.begin(), unreadable.end() - 1,
                                        [&](const std::string& p) { return p.starts_with(dir / "many/f"); });
        return std::to_string(unreadable.size()) + " " + (inMany ? "walk" : "other") + " " +
               unreadable.back() + (::testing::Test::HasFailure() ? " (not the same every way)" : "");
    });
    // An empty outcome means the closure could not be run at all.
    ASSERT_TRUE(outcome);
    // 200 entries from the walk, then the root that could not be opened (never capped).
    EXPECT_EQ(*outcome, "201 walk " + (dir / "locked"));
}

TEST(WorkspaceInventory, OtherVolumesAreWalkedOnlyWhenAskedAndNamedWhenPassedOver) {
    test::TempDir dir;
    const std::string root = dir / "root";
    test::makeDirs(root + "/volume");
    const auto outcome = test::runWithPrivateMount(root + "/volume", [&] {
        sparseFile(root + "/volume/big.iso", 20 * kMB);
        // The mount point is a folder on another filesystem; the last flag passed to options
        // decides whether the walk crosses into it.
        const auto inside = buildEveryWay({root}, options({}, false), withDownloads(dir / "dl"));
        const auto across = buildEveryWay({root}, options({}, true), withDownloads(dir / "dl"));
        std::string passedOver;
        for (const auto* inventory : {&inside, &across}) {
            passedOver += " [";
            for (const std::string& folder : inventory->otherFileSystems) {
                // Only the part after root is kept, so the expected string does not depend on
                // where the temporary folder is.
                passedOver += folder.substr(root.size());
            }
            passedOver += "]";
        }
        return std::to_string(inside.largeFiles.size()) + " " + std::to_string(across.largeFiles.size()) +
               passedOver + (::testing::Test::HasFailure() ? " (not the same every way)" : "");
    });
    if (!outcome) {
        GTEST_SKIP() << "this system does not allow a private mount";
    }
    // Not crossing finds 0 large files and names /volume as passed over; crossing finds big.iso
    // and names nothing.
    EXPECT_EQ(*outcome, "0 1 [/volume] []");
}

TEST_F(WorkspaceInventoryTest, ACancelledWalkSaysSo) {
    std::stop_source source;
    // The stop is requested before build starts, so the walk should find nothing.
    source.request_stop();
    const auto inventory = WorkspaceInventory::build({work, downloads}, options({}), withDownloads(downloads),
                                                     source.get_token());
    EXPECT_TRUE(inventory.cancelled);
    EXPECT_TRUE(inventory.projects.empty());
    EXPECT_TRUE(inventory.largeFiles.empty());
}

TEST(ProjectRef, StoredForm) {
    const ProjectRef project{ProjectKind::dotnet, "/home/al/api"};
    const auto encoded = json::encode(project);
    // The kind is stored as lower-case text next to the root.
    EXPECT_EQ(encoded, json::Json::parse(R"({"kind": "dotnet", "root": "/home/al/api"})"));
    EXPECT_EQ(json::decode<ProjectRef>(encoded), project);
    // Decoding fails both when the kind has the wrong case and when the root is missing.
    EXPECT_FALSE(json::decodeDocument<ProjectRef>(R"({"kind": "Node", "root": "/p"})"));
    EXPECT_FALSE(json::decodeDocument<ProjectRef>(R"({"kind": "node"})"));
}

}  // namespace
}  // namespace tovra

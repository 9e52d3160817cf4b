/*
 * Tests for FolderChanges, which reports name changes in watched folders through inotify. A test
 * opens a folder, passes the descriptor to watch() for a key, changes the folder, then calls
 * read(). read() returns the touched (folder key, name) pairs, a lostTrack flag and the keys of
 * forgotten watches, and a second read() with nothing new returns an empty Changes.
 */
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TovraCore/platform/FolderChanges.hpp"
#include "support/FileFixtures.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::writeFile;

// O_PATH gives a handle that only names the folder, and O_DIRECTORY makes the open fail on
// anything else.
FileDescriptor openFolder(const std::string& path) {
    return FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

/// The names touched, each as "key name" with the key 0 for `key`.
std::vector<std::string> touched(const FolderChanges::Changes& changes, int key) {
    std::vector<std::string> names;
    for (const auto& [folder, name] : changes.touched) {
        // A pair from key 3 read with key 3 gives "made"; from key 4 it gives "other made".
        names.push_back((folder == key ? "" : "other ") + name);
    }
    return names;
}

TEST(FolderChanges, TellsEachNameMadeRemovedOrRenamedInAWatchedFolder) {
    test::TempDir dir;
    const std::string folder = dir / "folder";
    writeFile(folder + "/kept", "k");
    writeFile(folder + "/gone", "g");
    writeFile(folder + "/inner/deep", "d");
    writeFile(dir / "outside", "o");
    test::makeLink(folder, dir / "link");

    FolderChanges changes;
    FileDescriptor opened = openFolder(folder);
    const auto key = changes.watch(opened);
    ASSERT_TRUE(key) << "no inotify watch can be made here";
    // The same folder through another path is the same watch.
    EXPECT_EQ(changes.watch(openFolder(dir / "link")), key);
    EXPECT_EQ(changes.read(), FolderChanges::Changes{});

    writeFile(folder + "/made", "m");
    std::remove((folder + "/gone").c_str());
    std::rename((folder + "/kept").c_str(), (folder + "/renamed").c_str());
    std::rename((dir / "outside").c_str(), (folder + "/came").c_str());
    // This write is inside a subfolder, not an entry of the watched folder itself, and the append
    // below changes content, not a name, so neither shows up in the list.
    writeFile(folder + "/inner/deeper", "not an entry of the folder");
    std::ofstream(folder + "/renamed", std::ios::app) << "written, not renamed";

    const FolderChanges::Changes seen = changes.read();
    EXPECT_FALSE(seen.lostTrack);
    // A rename inside the folder reports both names, "kept" then "renamed"; a move in from outside
    // reports only "came".
    EXPECT_EQ(touched(seen, *key), (std::vector<std::string>{"made", "gone", "kept", "renamed", "came"}));
    EXPECT_EQ(changes.read(), FolderChanges::Changes{});

    // A folder that goes is no longer watched, once nothing holds it open.
    (void)opened.close();
    std::filesystem::remove_all(folder);
    const FolderChanges::Changes removed = changes.read();
    EXPECT_EQ(removed.forgotten, std::vector<int>{*key});
}

TEST(FolderChanges, TooManyChangesBetweenTwoReadsLoseTrack) {
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    int queued = 0;
    // Too long a queue would make the loop below too slow.
    if (!(limit >> queued) || queued > 1'000'000) {
        GTEST_SKIP() << "the inotify queue's length is not known here";
    }
    test::TempDir dir;
    writeFile(dir / "a", "a");
    FolderChanges changes;
    const FileDescriptor opened = openFolder(dir.path());
    ASSERT_TRUE(changes.watch(opened)) << "no inotify watch can be made here";
    // Two events each, none merged with the one before.
    for (int n = 0; n <= queued / 2; ++n) {
        std::rename((dir / (n % 2 == 0 ? "a" : "b")).c_str(), (dir / (n % 2 == 0 ? "b" : "a")).c_str());
    }
    EXPECT_TRUE(changes.read().lostTrack);
    EXPECT_EQ(changes.read(), FolderChanges::Changes{});
}

}  // namespace
}  // namespace tovra

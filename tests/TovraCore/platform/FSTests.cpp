/*
 * Tests the FS platform helpers: key=value text parsing, string path operations, bounded reading
 * of data files, lstat-based identity queries, the chain of folders that hold a path, and
 * comparison of identities by birth time and generation. A helper deletes and remakes a folder
 * until the file system hands back its inode number, so that only a birth time or a generation can
 * tell the old folder from the new one. Tests whose file system does not allow this skip. The last
 * test needs root to make and mount an ext4 image with 128-byte inodes, and checks that
 * moveToTrash refuses a folder whose identity changed.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/MemoryAdvice.hpp"
#include "TovraCore/platform/TrashMove.hpp"
#include "support/FileFixtures.hpp"
#include "support/LoopImage.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

// The later "path" wins, a line without '=' is dropped, and keys and values are trimmed of ASCII
// and Unicode spaces. Only the first '=' splits, so "a=b" stays a value, and a Unicode line
// separator ends a line as '\n' does.
TEST(FS, KeyValueLines) {
    const auto values = FS::parseKeyValues(
        "path = /old/place\r\n"
        "no separator here\n"
        "path=/new/place\n"
        "\tname\u00a0=\u2003a=b \n"
        "\n"
        "last\u2028key=v");
    EXPECT_EQ(values,
              (std::map<std::string, std::string>{{"path", "/new/place"}, {"name", "a=b"}, {"key", "v"}}));
    // A single byte that is not UTF-8 empties the whole result, not just its own line.
    EXPECT_TRUE(FS::parseKeyValues("a=1\n\xff=2").empty());  // not UTF-8 at all
}

TEST(FS, PathComponents) {
    EXPECT_EQ(FS::lastPathComponent("/a/b"), "b");
    EXPECT_EQ(FS::lastPathComponent("/a/b/"), "b");
    // The root keeps "/" as its last component instead of an empty string.
    EXPECT_EQ(FS::lastPathComponent("/"), "/");
    EXPECT_EQ(FS::lastPathComponent("b"), "b");
    EXPECT_EQ(FS::parentPath("/a/b"), "/a");
    EXPECT_EQ(FS::parentPath("/a"), "/");

    // Each pair is an input and its expected result. Only a dot inside the final component starts
    // an extension, and a leading dot does not.
    const std::pair<const char*, const char*> extensions[] = {
        {"/Users/u/App/App.xcworkspace", "/Users/u/App/App"},
        {"Pixel_7.ini", "Pixel_7"},
        {"a.b.c", "a.b"},
        {"NoExtension", "NoExtension"},
        {".hidden", ".hidden"},
        {"/dir.d/file", "/dir.d/file"},  // a dot in a folder name is no extension
    };
    for (const auto& [path, expected] : extensions) {
        EXPECT_EQ(FS::deletingPathExtension(path), expected) << path;
    }
}

// The second argument is a byte limit. A file exactly at the limit is read, and one a byte over it
// is refused. Links, fifos, missing paths and folders all give no value.
TEST(FS, DataFilesAreReadOnlyWhenSafe) {
    test::TempDir dir;
    test::writeFile(dir / "small.json", "{}");
    test::writeFileOfSize(dir / "large.bin", 5000);
    ASSERT_EQ(::symlink((dir / "small.json").c_str(), (dir / "link.json").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(FS::readDataFile(dir / "small.json"), "{}");
    EXPECT_EQ(FS::readDataFile(dir / "large.bin", 5000)->size(), 5000u);
    EXPECT_FALSE(FS::readDataFile(dir / "large.bin", 4999));
    EXPECT_FALSE(FS::readDataFile(dir / "link.json"));
    // Opening a fifo for reading waits for a writer, so this line would hang if readDataFile
    // opened it that way.
    EXPECT_FALSE(FS::readDataFile(dir / "fifo"));  // and it does not block
    EXPECT_FALSE(FS::readDataFile(dir / "missing"));
    EXPECT_FALSE(FS::readDataFile(dir.path()));
}

TEST(FS, ALargeDataFileIsReadWholeAndExact) {
    // Large enough for a buffer in huge pages, and not a whole number of pages.
    test::TempDir dir;
    std::string content(kHugePagesFromBytes + 4099, '\0');
    // A repeating 23-letter pattern makes a dropped or shifted chunk show up as a mismatch, which
    // a zero fill would hide.
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>('a' + i % 23);
    }
    test::writeFile(dir / "large.json", content);
    EXPECT_EQ(FS::readDataFile(dir / "large.json", content.size()), content);
    // A limit above the size still returns exactly the file's bytes, with nothing added from the
    // larger buffer.
    EXPECT_EQ(FS::readDataFile(dir / "large.json", content.size() + 1), content);
    EXPECT_FALSE(FS::readDataFile(dir / "large.json", content.size() - 1));
}

TEST(FS, LstatBasedQueriesDoNotFollowLinks) {
    test::TempDir dir;
    test::makeDirs(dir / "folder");
    ASSERT_EQ(::symlink((dir / "folder").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);

    EXPECT_EQ(FS::identity(dir / "folder")->kind, FileKind::directory);
    // identity does not follow the link, so it sees the link itself, whose kind is other.
    EXPECT_EQ(FS::identity(dir / "link")->kind, FileKind::other);
    EXPECT_TRUE(FS::exists(dir / "dangling"));
    EXPECT_TRUE(FS::isSymlink(dir / "link"));
    EXPECT_FALSE(FS::isDirectory(dir / "link"));
    // isReadableDirectory follows the link, unlike isDirectory on the line above.
    EXPECT_TRUE(FS::isReadableDirectory(dir / "link"));
    EXPECT_EQ(FS::canonicalPath(dir / "link"), dir / "folder");
    EXPECT_FALSE(FS::canonicalPath(dir / "dangling"));
    // The listing is sorted by name and keeps links, dangling ones too.
    EXPECT_EQ(FS::contentsOfDirectory(dir.path()), (std::vector<std::string>{"dangling", "folder", "link"}));
    EXPECT_TRUE(FS::contentsOfDirectory(dir / "missing").empty());
}

TEST(FS, TheFoldersThatHoldAPathAreThoseItReallyLiesIn) {
    test::TempDir dir;
    test::makeDirs(dir / "disk/real");
    ASSERT_EQ(::symlink((dir / "disk/real").c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(FS::identityThroughLink(dir / "link"), FS::identity(dir / "disk/real"));
    EXPECT_NE(FS::identity(dir / "link"), FS::identity(dir / "disk/real"));

    // Through the link to "/": the link's folder, the disk, the temporary folder and what holds it.
    const auto holders = FS::holdingFolders(dir / "link/file");
    // The number of '/' in the temporary path equals its folders up to and including "/". For
    // "/tmp/x" that is 2, and the holders are real, disk, /tmp/x, /tmp and /, which makes 2 + 3.
    const auto depth = static_cast<std::size_t>(std::count(dir.path().begin(), dir.path().end(), '/'));
    ASSERT_EQ(holders.size(), depth + 3);
    EXPECT_EQ(holders[0], test::identityOf(dir / "disk/real"));
    EXPECT_EQ(holders[1], test::identityOf(dir / "disk"));
    EXPECT_EQ(holders[2], test::identityOf(dir.path()));
    EXPECT_EQ(holders.back(), test::identityOf("/"));
    // The last component is not followed, so the link itself is held only by dir and the folders
    // above it.
    EXPECT_EQ(FS::holdingFolders(dir / "link"),
              std::vector<FileIdentity>(holders.begin() + 2, holders.end()));
    for (const char* spelling :
         {"disk/real/file", "disk/./real/file", "disk//real/file", "link/../real/file"}) {
        // ".", doubled slashes, and ".." taken after following the link all give the same chain of
        // real folders.
        EXPECT_EQ(FS::holdingFolders(dir / spelling), holders) << spelling;
    }
    EXPECT_TRUE(FS::holdingFolders(dir / "missing/file").empty());
    // "/" has no holder, and a missing folder on the way gives nothing either.
    EXPECT_TRUE(FS::holdingFolders("/").empty());
}

/// Deletes the empty folder `path` and makes it again until it has its former inode number back (ext4
/// hands a freed number out again at once, unless another process takes it first). False when that
/// did not happen in 100 tries.
bool remakeFolderWithItsInode(const std::string& path) {
    const std::uint64_t inode = test::identityOf(path).inode;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Any failed rmdir or mkdir ends the attempts at once with false.
        if (::rmdir(path.c_str()) != 0 || ::mkdir(path.c_str(), 0755) != 0) {
            return false;
        }
        if (test::identityOf(path).inode == inode) {
            return true;
        }
    }
    return false;
}

TEST(FS, ABirthTimeTellsAFolderMadeAgainUnderItsNameAndInode) {
    test::TempDir dir;
    test::makeDirs(dir / "build");
    const FileIdentity recorded = test::identityOf(dir / "build");
    if (!recorded.birthTime) {
        GTEST_SKIP() << "this file system records no birth times";
    }
    if (!remakeFolderWithItsInode(dir / "build")) {
        GTEST_SKIP() << "the file system gave the new folder another inode number (busy, or not ext4)";
    }
    const FileIdentity remade = test::identityOf(dir / "build");
    ASSERT_EQ(remade.inode, recorded.inode);
    EXPECT_TRUE(remade.birthTime.has_value());
    // Device, inode and kind agree, so only the differing birth time marks the remade folder as
    // another object.
    EXPECT_FALSE(isSameObject(recorded, remade));

    // An identity stored before birth times were kept still compares on device, inode and kind.
    FileIdentity stored = recorded;
    stored.birthTime.reset();
    EXPECT_TRUE(isSameObject(stored, remade));
    EXPECT_TRUE(isSameObject(remade, stored));
    stored.kind = FileKind::file;
    EXPECT_FALSE(isSameObject(stored, remade));
    // An empty path has no identity.
    EXPECT_FALSE(FS::identity(""));
}

// A generation, like a birth time, tells objects apart only where both identities know one.
TEST(FS, GenerationsAreComparedWhereBothIdentitiesKnowOne) {
    struct Case {
        std::optional<std::uint32_t> recorded;
        std::optional<std::uint32_t> current;
        bool same;
    };
    // Zero is compared like any other generation (0 against 1 differs). A side without a
    // generation never makes two identities differ.
    for (const Case& c : {Case{7, 7, true}, Case{7, 8, false}, Case{0, 1, false}, Case{7, std::nullopt, true},
                          Case{std::nullopt, 7, true}, Case{std::nullopt, std::nullopt, true}}) {
        const FileIdentity recorded{1, 2, FileKind::directory, std::nullopt, c.recorded};
        const FileIdentity current{1, 2, FileKind::directory, std::nullopt, c.current};
        EXPECT_EQ(isSameObject(recorded, current), c.same)
            << c.recorded.value_or(99) << " " << c.current.value_or(99);
        FileIdentity moved = current;
        // With the device changed, isSameObject always fails, while isSameObjectOnAnyDevice
        // ignores the device and still compares generations.
        moved.device = 3;
        EXPECT_EQ(isSameObjectOnAnyDevice(recorded, moved), c.same);
        EXPECT_FALSE(isSameObject(recorded, moved));
    }
}

// ext4 with 128-byte inodes (as ext2 and ext3) keeps no birth time; the inode's generation, which
// the file system draws afresh for each object it makes, tells the folder made again instead.
TEST(FS, AGenerationTellsAFolderMadeAgainWhereThereIsNoBirthTime) {
    test::TempDir dir;
    const std::string image = dir / "small-inodes.img";
    const std::string mounted = dir / "mnt";
    test::makeDirs(mounted);
    // Without root, or if the image cannot be made, there is nothing to mount.
    if (::geteuid() != 0 || !test::makeExt4Image(image, 16, {"-I", "128"})) {
        GTEST_SKIP() << "making an ext4 image needs root and mkfs.ext4";
    }
    // The lambda's string is the outcome. No value means the image could not be mounted, and a
    // "skip: " prefix carries a reason to skip.
    const auto outcome = test::runWithImageMounted(image, mounted, [&]() -> std::string {
        const std::string folder = mounted + "/work/build";
        test::makeDirs(folder);
        const FileIdentity recorded = test::identityOf(folder);
        if (recorded.birthTime) {
            return "a birth time on 128-byte inodes";
        }
        if (!remakeFolderWithItsInode(folder)) {
            return "skip: the file system gave the new folder another inode number";
        }
        const FileIdentity remade = test::identityOf(folder);
        // The mover re-checks the recorded identity at the moment of the move.
        const TrashResult moved = moveToTrash(folder, recorded, {}, dir / "data");
        return std::string(isSameObject(recorded, remade) ? "same object" : "another object") + ", " +
               (moved.isMoved() ? std::string("moved") : moved.failure->key) + ", " +
               (FS::identity(folder) == remade ? "left in place" : "gone");
    });
    if (!outcome) {
        GTEST_SKIP() << "this system cannot mount an image through a loop device";
    }
    if (outcome->starts_with("skip: ")) {
        GTEST_SKIP() << outcome->substr(6);
    }
    // The generations differ, the move is refused with the identityChanged key, and the remade
    // folder is untouched.
    EXPECT_EQ(*outcome, "another object, trash.error.identityChanged, left in place");
}

}  // namespace
}  // namespace tovra

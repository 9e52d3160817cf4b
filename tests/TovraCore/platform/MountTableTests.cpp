#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/MountTableWatch.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using MountTable::MountEntry;

const char* const kMountInfo =
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "36 27 8:17 / /media/al/My\\040Disk rw,nosuid shared:5 master:1 - vfat /dev/sdb1 rw\n"
    "37 27 0:45 / /home/al/back\\134slash\\011tab rw - tmpfs tmp\\040fs rw\n"
    "not a mount line\n"
    "38 27 0:46 / /mnt/cut rw -\n"
    "39 27 0:47 / /media/al/My\\040Disk rw - tmpfs over rw";

TEST(MountTable, ParsesMountInfoWithEscapes) {
    const std::vector<MountEntry> expected{{"/", 254, 0, "ext4", "/dev/vda", 27},
                                           {"/media/al/My Disk", 8, 17, "vfat", "/dev/sdb1", 36},
                                           {"/home/al/back\\slash\ttab", 0, 45, "tmpfs", "tmp fs", 37},
                                           {"/media/al/My Disk", 0, 47, "tmpfs", "over", 39}};
    EXPECT_EQ(MountTable::parseMountInfo(kMountInfo), expected);
}

TEST(MountTable, TheFolderAMountShows) {
    // A namespace file bind-mounted on a file has a root that is no path; it is a mount all the same.
    const auto entries = MountTable::parseMountInfo(
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 27 254:0 /data/home/al /home/al rw - ext4 /dev/vda rw\n"
        "41 27 0:45 /my\\040files /mnt/x rw - tmpfs tmp rw\n"
        "42 27 0:46 relative /mnt/y rw - tmpfs tmp rw\n"
        "43 27 0:4 net:[4026531840] /home/al/build/netns rw - nsfs nsfs rw\n");
    ASSERT_EQ(entries.size(), 5u);
    const std::vector<std::pair<std::string, bool>> roots{{"/", true},
                                                          {"/data/home/al", true},
                                                          {"/my files", true},
                                                          {"relative", false},
                                                          {"net:[4026531840]", false}};
    for (std::size_t i = 0; i < roots.size(); ++i) {
        EXPECT_EQ(entries[i].root, roots[i].first);
        EXPECT_EQ(entries[i].hasPathRoot(), roots[i].second) << entries[i].root;
    }
    EXPECT_EQ(entries[4].mountPoint, "/home/al/build/netns");
    EXPECT_TRUE(MountTable::hasMountAtOrBelow("/home/al/build", entries));
    // It shows no folder of a file system, so no other path reaches what it shows.
    EXPECT_EQ(MountTable::pathsReaching("/home/al/build/netns", entries),
              std::vector<std::string>{"/home/al/build/netns"});
}

TEST(MountTable, PathsReachingAFolderThroughEveryMountOfItsFileSystem) {
    // The whole disk at "/"; its "/data/home/al" bind-mounted on "/home/al" and its "/data" on
    // "/mnt/data"; another disk at "/data2"; the home mounted over by a tmpfs at "/home/al/tmp".
    const auto entries = MountTable::parseMountInfo(
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 27 254:0 /data/home/al /home/al rw - ext4 /dev/vda rw\n"
        "41 27 8:1 / /data2 rw - ext4 /dev/sdb1 rw\n"
        "42 27 254:0 /data /mnt/data rw - ext4 /dev/vda rw\n"
        "43 40 0:45 / /home/al/tmp rw - tmpfs tmp rw\n");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"/home/al", {"/home/al", "/data/home/al", "/mnt/data/home/al"}},
        {"/data/home/al/x", {"/data/home/al/x", "/home/al/x", "/mnt/data/home/al/x"}},
        {"/mnt/data", {"/mnt/data", "/data"}},
        {"/data", {"/data", "/mnt/data"}},
        {"/data/homeless", {"/data/homeless", "/mnt/data/homeless"}},
        {"/srv", {"/srv"}},
        {"/", {"/"}},
        {"/data2/x", {"/data2/x"}},
        {"/home/al/tmp/x", {"/home/al/tmp/x"}},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(MountTable::pathsReaching(path, entries), expected) << path;
    }
    EXPECT_EQ(MountTable::pathsReaching("/home/al", {}), std::vector<std::string>{"/home/al"});
}

TEST(MountTable, PathsShowingAFolderAreItsRealPathAndEveryMountThatLeadsToIt) {
    test::TempDir dir;
    const std::string kept = dir / "disk/home/u";
    const std::string home = dir / "home";
    test::makeDirs(kept);
    test::makeDirs(home);
    test::makeLink(kept, dir / "link");
    const auto lines = [](const std::vector<std::string>& paths) {
        std::string text;
        for (const std::string& path : paths) {
            text += path + "\n";
        }
        return text;
    };
    EXPECT_EQ(lines(MountTable::pathsShowing(dir / "link")), kept + "\n");
    EXPECT_TRUE(MountTable::pathsShowing(dir / "missing").empty());
    if (!test::canMakeBindMount()) {
        GTEST_SKIP() << "no bind mount can be made here (needs root)";
    }
    const auto shown = test::runWithBindMount(kept, home, [&] {
        std::string text = lines(MountTable::pathsShowing(home)) + "--\n" +
                           lines(MountTable::pathsShowing(dir / "link")) + "--\n";
        // With another file system mounted over "disk/home", the disk's path leads to another folder.
        if (::mount("tovra-test", (dir / "disk/home").c_str(), "tmpfs", 0, "size=1m") != 0) {
            return std::string("no tmpfs");
        }
        test::makeDirs(kept);
        return text + lines(MountTable::pathsShowing(home));
    });
    EXPECT_EQ(shown, home + "\n" + kept + "\n--\n" + kept + "\n" + home + "\n--\n" + home + "\n");
}

TEST(MountTable, MountPointsOfWhatLiesInsideAFolder) {
    // The home's disk at "/" and again, from "/home", at "/mnt/homes"; a data disk at "/data" whose
    // "/mail" is bind-mounted into the mail profile; the key store's "private" folder bind-mounted onto
    // the data disk; a namespace file bound into the key store; a key store of another user; an
    // automount point in the mail profile, which shows nothing until something is mounted there.
    const auto entries = MountTable::parseMountInfo(
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "28 27 254:0 /home /mnt/homes rw - ext4 /dev/vda rw\n"
        "29 27 8:1 / /data rw - ext4 /dev/sdb1 rw\n"
        "30 27 8:1 /mail /home/al/.thunderbird/p/Mail rw - ext4 /dev/sdb1 rw\n"
        "31 29 254:0 /home/al/.gnupg/private /data/keys rw - ext4 /dev/vda rw\n"
        "32 27 0:4 net:[4026531840] /home/al/.gnupg/ns rw - nsfs nsfs rw\n"
        "33 28 8:1 /mail/archive /mnt/homes/al/.gnupg/archive rw - ext4 /dev/sdb1 rw\n"
        "34 29 254:0 /home/alice/.gnupg /data/alice-keys rw - ext4 /dev/vda rw\n"
        "35 29 254:0 /home/al/.gnupg /data/whole-store rw - ext4 /dev/vda rw\n"
        "36 27 0:50 / /home/al/.thunderbird/share rw - autofs systemd-1 rw\n");
    // What is mounted inside a folder shows something else; what shows a folder of it shows its own.
    const std::vector<std::pair<std::string, MountTable::MountsInto>> cases{
        {"/home/al/.thunderbird", {{"/home/al/.thunderbird/p/Mail"}, {}}},
        // Mounted inside it by its second path, bound out of it, and the whole store bound elsewhere.
        {"/home/al/.gnupg",
         {{"/home/al/.gnupg/ns", "/mnt/homes/al/.gnupg/archive"}, {"/data/keys", "/data/whole-store"}}},
        // Seen through the other mount of its disk.
        {"/mnt/homes/al/.gnupg",
         {{"/home/al/.gnupg/ns", "/mnt/homes/al/.gnupg/archive"}, {"/data/keys", "/data/whole-store"}}},
        {"/home/al/.gnupg/private", {{}, {"/data/keys"}}},
        {"/home/alice/.gnupg", {{}, {"/data/alice-keys"}}},
        {"/data",
         {{"/data/keys", "/data/alice-keys", "/data/whole-store"},
          {"/home/al/.thunderbird/p/Mail", "/mnt/homes/al/.gnupg/archive"}}},
        {"/home/al/.ssh", {}},
    };
    for (const auto& [path, expected] : cases) {
        const auto into = MountTable::mountsInto(path, entries);
        EXPECT_EQ(into.mountedInside, expected.mountedInside) << path;
        EXPECT_EQ(into.showingIt, expected.showingIt) << path;
    }
    EXPECT_EQ(MountTable::mountsInto("/home/al", {}), MountTable::MountsInto{});
}

TEST(MountTable, TheEntryHoldingAPath) {
    const auto entries = MountTable::parseMountInfo(kMountInfo);
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"/", "/dev/vda"},
        {"/home/al", "/dev/vda"},
        {"/media/al/My Disk", "over"},  // mounted over the earlier entry
        {"/media/al/My Disk/photos", "over"},
        {"/media/al/My Diskette", "/dev/vda"},
        {"relative/path", std::nullopt},
    };
    for (const auto& [path, source] : cases) {
        const auto entry = MountTable::entryHolding(path, entries);
        EXPECT_EQ(entry ? std::optional<std::string>(entry->source) : std::nullopt, source) << path;
    }
    EXPECT_FALSE(MountTable::entryHolding("/", {}));
}

TEST(MountTable, PathsOnAFileSystemThatMayNotAnswerAreToldFromTheTableAlone) {
    const auto entries = MountTable::parseMountInfo(
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 27 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
        "41 27 0:51 / /mnt/share/local rw - tmpfs tmp rw\n"
        "42 27 0:52 / /home/al/.thunderbird/p/ImapMail rw - fuse.sshfs al@host: rw\n"
        "43 27 0:53 / /media/usb rw - fuseblk /dev/sdc1 rw\n"
        "44 27 0:54 / /net rw - autofs auto.net rw\n"
        "45 27 0:55 / /mnt/fusebox rw - fusectl fusectl rw\n");
    // Whether the way to the path crosses such a file system.
    struct Case {
        std::string path;
        bool passes;
    };
    const std::vector<Case> cases{
        {"/home/al/.thunderbird/p/Mail", false},
        {"/home/al/.thunderbird/p/ImapMail", true},
        {"/home/al/.thunderbird/p/ImapMail/x/../../Mail", true},  // as written, never resolved
        {"/mnt/share", true},
        {"/mnt/share/mail", true},
        {"/mnt/share/local/x", true},  // a local mount over the share, reached through it
        {"/mnt/shared", false},
        {"/media/usb/a", true},
        {"/net/host", true},
        {"/mnt/fusebox/1", false},  // the kernel's own control of FUSE answers
        {"relative", false},
    };
    for (const auto& [path, passes] : cases) {
        EXPECT_EQ(!MountTable::entriesThatMayNotAnswerOnTheWay(path, entries).empty(), passes) << path;
    }
    for (const auto type :
         {"nfs", "cifs", "smb3", "ceph", "9p", "afs", "fuse", "fuse.gvfsd-fuse", "fuseblk", "autofs", "virtiofs",
          "vboxsf", "prl_fs", "vmhgfs"}) {
        EXPECT_TRUE(MountTable::mayNotAnswer(type)) << type;
    }
    for (const auto type : {"ext4", "xfs", "btrfs", "tmpfs", "overlay", "proc", "vfat", "nfsd"}) {
        EXPECT_FALSE(MountTable::mayNotAnswer(type)) << type;
    }
}

TEST(MountTable, TheFileSystemsThatMayNotAnswerBelowAFolder) {
    const auto entries = MountTable::parseMountInfo(
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 27 0:50 / /work/build/share rw - fuse.sshfs al@host: rw\n"
        "41 27 0:51 / /work/build/nfs rw - nfs4 server:/a rw\n"
        "42 41 0:52 / /work/build/nfs rw - tmpfs tmp rw\n"
        "43 27 0:53 / /work/buildings/share rw - fuse.sshfs al@other: rw\n"
        "44 27 0:54 / /work/build/deep/auto rw - autofs auto.work rw\n"
        "45 27 0:50 /sub /mnt/share rw - fuse.sshfs al@host: rw\n"
        "46 45 0:50 /sub/x /mnt/share/item/same rw - fuse.sshfs al@host: rw\n"
        "47 45 0:55 / /mnt/share/item/other rw - nfs server:/b rw\n"
        "48 27 0:56 / /work/local rw - tmpfs tmp rw\n"
        "49 48 0:57 / /work/local rw - fuse.bindfs /src rw\n");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        // A local file system mounted over a share hides it, and a share mounted over a local one is
        // what the walk meets; a name that merely begins alike is no folder below.
        {"/work/build", {"/work/build/deep/auto", "/work/build/share"}},
        {"/work", {"/work/build/deep/auto", "/work/build/share", "/work/buildings/share", "/work/local"}},
        // The item's own mount point is no mount below it; another mount of its own share is.
        {"/work/build/share", {}},
        {"/mnt/share/item", {"/mnt/share/item/other", "/mnt/share/item/same"}},
        {"/elsewhere", {}},
    };
    for (const auto& [item, expected] : cases) {
        EXPECT_EQ(MountTable::mountPointsThatMayNotAnswerBelow(item, entries), expected) << item;
    }
}

TEST(MountTable, MountsAtOrBelowAFolder) {
    const auto entries = MountTable::parseMountInfo(kMountInfo);
    const std::vector<std::pair<std::string, bool>> cases{
        {"/media/al/My Disk", true},
        {"/media/al", true},
        {"/media", true},
        {"/home/al", true},
        {"/media/al/My Disk/photos", false},
        {"/media/al/My", false},  // a name that only starts alike
        {"/home/alice", false},
        {"/srv", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(MountTable::hasMountAtOrBelow(path, entries), expected) << path;
    }
    EXPECT_FALSE(MountTable::hasMountAtOrBelow("/home/al", {}));

    int error = 0;
    const auto table = MountTable::readMountTable(error);
    ASSERT_TRUE(table.has_value()) << error;
    EXPECT_TRUE(MountTable::hasMountAtOrBelow("/", *table));
}

TEST(MountTable, MountPointOfARealPath) {
    test::TempDir dir;
    const std::string root = dir / "root";
    test::makeDirs(root + "/volume/sub");
    const auto outside = MountTable::mountPointHolding(root + "/volume/sub");
    ASSERT_TRUE(outside);
    EXPECT_TRUE(*outside == "/" || (root + "/").starts_with(*outside + "/")) << *outside;
    EXPECT_FALSE(MountTable::mountPointHolding(dir / "missing"));

    // A mount point with a space in its name, found through a link to a folder inside it.
    test::makeDirs(root + "/my volume");
    ASSERT_EQ(::symlink((root + "/my volume").c_str(), (dir / "shortcut").c_str()), 0);
    const auto inside = test::runWithPrivateMount(root + "/my volume", [&] {
        test::makeDirs(root + "/my volume/sub");
        return MountTable::mountPointHolding(dir / "shortcut/sub").value_or("(none)");
    });
    if (!inside) {
        GTEST_SKIP() << "this system does not allow a private mount";
    }
    EXPECT_EQ(*inside, root + "/my volume");
}

TEST(MountTable, DeviceLabels) {
    EXPECT_EQ(MountTable::decodeLabelName("Back\\x20up\\x2fold"), "Back up/old");
    EXPECT_EQ(MountTable::decodeLabelName("odd\\xZZ\\x2"), "odd\\xZZ\\x2");

    test::TempDir dir;
    const std::string labels = dir / "by-label";
    test::makeDirs(labels);
    ASSERT_EQ(::symlink("/dev/null", (labels + "/NotABlockDevice").c_str()), 0);
    EXPECT_FALSE(MountTable::deviceLabel(1, 3, labels));  // /dev/null's numbers, but a character device
    EXPECT_FALSE(MountTable::deviceLabel(8, 1, dir / "missing"));

    std::optional<std::string> blockDevice;
    for (const auto& name : FS::contentsOfDirectory("/dev")) {
        struct stat st {};
        if (::stat(("/dev/" + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            blockDevice = "/dev/" + name;
            break;
        }
    }
    if (!blockDevice) {
        GTEST_SKIP() << "no block device to label";
    }
    struct stat st {};
    ASSERT_EQ(::stat(blockDevice->c_str(), &st), 0);
    ASSERT_EQ(::symlink(blockDevice->c_str(), (labels + "/Back\\x20up").c_str()), 0);
    EXPECT_EQ(MountTable::deviceLabel(major(st.st_rdev), minor(st.st_rdev), labels), "Back up");
}

// The table is read once and again only after the kernel reported a change in the namespace's
// mounts, made by any process of it: a mount made meanwhile is seen at the next look.
TEST(MountTableWatch, ReadsTheTableAgainOnlyAfterAChange) {
    if (!test::canMakeOwnDevice()) {
        GTEST_SKIP() << "no file system can be mounted here (needs root)";
    }
    test::TempDir dir;
    test::makeDirs(dir / "later");
    test::makeDirs(dir / "spare");
    const auto seen = test::runWithOwnDeviceAt(dir / "spare", [&] {
        MountTableWatch watch;
        int error = 0;
        const auto first = watch.entries(error);
        const auto unchanged = watch.entries(error);
        std::string text = std::to_string(watch.reads()) + " " + std::to_string(first == unchanged) + " " +
                           std::to_string(MountTable::hasMountAtOrBelow(dir / "later", *first));
        if (::mount("tovra-test", (dir / "later").c_str(), "tmpfs", 0, "size=1m") != 0) {
            return std::string("no mount");
        }
        const auto changed = watch.entries(error);
        const auto again = watch.entries(error);
        text += " | " + std::to_string(watch.reads()) + " " + std::to_string(changed == again) + " " +
                std::to_string(MountTable::hasMountAtOrBelow(dir / "later", *changed)) + " " +
                std::to_string(MountTable::hasMountAtOrBelow(dir / "later", *first));
        return text;
    });
    EXPECT_EQ(seen, "1 1 0 | 2 1 1 0");
}

// Where the kernel gives no mount id in statx, the table's is used instead: both must name the same
// mount, also a bind mount, which has the device of the folder it shows.
TEST(MountTable, TheTableNamesTheMountThatStatxNames) {
    int error = 0;
    if (!statusAt(AT_FDCWD, "/", error)->mountID) {
        GTEST_SKIP() << "this kernel gives no mount ids in statx";
    }
    const auto agree = [](const std::vector<std::string>& paths) {
        MountTable::LazyTable table;
        std::string differing;
        for (const std::string& path : paths) {
            int statusError = 0;
            const auto status = statusAt(AT_FDCWD, path.c_str(), statusError);
            if (!status || status->mountID != table.idHolding(path)) {
                differing += path + " ";
            }
        }
        return differing;
    };
    test::TempDir dir;
    test::makeDirs(dir / "bound/sub");
    EXPECT_EQ(agree({"/", "/proc", "/proc/self", dir.path(), dir / "bound/sub"}), "");
    if (!test::canMakeBindMount()) {
        GTEST_SKIP() << "no bind mount can be made here (needs root)";
    }
    const auto inBindMount = test::runWithBindMount(dir / "bound", dir / "bound", [&] {
        int statusError = 0;
        const bool ownMount = statusAt(AT_FDCWD, (dir / "bound").c_str(), statusError)->mountID !=
                              statusAt(AT_FDCWD, dir.path().c_str(), statusError)->mountID;
        return std::to_string(ownMount) + " " + agree({dir.path(), dir / "bound", dir / "bound/sub"});
    });
    EXPECT_EQ(inBindMount, "1 ");
}

}  // namespace
}  // namespace tovra

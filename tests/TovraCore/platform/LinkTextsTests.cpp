#include "TovraCore/platform/LinkTexts.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScriptedAnswers.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

/// Device and inode, which is what the walk's identities are compared by.
std::pair<std::uint64_t, std::uint64_t> nodeOf(const FileIdentity& identity) {
    return {identity.device, identity.inode};
}

std::pair<std::uint64_t, std::uint64_t> nodeAt(const std::string& path) {
    const auto identity = FS::identity(path);
    return identity ? nodeOf(*identity) : std::pair<std::uint64_t, std::uint64_t>{};
}

/// What the walk opened: "link", "file", "folder", or "closed".
std::string kindOf(const FollowedPath& followed) {
    struct stat status {};
    if (!followed.opened.isOpen() || ::fstat(followed.opened.get(), &status) != 0) {
        return "closed";
    }
    return S_ISLNK(status.st_mode) ? "link" : S_ISDIR(status.st_mode) ? "folder" : "file";
}

TEST(LinkTexts, AWayIsWalkedNameByNameToWhatReallyHoldsItsEnd) {
    const test::TempDir dir;
    const std::string root = *FS::canonicalPath(dir.path());
    test::writeFile(root + "/real/inner/file", "x");
    test::makeLink(root + "/real", root + "/link");
    test::makeLink("file", root + "/real/inner/alias");
    test::makeLink(root + "/gone", root + "/dangling");
    const auto answers = test::answersThatAllReply("", Reply::answered);

    // A final link is followed, or kept as what the path names, as stat and lstat have it; either way the
    // folders are those the end really lies in, nearest first.
    const auto followed = followPath(root + "/link/inner/alias", *answers);
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(followed->reached, (PathByLinkTexts{root + "/real/inner/file", false}));
    EXPECT_EQ(kindOf(*followed), "file");
    const auto kept = followPath(root + "/link/inner/alias", *answers, FinalLink::kept);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->reached, (PathByLinkTexts{root + "/real/inner/alias", false}));
    EXPECT_EQ(kindOf(*kept), "link");
    for (const FollowedPath* way : {&*followed, &*kept}) {
        ASSERT_GE(way->folders.size(), 3U);
        EXPECT_EQ(nodeOf(way->folders[0]), nodeAt(root + "/real/inner"));
        EXPECT_EQ(nodeOf(way->folders[1]), nodeAt(root + "/real"));
        EXPECT_EQ(nodeOf(way->folders.back()), nodeAt("/"));
    }
    const auto top = followPath("/", *answers);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->reached.path, "/");
    EXPECT_TRUE(top->folders.empty());

    // Where realpath (or lstat, the final link kept) fails, there is no way.
    EXPECT_FALSE(followPath(root + "/dangling", *answers));
    EXPECT_TRUE(followPath(root + "/dangling", *answers, FinalLink::kept));
    EXPECT_FALSE(followPath(root + "/real/inner/file/more", *answers));
    EXPECT_FALSE(followPath(root + "/missing", *answers, FinalLink::kept));
    EXPECT_FALSE(followPath("relative", *answers));
    for (int i = 0; i < 41; ++i) {
        test::makeLink("hop" + std::to_string(i + 1), root + "/hop" + std::to_string(i));
    }
    test::makeDirs(root + "/hop41");
    EXPECT_FALSE(followPath(root + "/hop0", *answers));
    EXPECT_TRUE(followPath(root + "/hop1", *answers));
}

TEST(LinkTexts, TheWaysOfManyPathsAskTheirSharesTogether) {
    // Two user folders linked onto two shares and a scan folder with a share mounted inside it: the three
    // are asked in one go. The first share answers, and a link on it leads onto a fourth, asked next; the
    // second does not answer and is never asked again. A share inside a folder only walked through is
    // not asked. A name beyond one that was not asked is asked in the next round, so that no question
    // passes a link onto another file system.
    const test::TempDir dir;
    const std::string root = *FS::canonicalPath(dir.path());
    for (const char* folder : {"home", "s1", "s2", "s4", "scan/s3", "other/s5"}) {
        test::makeDirs(root + "/" + folder);
    }
    test::makeLink(root + "/s1/dl", root + "/home/Downloads");
    test::makeLink(root + "/s2/docs", root + "/home/Documents");
    test::makeLink(root + "/s4/dl", root + "/s1/dl");
    const std::string table =
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 27 0:50 / " +
        root +
        "/s1 rw - nfs4 a:/ rw\n"
        "41 27 0:51 / " +
        root +
        "/s2 rw - cifs //b/c rw\n"
        "42 27 0:52 / " +
        root +
        "/scan/s3 rw - fuse.sshfs d: rw\n"
        "43 27 0:53 / " +
        root +
        "/s4 rw - virtiofs e rw\n"
        "44 27 0:54 / " +
        root + "/other/s5 rw - nfs f:/ rw\n";
    test::ScriptedAsker script;
    script.replies[root + "/s2"] = Reply::silent;
    const auto answers = test::scriptedAnswers(table, script);
    askAlongTheWays({root + "/home/Downloads", root + "/home/Documents", root + "/other"}, {root + "/scan"},
                    *answers);
    // Each way is asked the name it stopped at, with no link before it: the link on the first share is
    // read once its name answered, and the way goes on to the fourth share.
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{{root + "/s1", root + "/s2", root + "/scan/s3"},
                                                                   {root + "/s1/dl"},
                                                                   {root + "/s4"},
                                                                   {root + "/s4/dl"}}));
    askAlongTheWays({root + "/home/Downloads", root + "/home/Documents"}, {root + "/scan"}, *answers);
    EXPECT_EQ(script.calls.size(), 4U);
    EXPECT_EQ(answers->silentMountPoints(), std::vector<std::string>{root + "/s2"});

    // Answers that ask nothing are left as they are.
    const auto notAsking = FileSystemAnswers::askingNothing(answers->table());
    askAlongTheWays({root + "/home/Downloads"}, {root + "/scan"}, *notAsking);
    EXPECT_EQ(followLinkTexts(root + "/home/Downloads", *notAsking),
              (PathByLinkTexts{root + "/s1/dl", true}));
}

TEST(LinkTexts, AFolderSwappedForALinkOntoASilentShareEndsTheWayByTheDeadline) {
    // The folder on the way is now a link onto a share that never answers: the link's text is read, the
    // share asked once and the way ends there, unread, as written. The same link onto a local folder is
    // followed.
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    }
    const test::TempDir dir;
    const std::string root = *FS::canonicalPath(dir.path());
    test::writeFile(root + "/elsewhere/build/out.bin", "x");
    test::makeDirs(root + "/work");
    test::makeDirs(root + "/share");
    const auto seen = test::runWithSilentShareAt(root + "/share", std::chrono::seconds(5), [&] {
        const auto answers = FileSystemAnswers::forThisProcess(std::chrono::milliseconds(300));
        std::string out;
        for (const char* target : {"/elsewhere/build", "/share/build"}) {
            ::unlink((root + "/work/build").c_str());
            test::makeLink(root + target, root + "/work/build");
            const auto way = followPath(root + "/work/build/out.bin", *answers, FinalLink::kept);
            out += way ? way->reached.path.substr(root.size()) + (way->reached.isUnread ? " unread" : "") +
                             " " + kindOf(*way)
                       : "no way";
            out += "\n";
        }
        return out;
    });
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, "/elsewhere/build/out.bin file\n/share/build/out.bin unread closed\n");
}

TEST(LinkTexts, AWayThroughALinkOnAShareThatAnswersOntoOneThatDoesNotIsHeldAgainstTheOneThatDoesNot) {
    // A user folder reached through a link on bindfs that answers, onto a share that answers for its
    // root and never for a name; the control, through the same link onto a local folder. The share the
    // link lies on answered, and stays asked for the rest of the job; the way ends unread at the share
    // that did not answer, which alone is named silent.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::TempDir dir;
    const std::string root = *FS::canonicalPath(dir.path());
    for (const char* folder : {"source", "answering", "stopped", "silent", "local/dl/x"}) {
        test::makeDirs(root + "/" + folder);
    }
    test::makeLink(root + "/root-only", root + "/source/to-share");
    test::makeLink(root + "/local", root + "/source/to-local");
    const auto seen = test::runWithShareKinds(root, std::chrono::seconds(10), [&](test::ShareKinds&) {
        std::string out;
        for (const char* link : {"to-local", "to-share"}) {
            const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
            const std::string folder = root + "/answering/" + link + "/dl/x";
            askAlongTheWays({folder}, {}, *answers);
            const auto way = followLinkTexts(folder, *answers);
            out += std::string(link) + ": " +
                   (way ? way->path.substr(root.size()) + (way->isUnread ? " unread" : "") : "no way");
            for (const std::string& silent : answers->silentMountPoints()) {
                out += "; silent " + silent.substr(root.size());
            }
            out += answers->mayAsk(root + "/answering/other") ? "; the share of the link asked\n"
                                                               : "; the share of the link silent\n";
        }
        return out;
    });
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen,
              "to-local: /local/dl/x; the share of the link asked\n"
              "to-share: /root-only/dl/x unread; silent /root-only; the share of the link asked\n");
}

}  // namespace
}  // namespace tovra

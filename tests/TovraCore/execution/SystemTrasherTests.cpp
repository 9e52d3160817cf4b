#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TrashNames.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/ScriptedFileSystemCalls.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::changeMode;
using test::giveAway;
using test::giveAwayTree;
using test::identityOf;
using test::makeLink;
using test::pathExists;
using test::readFile;
using test::writeFile;

std::string describe(const TrashResult& result) {
    return result.isMoved() ? "moved:" + result.trashedPath.value_or("?") : test::describe(*result.failure);
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string localStamp(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

class SystemTrasherTest : public ::testing::Test {
protected:
    [[nodiscard]] std::string trashFolder() const { return dataHome + "/Trash"; }

    TrashResult trashNow(const std::string& path) {
        return SystemTrasher(dataHome).trash(path, identityOf(path));
    }

    /// Trashes `path` through a seam that adds each call it lets through to `calls`, with the run's
    /// record of the claimed place among them.
    TrashResult trashRecordingCalls(const std::string& path, std::vector<std::string>& calls) {
        test::ScriptedFileSystemCalls recording;
        test::recordCalls(recording, calls);
        return SystemTrasher(dataHome, recording)
            .trash(path, identityOf(path), {}, [&](const std::string& folder, const std::string& name) {
                calls.push_back("record " + folder + "/files/" + name);
                return true;
            });
    }

    /// The calls of a durable move of "work/x" that takes `name` in the home Trash.
    [[nodiscard]] std::vector<std::string> durableMoveCalls(const std::string& name) const {
        const std::string trash = *FS::canonicalPath(trashFolder());
        return {
            "write " + trash + "/info/" + name + ".trashinfo",
            "fsync " + trash + "/info/" + name + ".trashinfo",
            "fsync " + trash + "/info",
            "record " + trashFolder() + "/files/" + name,
            "rename " + *FS::canonicalPath(work) + "/x " + trash + "/files/" + name,
            "fsync " + trash + "/files",
        };
    }

    test::TempDir dir;
    const std::string dataHome = dir / "data";
    const std::string work = dir / "work";
};

TEST_F(SystemTrasherTest, MovesAFileAndRecordsWhereItCameFrom) {
    const std::string item = work + "/a b%\xC3\xBC.txt";
    writeFile(item, "abc");
    const std::time_t before = std::time(nullptr);
    const TrashResult result = trashNow(item);
    const std::time_t after = std::time(nullptr);

    ASSERT_EQ(describe(result), "moved:" + trashFolder() + "/files/a b%\xC3\xBC.txt");
    EXPECT_FALSE(pathExists(item));
    EXPECT_EQ(readFile(*result.trashedPath), "abc");

    const std::string info = readFile(trashFolder() + "/info/a b%\xC3\xBC.txt.trashinfo");
    const std::string head = "[Trash Info]\nPath=" + work + "/a%20b%25%C3%BC.txt\nDeletionDate=";
    ASSERT_EQ(info.substr(0, head.size()), head);
    const std::string date = info.substr(head.size());
    ASSERT_EQ(date.size(), 20u);
    EXPECT_EQ(date.back(), '\n');
    EXPECT_GE(date.substr(0, 19), localStamp(before));
    EXPECT_LE(date.substr(0, 19), localStamp(after));

    for (const auto& folder : {trashFolder(), trashFolder() + "/files", trashFolder() + "/info"}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
    EXPECT_EQ(modeOf(trashFolder() + "/info/a b%\xC3\xBC.txt.trashinfo"), 0600u);
}

TEST_F(SystemTrasherTest, MovesAWholeFolderWithoutFollowingLinksInside) {
    writeFile(work + "/proj/build/out.bin", std::string("\0\1\2", 3));
    writeFile(work + "/outside/keep", "k");
    makeLink(work + "/outside", work + "/proj/build/link");
    const TrashResult result = trashNow(work + "/proj/build");
    ASSERT_EQ(describe(result), "moved:" + trashFolder() + "/files/build");
    EXPECT_EQ(readFile(trashFolder() + "/files/build/out.bin"), std::string("\0\1\2", 3));
    EXPECT_TRUE(FS::isSymlink(trashFolder() + "/files/build/link"));
    EXPECT_EQ(readFile(work + "/outside/keep"), "k");
    EXPECT_EQ(FS::contentsOfDirectory(work + "/proj"), std::vector<std::string>{});
}

TEST_F(SystemTrasherTest, TakenNamesMoveOnToTheNextFreeOne) {
    // An entry in files/ without an info file holds its name too.
    writeFile(trashFolder() + "/files/x.2", "stray");
    writeFile(work + "/one/x", "1");
    writeFile(work + "/two/x", "2");

    EXPECT_EQ(describe(trashNow(work + "/one/x")), "moved:" + trashFolder() + "/files/x");
    EXPECT_EQ(describe(trashNow(work + "/two/x")), "moved:" + trashFolder() + "/files/x.3");

    EXPECT_EQ(readFile(trashFolder() + "/files/x.2"), "stray");
    EXPECT_FALSE(pathExists(trashFolder() + "/info/x.2.trashinfo"));
    EXPECT_NE(readFile(trashFolder() + "/info/x.trashinfo").find("Path=" + work + "/one/x\n"),
              std::string::npos);
    EXPECT_NE(readFile(trashFolder() + "/info/x.3.trashinfo").find("Path=" + work + "/two/x\n"),
              std::string::npos);
}

// Many items of one name, in a Trash that already holds many of that name: each move claims one name
// on average, past any count of stale entries, and a later run reads the Trash's names once.
TEST_F(SystemTrasherTest, ItemsOfOneNameClaimAFewNamesEachHoweverManyTheTrashHolds) {
    for (const std::string& stale :
         {std::string("n"), std::string("n.100000"), std::string("n.x"), std::string("n.07")}) {
        writeFile(trashFolder() + "/info/" + stale + ".trashinfo", "[Trash Info]\nPath=/old\n");
    }
    for (int n = 2; n <= 300; ++n) {
        writeFile(trashFolder() + "/info/n." + std::to_string(n) + ".trashinfo", "[Trash Info]\nPath=/old\n");
    }
    const auto moveAll = [&](SystemTrasher& trasher, int first, int count) {
        std::vector<std::string> names;
        for (int n = first; n < first + count; ++n) {
            const std::string item = work + "/p" + std::to_string(n) + "/n";
            writeFile(item, "item");
            names.push_back(
                FS::lastPathComponent(trasher.trash(item, identityOf(item)).trashedPath.value_or("?")));
        }
        return names;
    };
    SystemTrasher run(dataHome);
    std::vector<std::string> expected;
    for (int n = 100'001; n <= 100'020; ++n) {
        expected.push_back("n." + std::to_string(n));
    }
    EXPECT_EQ(moveAll(run, 0, 20), expected);
    // "n" was taken: the Trash was read once, then every claim succeeded.
    EXPECT_EQ(run.names().claims(), 21);

    SystemTrasher nextRun(dataHome);
    EXPECT_EQ(moveAll(nextRun, 20, 2), (std::vector<std::string>{"n.100021", "n.100022"}));
    EXPECT_EQ(nextRun.names().claims(), 3);

    // A name shortened for its suffix stays within the limit.
    const std::string longName(255, 'l');
    std::vector<std::string> longNames;
    for (int n = 0; n < 3; ++n) {
        const std::string item = work + "/long" + std::to_string(n) + "/" + longName;
        writeFile(item, "item");
        longNames.push_back(
            FS::lastPathComponent(run.trash(item, identityOf(item)).trashedPath.value_or("?")));
    }
    EXPECT_EQ(longNames, (std::vector<std::string>{longName.substr(0, 245), longName.substr(0, 243) + ".2",
                                                   longName.substr(0, 243) + ".3"}));
}

// A power loss right after a run must leave each moved item with its info file: the info file and its
// folder are on the disk before the run's record names the place and before the item moves, and the
// move is on the disk before the next item is looked at.
TEST_F(SystemTrasherTest, TheInfoFileIsOnTheDiskBeforeTheItemMovesAndTheMoveAfterIt) {
    const std::string item = work + "/x";
    writeFile(item, "data");
    std::vector<std::string> calls;
    ASSERT_TRUE(trashRecordingCalls(item, calls).isMoved());
    EXPECT_EQ(calls, durableMoveCalls("x"));
}

// Entries in files/ without an info file (left by another program, or by a crash) hold their names
// too. They are passed over: only the name the item takes is written, synced and announced.
TEST_F(SystemTrasherTest, NamesTakenOnlyInFilesArePassedOverUnwrittenUnsyncedAndUnrecorded) {
    constexpr int kTaken = 3'000;
    for (int n = 1; n <= kTaken; ++n) {
        writeFile(trashFolder() + "/files/" + trashCandidateName("x", n), "stray");
    }
    const std::string item = work + "/x";
    writeFile(item, "data");
    std::vector<std::string> calls;
    const TrashResult result = trashRecordingCalls(item, calls);

    const std::string name = "x." + std::to_string(kTaken + 1);
    ASSERT_EQ(describe(result), "moved:" + trashFolder() + "/files/" + name);
    const auto count = [&calls](const std::string& call) {
        return std::count_if(calls.begin(), calls.end(),
                             [&call](const std::string& made) { return made.starts_with(call + " "); });
    };
    ASSERT_EQ(count("fsync"), 3);
    ASSERT_EQ(count("record"), 1);
    EXPECT_EQ(calls, durableMoveCalls(name));
    // The names passed over keep no info file of ours.
    EXPECT_EQ(FS::contentsOfDirectory(trashFolder() + "/info"),
              std::vector<std::string>{name + ".trashinfo"});
}

// Any program can leave a name with a huge suffix. A suffix no Trash could have reached by counting is
// not ours to count from; one that a Trash can hold still is.
TEST_F(SystemTrasherTest, SuffixesBeyondWhatATrashHoldsAreNotCountedFrom) {
    struct Case {
        const char* stale;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> fromTwo{"n.2", "n.3", "n.4"};
    const std::vector<Case> cases{
        {"n.9223372036854775806", fromTwo},
        {"n.9223372036854775807", fromTwo},
        {"n.9223372036854775808", fromTwo},
        {"n.18446744073709551615", fromTwo},
        {"n.99999999999999999999999", fromTwo},
        {"n.4294967296", fromTwo},
        {"n.4294967295", {"n.4294967296", "n.4294967297", "n.4294967298"}},
    };
    int project = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stale);
        std::filesystem::remove_all(trashFolder());
        for (const std::string stale : {"n", c.stale}) {
            writeFile(trashFolder() + "/info/" + stale + ".trashinfo", "[Trash Info]\nPath=/old\n");
        }
        SystemTrasher run(dataHome);
        std::vector<std::string> names;
        for (int n = 0; n < 3; ++n) {
            const std::string item = work + "/p" + std::to_string(++project) + "/n";
            writeFile(item, "item");
            names.push_back(
                FS::lastPathComponent(run.trash(item, identityOf(item)).trashedPath.value_or("?")));
        }
        EXPECT_EQ(names, c.expected);
    }
}

TEST_F(SystemTrasherTest, LongNamesAreShortenedBetweenCharacters) {
    std::string name;
    for (int i = 0; i < 127; ++i) {
        name += "\xC3\xBC";  // two bytes each
    }
    name += "a";  // 255 bytes, the longest name there is
    writeFile(work + "/one/" + name, "1");
    writeFile(work + "/two/" + name, "2");

    // The info file's name ("<name>.trashinfo") must fit in 255 bytes.
    const TrashResult first = trashNow(work + "/one/" + name);
    ASSERT_EQ(describe(first), "moved:" + trashFolder() + "/files/" + name.substr(0, 244));
    const TrashResult second = trashNow(work + "/two/" + name);
    ASSERT_EQ(describe(second), "moved:" + trashFolder() + "/files/" + name.substr(0, 242) + ".2");
    EXPECT_TRUE(FS::isValidUtf8(FS::lastPathComponent(*second.trashedPath)));

    std::string encoded;
    for (int i = 0; i < 127; ++i) {
        encoded += "%C3%BC";
    }
    const std::string info = readFile(trashFolder() + "/info/" + name.substr(0, 244) + ".trashinfo");
    EXPECT_NE(info.find("\nPath=" + work + "/one/" + encoded + "a\n"), std::string::npos);
}

TEST(SystemTrasher, HomeTrashFollowsTheDataHomeOfTheEnvironment) {
    struct Row {
        const char* name;
        std::optional<std::string> xdgDataHome;  // an absolute value is placed below the test's folder
        const char* expectedDataHome;
    };
    const std::vector<Row> rows{
        {"absoluteXdgDataHome", "/xdg", "/xdg"},
        {"relativeXdgDataHomeIgnored", "relative", "/home/.local/share"},
        {"noXdgDataHome", std::nullopt, "/home/.local/share"},
    };
    for (const auto& row : rows) {
        test::TempDir dir;
        const test::ScopedEnv home("HOME", dir / "home");
        const test::ScopedEnv xdg("XDG_DATA_HOME", row.xdgDataHome && row.xdgDataHome->front() == '/'
                                                       ? dir.path() + *row.xdgDataHome
                                                       : row.xdgDataHome);
        writeFile(dir / "work/x", "data");
        const TrashResult result = SystemTrasher().trash(dir / "work/x", identityOf(dir / "work/x"));
        EXPECT_EQ(describe(result), "moved:" + dir.path() + row.expectedDataHome + "/Trash/files/x")
            << row.name;
    }
}

// The data home is the user's own setting and may lead through links, relative ones too: each is
// followed by the text it holds.
TEST(SystemTrasher, ADataHomeReachedThroughRelativeLinksIsFound) {
    test::TempDir dir;
    test::makeDirs(dir / "disk/data/share");
    test::makeDirs(dir / "home");
    makeLink("data", dir / "disk/stash");
    makeLink("../disk/stash", dir / "home/.local");
    writeFile(dir / "work/x", "data");
    const TrashResult result =
        SystemTrasher(dir / "home/.local/share").trash(dir / "work/x", identityOf(dir / "work/x"));
    EXPECT_EQ(describe(result), "moved:" + dir.path() + "/disk/data/share/Trash/files/x");
}

TEST(SystemTrasher, ATrashWhosePathIsNoTextIsRefusedBeforeAnythingMoves) {
    test::TempDir dir;
    const std::string dataHome = dir / "data-\xff";
    writeFile(dir / "work/x", "data");
    // Where the item went could not be recorded in the history, so it does not go.
    EXPECT_EQ(describe(SystemTrasher(dataHome).trash(dir / "work/x", identityOf(dir / "work/x"))),
              "trash.error.trashPathNotText|" + dir.path() + "/data-\uFFFD/Trash");
    EXPECT_EQ(readFile(dir / "work/x"), "data");
    EXPECT_TRUE(FS::contentsOfDirectory(dataHome + "/Trash/info").empty());
}

// Everything that leaves the item where it is, on the home Trash's device.
struct Refusal {
    std::string path;
    FileIdentity expected;
    std::string reason;              // as described
    std::vector<std::string> stays;  // paths that must still exist afterwards
};

struct RefusalCase {
    const char* name;
    std::function<Refusal(const std::string& work, const std::string& dataHome)> setUp;
    bool needsRoot = false;
};

TEST_F(SystemTrasherTest, RefusalsLeaveEverythingInPlace) {
    const std::vector<RefusalCase> cases{
        {"relativePath",
         [](auto&, auto&) {
             return Refusal{"work/x", {}, "trash.error.badPath|work/x", {}};
         }},
        {"trailingSlash",
         [](auto& w, auto&) {
             writeFile(w + "/x/f", "");
             return Refusal{w + "/x/", identityOf(w + "/x"), "trash.error.badPath|" + w + "/x/", {w + "/x"}};
         }},
        {"dotDot",
         [](auto& w, auto&) {
             writeFile(w + "/x", "");
             return Refusal{
                 w + "/sub/../x", identityOf(w + "/x"), "trash.error.badPath|" + w + "/sub/../x", {w + "/x"}};
         }},
        {"embeddedNul",
         [](auto& w, auto&) {
             writeFile(w + "/x", "");
             const std::string named = w + "/x" + std::string(1, '\0') + "y";
             return Refusal{named, identityOf(w + "/x"), "trash.error.badPath|" + named, {w + "/x"}};
         }},
        {"root",
         [](auto&, auto&) {
             return Refusal{"/", identityOf("/"), "trash.error.badPath|/", {}};
         }},
        {"missing",
         [](auto& w, auto&) {
             test::makeDirs(w);
             return Refusal{w + "/none", {1, 2, FileKind::file}, "trash.error.missing|" + w + "/none", {}};
         }},
        {"otherInode",
         [](auto& w, auto&) {
             writeFile(w + "/x", "");
             FileIdentity other = identityOf(w + "/x");
             other.inode += 1;
             return Refusal{w + "/x", other, "trash.error.identityChanged|" + w + "/x", {w + "/x"}};
         }},
        {"otherKind",
         [](auto& w, auto&) {
             writeFile(w + "/x", "");
             FileIdentity other = identityOf(w + "/x");
             other.kind = FileKind::directory;
             return Refusal{w + "/x", other, "trash.error.identityChanged|" + w + "/x", {w + "/x"}};
         }},
        {"replacedByALink",
         [](auto& w, auto&) {
             writeFile(w + "/x", "data");
             const FileIdentity recorded = identityOf(w + "/x");
             std::rename((w + "/x").c_str(), (w + "/x.moved").c_str());
             makeLink(w + "/x.moved", w + "/x");
             return Refusal{
                 w + "/x", recorded, "trash.error.identityChanged|" + w + "/x", {w + "/x", w + "/x.moved"}};
         }},
        {"parentSwappedForALink",
         [](auto& w, auto&) {
             writeFile(w + "/real/x", "data");
             const FileIdentity recorded = identityOf(w + "/real/x");
             std::rename((w + "/real").c_str(), (w + "/elsewhere").c_str());
             makeLink(w + "/elsewhere", w + "/real");
             return Refusal{
                 w + "/real/x", recorded, "trash.error.parentChanged|" + w + "/real/x", {w + "/elsewhere/x"}};
         }},
        {"parentIsAFile",
         [](auto& w, auto&) {
             writeFile(w + "/file", "");
             return Refusal{w + "/file/x",
                            {1, 2, FileKind::file},
                            "trash.error.parentChanged|" + w + "/file/x",
                            {w + "/file"}};
         }},
        {"trashIsAFile",
         [](auto& w, auto& d) {
             writeFile(d + "/Trash", "not a folder");
             writeFile(w + "/x", "");
             return Refusal{
                 w + "/x", identityOf(w + "/x"), "trash.error.trashUnusable|" + d + "/Trash", {w + "/x"}};
         }},
        {"trashIsALink",
         [](auto& w, auto& d) {
             test::makeDirs(d);
             test::makeDirs(w + "/otherTrash");
             makeLink(w + "/otherTrash", d + "/Trash");
             writeFile(w + "/x", "");
             return Refusal{
                 w + "/x", identityOf(w + "/x"), "trash.error.trashUnusable|" + d + "/Trash", {w + "/x"}};
         }},
        {"filesIsALink",
         [](auto& w, auto& d) {
             test::makeDirs(d + "/Trash/info");
             test::makeDirs(w + "/otherFiles");
             makeLink(w + "/otherFiles", d + "/Trash/files");
             writeFile(w + "/x", "");
             return Refusal{
                 w + "/x", identityOf(w + "/x"), "trash.error.trashUnusable|" + d + "/Trash", {w + "/x"}};
         }},
        {"trashNotOurs",
         [](auto& w, auto& d) {
             test::makeDirs(d + "/Trash");
             giveAway(d + "/Trash");
             writeFile(w + "/x", "");
             return Refusal{
                 w + "/x", identityOf(w + "/x"), "trash.error.trashUnusable|" + d + "/Trash", {w + "/x"}};
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        test::TempDir scratch;
        const std::string w = scratch / "work";
        const std::string d = scratch / "data";
        const Refusal refusal = c.setUp(w, d);
        EXPECT_EQ(describe(SystemTrasher(d).trash(refusal.path, refusal.expected)), refusal.reason) << c.name;
        for (const auto& path : refusal.stays) {
            EXPECT_TRUE(pathExists(path)) << c.name << ": " << path;
        }
        EXPECT_TRUE(FS::contentsOfDirectory(d + "/Trash/info").empty()) << c.name;
    }
}

// The system failing the move itself, after every check passed: each failure is its exact reason,
// the item stays where it was (or where whoever took it put it), and no claim is left in the Trash.
struct MoveFault {
    const char* name;
    std::function<void(test::ScriptedFileSystemCalls&, const std::string& item)> inject;
    std::function<std::string(const std::string& item)> reason;
    /// Where the item is afterwards, relative to its path.
    const char* leftAt = "";
};

TEST_F(SystemTrasherTest, SystemFailuresAtTheMoveAreReasonsAndLeaveTheItem) {
    const auto failRename = [](int error) {
        return [error](test::ScriptedFileSystemCalls& calls, const std::string&) {
            calls.onRename = [error](int, const char*, int, const char*, unsigned int) {
                return test::failWith(error);
            };
        };
    };
    const auto message = [](int error) { return trash_reason::systemMessage(error); };
    const std::vector<MoveFault> faults{
        {"otherDevice", failRename(EXDEV), [](auto& item) { return "trash.error.crossDevice|" + item; }},
        {"permission", failRename(EACCES),
         [&](auto& item) { return "trash.error.moveFailed|" + item + "|" + message(EACCES); }},
        {"ioError", failRename(EIO),
         [&](auto& item) { return "trash.error.moveFailed|" + item + "|" + message(EIO); }},
        {"vanishedAtTheMove",
         [](auto& calls, const std::string& item) {
             // Another program moves the item away between the last check and the rename.
             calls.onRename = [item](int from, const char* name, int to, const char* target,
                                     unsigned int flags) {
                 std::rename(item.c_str(), (item + ".elsewhere").c_str());
                 return FileSystemCalls::system().renameat2(from, name, to, target, flags);
             };
         },
         [](auto& item) { return "trash.error.missing|" + item; }, ".elsewhere"},
        {"diskFullForTheInfoFile",
         [](auto& calls, const std::string&) {
             calls.onWrite = [](int, const void*, std::size_t) { return test::failWith(ENOSPC); };
         },
         [&](auto& item) { return "trash.error.moveFailed|" + item + "|" + message(ENOSPC); }},
        {"ioErrorSyncingTheInfo",
         [](auto& calls, const std::string&) { calls.onFsync = [](int) { return test::failWith(EIO); }; },
         [&](auto& item) { return "trash.error.moveFailed|" + item + "|" + message(EIO); }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        const std::string item = work + "/" + fault.name;
        writeFile(item, "data");
        test::ScriptedFileSystemCalls calls;
        fault.inject(calls, item);
        EXPECT_EQ(describe(SystemTrasher(dataHome, calls).trash(item, identityOf(item))), fault.reason(item));
        EXPECT_EQ(readFile(item + fault.leftAt), "data");
        EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/info").empty());
        EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/files").empty());
    }
}

// File systems without the no-replace rename (FUSE ones such as ntfs-3g, exfat-fuse, bindfs and sshfs,
// and NFS) refuse it for its flag, each in its words. Items still go to the Trash, each over an empty
// claim of its own kind made for it in "files", and the form is asked for once in a run.
TEST_F(SystemTrasherTest, AFileSystemWithoutTheNoReplaceRenameStillTakesEveryItem) {
    for (const int refusal : {EINVAL, ENOSYS, EOPNOTSUPP}) {
        SCOPED_TRACE(trash_reason::systemMessage(refusal));
        std::filesystem::remove_all(dataHome);
        std::filesystem::remove_all(work);
        writeFile(work + "/a/node_modules/index.js", "a");
        writeFile(work + "/b/node_modules/index.js", "b");
        writeFile(work + "/notes.txt", "notes");
        makeLink("notes.txt", work + "/link");
        test::ScriptedFileSystemCalls calls;
        std::vector<std::string> renames;
        test::refuseNoReplaceRenames(calls, refusal, renames);
        SystemTrasher trasher(dataHome, calls);
        std::vector<std::string> moved;
        for (const char* item : {"a/node_modules", "b/node_modules", "notes.txt", "link"}) {
            const std::string path = work + "/" + item;
            moved.push_back(describe(trasher.trash(path, identityOf(path))));
        }
        const std::string files = trashFolder() + "/files/";
        EXPECT_EQ(moved, (std::vector<std::string>{
                             "moved:" + files + "node_modules", "moved:" + files + "node_modules.2",
                             "moved:" + files + "notes.txt", "moved:" + files + "link"}));
        EXPECT_EQ(renames, (std::vector<std::string>{"no-replace refused", "plain over empty folder",
                                                     "plain over empty folder", "plain over empty file",
                                                     "plain over empty file"}));
        EXPECT_EQ(readFile(files + "node_modules.2/index.js"), "b");
        EXPECT_EQ(std::filesystem::read_symlink(files + "link").string(), "notes.txt");
        EXPECT_NE(readFile(trashFolder() + "/info/node_modules.2.trashinfo")
                      .find("\nPath=" + work + "/b/node_modules\n"),
                  std::string::npos);
        EXPECT_EQ(FS::contentsOfDirectory(work), (std::vector<std::string>{"a", "b"}));
    }
}

// Only a refusal of the form itself is answered another way: a taken name, or the system failing the
// move, is what it is, and no plain rename follows that could replace anything.
TEST_F(SystemTrasherTest, OnlyARefusalOfTheNoReplaceFormIsMovedAnotherWay) {
    struct Row {
        int error;
        /// Whether the error answers only the first rename (a name taken once) or every one.
        bool once;
        std::function<std::string(const std::string& item)> expected;
    };
    const auto failed = [](int error) {
        return [error](const std::string& item) {
            return "trash.error.moveFailed|" + item + "|" + trash_reason::systemMessage(error);
        };
    };
    const std::vector<Row> rows{
        {EEXIST, true, [this](const std::string&) { return "moved:" + trashFolder() + "/files/x.2"; }},
        {EIO, false, failed(EIO)},
        {EACCES, false, failed(EACCES)},
        {EPERM, false, failed(EPERM)},
        {EROFS, false, failed(EROFS)},
        {EXDEV, false, [](const std::string& item) { return "trash.error.crossDevice|" + item; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(trash_reason::systemMessage(row.error));
        std::filesystem::remove_all(dataHome);
        const std::string item = work + "/x";
        writeFile(item, "data");
        test::ScriptedFileSystemCalls calls;
        std::vector<std::string> renames;
        int answered = 0;
        calls.onRename = [&](int from, const char* name, int to, const char* target, unsigned int flags) {
            renames.push_back((flags & RENAME_NOREPLACE) != 0 ? "no-replace" : "plain");
            if (!row.once || answered++ == 0) {
                return test::failWith(row.error);
            }
            return FileSystemCalls::system().renameat2(from, name, to, target, flags);
        };
        const TrashResult result = SystemTrasher(dataHome, calls).trash(item, identityOf(item));
        EXPECT_EQ(describe(result), row.expected(item));
        EXPECT_EQ(std::count(renames.begin(), renames.end(), "plain"), 0);
        EXPECT_EQ(FS::contentsOfDirectory(trashFolder() + "/files"),
                  result.isMoved() ? std::vector<std::string>{"x.2"} : std::vector<std::string>{});
        if (!result.isMoved()) {
            EXPECT_EQ(readFile(item), "data");
        }
    }
}

// An EINVAL that the plain rename earns as well is the move's own failure, not a refusal of the flag:
// the disk is not taken for one without the no-replace rename, and nothing is left in the Trash.
TEST_F(SystemTrasherTest, ADiskCountsAsRefusingTheFormOnlyOnceAPlainRenameWorkedThere) {
    test::ScriptedFileSystemCalls calls;
    std::vector<std::string> renames;
    calls.onRename = [&](int, const char*, int to, const char* target, unsigned int flags) {
        renames.push_back((flags & RENAME_NOREPLACE) != 0 ? "no-replace"
                                                          : "plain over " + test::entryAt(to, target));
        return test::failWith(EINVAL);
    };
    SystemTrasher trasher(dataHome, calls);
    for (const char* name : {"x", "y"}) {
        const std::string item = work + "/" + name;
        writeFile(item, "data");
        EXPECT_EQ(describe(trasher.trash(item, identityOf(item))),
                  "trash.error.moveFailed|" + item + "|" + trash_reason::systemMessage(EINVAL));
        EXPECT_EQ(readFile(item), "data");
    }
    EXPECT_EQ(renames, (std::vector<std::string>{"no-replace", "plain over empty file", "no-replace",
                                                 "plain over empty file"}));
    EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/files").empty());
    EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/info").empty());
}

// On a file system without the no-replace rename, the look at the claim right before the rename may
// fail (an I/O error of a disk or a server): the move does not go on, and the claim is taken away like
// any other, by a look of its own, so that no empty entry is left in the Trash without its info file,
// nor at an item's place after a put back.
TEST_F(SystemTrasherTest, AClaimWhoseLookFailsIsTakenAwayLikeAnyOther) {
    const std::string item = work + "/x";
    writeFile(item, "data");
    // The look at the claim right before the rename is the second of the claim's looks.
    const auto failingTheSecondLook = [](test::ScriptedFileSystemCalls& calls,
                                         std::vector<std::string>& renames) {
        test::refuseNoReplaceRenames(calls, EINVAL, renames);
        calls.onStatx = [looks = 0](int folder, const char* name, int flags, unsigned int mask,
                                    struct ::statx* seen) mutable {
            if (++looks == 2) {
                return test::failWith(EIO);
            }
            return FileSystemCalls::system().statx(folder, name, flags, mask, seen);
        };
    };
    test::ScriptedFileSystemCalls calls;
    std::vector<std::string> renames;
    failingTheSecondLook(calls, renames);
    EXPECT_EQ(describe(SystemTrasher(dataHome, calls).trash(item, identityOf(item))),
              "trash.error.moveFailed|" + item + "|" + trash_reason::systemMessage(EIO));
    EXPECT_EQ(renames, std::vector<std::string>{"no-replace refused"});
    EXPECT_EQ(readFile(item), "data");
    EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/files").empty());
    EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/info").empty());

    // The same at a put back.
    const FileIdentity identity = identityOf(item);
    const TrashResult moved = SystemTrasher(dataHome).trash(item, identity);
    ASSERT_TRUE(moved.trashedPath);
    test::ScriptedFileSystemCalls putBack;
    renames.clear();
    failingTheSecondLook(putBack, renames);
    EXPECT_EQ(TrashRestorer::restore({*moved.trashedPath, item, identity}, item, dataHome, putBack),
              RestoreOutcome::failed(trash_reason::restoreFailed(item, EIO)));
    EXPECT_FALSE(pathExists(item));
    EXPECT_EQ(FS::contentsOfDirectory(work), std::vector<std::string>{});
    EXPECT_EQ(readFile(*moved.trashedPath), "data");
    EXPECT_EQ(TrashRestorer::restore({*moved.trashedPath, item, identity}, item, dataHome),
              RestoreOutcome::restored(item));
}

// Another item takes the item's place right at the move, on a file system without the no-replace
// rename: what went to the Trash is not the item checked, so it comes back over a claim of its own,
// and both stay whole.
TEST_F(SystemTrasherTest, AnItemSwappedAtTheMoveComesBackWithoutTheNoReplaceRename) {
    const std::string item = work + "/x";
    writeFile(item, "checked");
    const FileIdentity identity = identityOf(item);
    test::ScriptedFileSystemCalls calls;
    std::vector<std::string> renames;
    test::refuseNoReplaceRenames(calls, EINVAL, renames);
    const auto refusing = calls.onRename;
    bool swapped = false;
    calls.onRename = [&](int from, const char* name, int to, const char* target, unsigned int flags) {
        if (!swapped) {
            swapped = true;
            std::rename(item.c_str(), (item + ".elsewhere").c_str());
            writeFile(item, "another");
        }
        return refusing(from, name, to, target, flags);
    };
    EXPECT_EQ(describe(SystemTrasher(dataHome, calls).trash(item, identity)),
              test::describe(trash_reason::identityChanged(item)));
    EXPECT_EQ(renames, (std::vector<std::string>{"no-replace refused", "plain over empty file",
                                                 "plain over empty file"}));
    EXPECT_EQ(readFile(item), "another");
    EXPECT_EQ(readFile(item + ".elsewhere"), "checked");
    EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/files").empty());
    EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/info").empty());
}

/// Makes a fixture tree searchable again after a test restricted it.
void openUp(const std::string& folder) {
    changeMode(folder, 0755);
    for (const auto& name : FS::contentsOfDirectory(folder)) {
        if (FS::isDirectory(folder + "/" + name) && !FS::isSymlink(folder + "/" + name)) {
            openUp(folder + "/" + name);
        }
    }
}

// Permission failures, run as an unprivileged user (root passes every permission check).
struct PermissionCase {
    const char* name;
    const char* item;  // below the work folder
    std::function<void(const std::string& work, const std::string& dataHome)> restrict;
    std::function<std::string(const std::string& item, const std::string& dataHome)> reason;
};

TEST(SystemTrasherPermissions, RefusedMovesAreReasonsAndClaimNothing) {
    const std::string denied = trash_reason::systemMessage(EACCES);
    const std::vector<PermissionCase> cases{
        {"infoNotWritable", "x", [](auto&, auto& d) { changeMode(d + "/Trash/info", 0500); },
         [](auto&, auto& d) { return "trash.error.trashUnusable|" + d + "/Trash"; }},
        {"filesNotWritable", "x", [](auto&, auto& d) { changeMode(d + "/Trash/files", 0500); },
         [&denied](auto& item, auto&) { return "trash.error.moveFailed|" + item + "|" + denied; }},
        {"itemUnreadable", "locked/x", [](auto& w, auto&) { changeMode(w + "/locked", 0600); },
         [&denied](auto& item, auto&) { return "trash.error.unreadable|" + item + "|" + denied; }},
        {"folderOnTheWayUnsearchable", "locked/sub/x",
         [](auto& w, auto&) { changeMode(w + "/locked", 0600); },
         [&denied](auto& item, auto&) { return "trash.error.unreadable|" + item + "|" + denied; }},
        // A Trash that is missing and cannot be made is told as such, with where it should be.
        {"dataHomeNotWritable", "x",
         [](auto&, auto& d) {
             test::makeDirs(d + "/elsewhere");
             std::rename((d + "/Trash").c_str(), (d + "/elsewhere/Trash").c_str());
             changeMode(d, 0500);
         },
         [](auto&, auto& d) { return "trash.error.trashNotMade|" + d + "/Trash"; }},
        {"trashNotWritableWithoutFiles", "x",
         [](auto&, auto& d) {
             std::rename((d + "/Trash/files").c_str(), (d + "/files").c_str());
             changeMode(d + "/Trash", 0500);
         },
         [](auto&, auto& d) { return "trash.error.trashNotMade|" + d + "/Trash/files"; }},
        {"dataHomeMissingInAFolderNotWritable", "x",
         [](auto& w, auto& d) { std::rename(d.c_str(), (w + "/data").c_str()); },
         [](auto&, auto& d) { return "trash.error.trashNotMade|" + d + "/Trash"; }},
    };
    for (const auto& c : cases) {
        test::TempDir scratch;
        const std::string w = scratch / "work";
        const std::string d = scratch / "data";
        const std::string item = w + "/" + c.item;
        writeFile(item, "data");
        test::makeDirs(d + "/Trash/files");
        test::makeDirs(d + "/Trash/info");
        changeMode(d, 0700);
        for (const auto& folder : {d + "/Trash", d + "/Trash/files", d + "/Trash/info"}) {
            changeMode(folder, 0700);
        }
        giveAwayTree(w);
        giveAwayTree(d);
        const FileIdentity identity = identityOf(item);
        c.restrict(w, d);

        const auto outcome =
            test::runUnprivileged([&] { return describe(SystemTrasher(d).trash(item, identity)); });
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(*outcome, c.reason(item, d)) << c.name;
        openUp(w);
        if (pathExists(d)) {
            openUp(d);
        }
        EXPECT_TRUE(pathExists(item)) << c.name;
        EXPECT_TRUE(FS::contentsOfDirectory(d + "/Trash/info").empty()) << c.name;
    }
}

/// Runs a shell command; its standard output, or absent when it did not exit with 0.
std::optional<std::string> runShell(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

TEST_F(SystemTrasherTest, DesktopTrashListsAndRestoresWhatWeTrashed) {
    if (!runShell("command -v gio && command -v dbus-run-session")) {
        GTEST_SKIP() << "gio or dbus-run-session is not installed";
    }
    const std::string item = work + "/gio item.txt";
    writeFile(item, "payload");
    ASSERT_TRUE(trashNow(item).isMoved());

    // A session bus of its own lets the desktop's Trash service start for this data home only.
    const std::string session = "XDG_DATA_HOME='" + dataHome + "' dbus-run-session -- ";
    const auto listing = runShell(session + "gio trash --list 2>/dev/null");
    if (!listing) {
        GTEST_SKIP() << "gio cannot read the Trash here (its Trash service is not installed)";
    }
    EXPECT_NE(listing->find("\t" + item + "\n"), std::string::npos) << *listing;

    ASSERT_TRUE(runShell(session + "gio trash --restore 'trash:///gio%20item.txt' 2>/dev/null"));
    EXPECT_EQ(readFile(item), "payload");
    EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/files").empty());
    EXPECT_TRUE(FS::contentsOfDirectory(trashFolder() + "/info").empty());
}

/// Tests with the item on a device of its own (a tmpfs in a private mount namespace), away from
/// the home Trash's device.
class SystemTrasherOnOwnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::canMakeOwnDevice()) {
            GTEST_SKIP() << "no second device can be mounted here";
        }
        test::makeDirs(device);
    }

    /// Runs `body` with the device mounted; what it returned.
    std::string onDevice(const std::function<std::string()>& body) {
        const auto output = test::runWithOwnDeviceAt(device, body);
        EXPECT_TRUE(output) << "the child with the device mounted failed";
        return output.value_or("");
    }

    test::TempDir dir;
    const std::string device = dir / "device";
    const std::string dataHome = dir / "data";
    const std::string uid = std::to_string(::geteuid());
};

TEST_F(SystemTrasherOnOwnDevice, ItemGoesToItsDevicesTrashWithARelativePath) {
    const std::string item = device + "/proj/x";
    const std::string trash = device + "/.Trash-" + uid;
    const std::string seen = onDevice([&] {
        writeFile(item, "far");
        const TrashResult result = SystemTrasher(dataHome).trash(item, identityOf(item));
        return describe(result) + "\n" + readFile(trash + "/info/x.trashinfo").substr(0, 25) +
               std::to_string(modeOf(trash)) + " " + std::to_string(pathExists(item)) + " " +
               std::to_string(pathExists(dataHome + "/Trash"));
    });
    EXPECT_EQ(seen,
              "moved:" + trash + "/files/x\n[Trash Info]\nPath=proj/x\n" + std::to_string(0700) + " 0 0");
}

TEST_F(SystemTrasherOnOwnDevice, SharedStickyTrashIsUsedFirst) {
    const std::string item = device + "/proj/x";
    const std::string seen = onDevice([&] {
        test::makeDirs(device + "/.Trash");
        changeMode(device + "/.Trash", 01777);
        writeFile(item, "far");
        const TrashResult result = SystemTrasher(dataHome).trash(item, identityOf(item));
        return describe(result) + "\n" +
               readFile(device + "/.Trash/" + uid + "/info/x.trashinfo").substr(0, 25);
    });
    EXPECT_EQ(seen, "moved:" + device + "/.Trash/" + uid + "/files/x\n[Trash Info]\nPath=proj/x\n");
}

TEST_F(SystemTrasherOnOwnDevice, DeviceWithoutAUsableTrashLeavesTheItem) {
    const std::string item = device + "/proj/x";
    const std::string seen = onDevice([&] {
        // The device's top folder belongs to root and only the project folder to the user.
        writeFile(item, "far");
        giveAwayTree(device + "/proj");
        test::makeDirs(dataHome);
        giveAway(dataHome);
        const FileIdentity identity = identityOf(item);
        const auto refused =
            test::runUnprivileged([&] { return describe(SystemTrasher(dataHome).trash(item, identity)); });
        return refused.value_or("<child failed>") + " " + std::to_string(pathExists(item));
    });
    EXPECT_EQ(seen, "trash.error.noTrashOnDevice|" + device + " 1");
}

TEST_F(SystemTrasherOnOwnDevice, AnUnusableHomeTrashDoesNotStandInTheWay) {
    // The data home cannot be made: a file holds its place.
    writeFile(dir / "blocker", "a file");
    const std::string blockedDataHome = dir / "blocker/share";
    const std::string item = device + "/proj/x";
    const std::string seen = onDevice([&] {
        writeFile(item, "far");
        return describe(SystemTrasher(blockedDataHome).trash(item, identityOf(item)));
    });
    EXPECT_EQ(seen, "moved:" + device + "/.Trash-" + uid + "/files/x");
    // An item on the data home's own device still needs the home Trash.
    writeFile(dir / "near", "near");
    EXPECT_EQ(describe(SystemTrasher(blockedDataHome).trash(dir / "near", identityOf(dir / "near"))),
              "trash.error.trashNotMade|" + blockedDataHome + "/Trash");
}

TEST_F(SystemTrasherOnOwnDevice, MountPointIsNeverMoved) {
    const std::string seen = onDevice([&] {
        return describe(SystemTrasher(dataHome).trash(device, identityOf(device))) + " " +
               std::to_string(FS::isDirectory(device));
    });
    EXPECT_EQ(seen, "trash.error.crossDevice|" + device + " 1");
}

TEST_F(SystemTrasherTest, NothingInAProtectedFolderMovesWhateverPathLeadsToIt) {
    writeFile(work + "/keys/y", "y");
    writeFile(work + "/keys/sub/deep/x", "x");
    writeFile(work + "/free/z", "z");
    FolderIdentities keys;
    keys.insert(identityOf(work + "/keys"));
    const std::pair<std::string, bool> rows[] = {
        {work + "/keys", false},
        {work + "/keys/y", false},
        {work + "/keys/sub/deep/x", false},
        {work + "/free/z", true},
    };
    for (const auto& [path, moves] : rows) {
        const TrashResult result = SystemTrasher(dataHome).trash(path, identityOf(path), keys, {});
        EXPECT_EQ(describe(result), moves ? "moved:" + trashFolder() + "/files/z"
                                          : test::describe(trash_reason::protectedFolder(path)))
            << path;
        EXPECT_EQ(pathExists(path), !moves) << path;
    }

    // The same folder shown a second time by a bind mount.
    const std::string bound = dir / "bound";
    test::makeDirs(bound);
    const auto seen = test::runWithBindMount(work + "/keys", bound, [&] {
        return describe(SystemTrasher(dataHome).trash(bound + "/sub/deep/x",
                                                      identityOf(bound + "/sub/deep/x"), keys, {}));
    });
    if (!seen) {
        GTEST_SKIP() << "no bind mount can be made here (needs root)";
    }
    EXPECT_EQ(*seen, test::describe(trash_reason::protectedFolder(bound + "/sub/deep/x")));
    EXPECT_TRUE(pathExists(work + "/keys/sub/deep/x"));

    // A folder of it bound onto another folder, and another folder bound into it, by mounts made
    // after its identity was read: what those mounts show lies in the protected folder, and the Trash
    // at the top of the first would be made there too.
    test::makeDirs(work + "/keys/inside");
    writeFile(work + "/mail/w", "w");
    const std::vector<std::pair<std::string, std::string>> mounts{{work + "/keys/sub", bound},
                                                                  {work + "/mail", work + "/keys/inside"}};
    const auto otherWays = test::runWithBindMounts(mounts, [&] {
        std::string text;
        for (const std::string& path : {bound + "/deep/x", work + "/mail/w"}) {
            text += describe(SystemTrasher(dataHome).trash(path, identityOf(path), keys, {})) + "\n";
        }
        return text;
    });
    EXPECT_EQ(otherWays, test::describe(trash_reason::protectedFolder(bound + "/deep/x")) + "\n" +
                             test::describe(trash_reason::protectedFolder(work + "/mail/w")) + "\n");
    EXPECT_TRUE(pathExists(work + "/keys/sub/deep/x"));
    EXPECT_TRUE(pathExists(work + "/mail/w"));
    EXPECT_EQ(FS::contentsOfDirectory(work + "/keys/sub"), std::vector<std::string>{"deep"});
}

// A bind mount shows a folder of a device a second time, elsewhere: an item seen through it lies on
// the home Trash's device but cannot be renamed out of its mount, so it goes to the Trash at the top
// of that mount, from which it is put back.
TEST(SystemTrasherMounts, AnItemOnABindMountGoesToThatMountsTrash) {
    if (!test::canMakeBindMount()) {
        GTEST_SKIP() << "no bind mount can be made here (needs root)";
    }
    test::TempDir dir;
    const std::string dataHome = dir / "data";
    const std::string bound = dir / "bound";
    const std::string trash = bound + "/.Trash-" + std::to_string(::geteuid());
    writeFile(dir / "source/proj/x", "seen twice");
    test::makeDirs(bound);
    const std::string seen =
        test::runWithBindMount(dir / "source", bound, [&] {
            const std::string item = bound + "/proj/x";
            const FileIdentity identity = identityOf(item);
            const TrashResult result = SystemTrasher(dataHome).trash(item, identity);
            std::string text = describe(result) + "\n" + readFile(trash + "/info/x.trashinfo").substr(0, 25);
            text += std::to_string(pathExists(item)) + " " + std::to_string(pathExists(dataHome + "/Trash"));
            if (result.trashedPath) {
                const RestoreOutcome back =
                    TrashRestorer::restore({*result.trashedPath, item, identity}, item, dataHome);
                text += back == RestoreOutcome::restored(item) ? " restored " : " not restored ";
                text += readFile(item);
            }
            return text;
        }).value_or("<child failed>");
    EXPECT_EQ(seen, "moved:" + trash + "/files/x\n[Trash Info]\nPath=proj/x\n0 0 restored seen twice");
    EXPECT_EQ(readFile(dir / "source/proj/x"), "seen twice");
}

TEST(SystemTrasherMounts, ABindMountWithoutAUsableTrashLeavesTheItemWithAReason) {
    if (!test::canMakeBindMount()) {
        GTEST_SKIP() << "no bind mount can be made here (needs root)";
    }
    test::TempDir dir;
    const std::string dataHome = dir / "data";
    const std::string bound = dir / "bound";
    // The bind mount's top folder is root's; only the project in it is the user's.
    writeFile(dir / "source/proj/x", "stays");
    giveAwayTree(dir / "source/proj");
    test::makeDirs(dataHome);
    giveAway(dataHome);
    test::makeDirs(bound);
    const std::string seen = test::runWithBindMount(dir / "source", bound, [&] {
                                 const std::string item = bound + "/proj/x";
                                 const FileIdentity identity = identityOf(item);
                                 return test::runUnprivileged([&] {
                                            return describe(SystemTrasher(dataHome).trash(item, identity));
                                        })
                                     .value_or("<unprivileged child failed>");
                             }).value_or("<child failed>");
    EXPECT_EQ(seen, "trash.error.noTrashOnDevice|" + bound);
    EXPECT_EQ(readFile(dir / "source/proj/x"), "stays");
}

// A build root with a file system mounted somewhere inside it (a bind mount of /proc, a network
// share in a cache): moving it to the Trash would let emptying the Trash delete that file system's
// files.
TEST(SystemTrasherMounts, AFolderWithAMountInsideIsNeverMoved) {
    if (!test::canMakeOwnDevice()) {
        GTEST_SKIP() << "no file system can be mounted here";
    }
    test::TempDir dir;
    const std::string dataHome = dir / "data";
    const std::string root = dir / "work/build-root";
    test::makeDirs(root + "/deep/proc");
    writeFile(root + "/deep/own.txt", "own");
    writeFile(dir / "work/build-root-2/x", "beside");
    const std::string seen =
        test::runWithOwnDeviceAt(root + "/deep/proc", [&] {
            writeFile(root + "/deep/proc/on-the-mount", "theirs");
            std::string text;
            for (const std::string& folder : {root, root + "/deep"}) {
                text += describe(SystemTrasher(dataHome).trash(folder, identityOf(folder))) + "\n";
            }
            // A folder whose name only starts like the one holding the mount is moved.
            const std::string beside = dir / "work/build-root-2";
            text += describe(SystemTrasher(dataHome).trash(beside, identityOf(beside))) + "\n";
            return text + std::to_string(pathExists(root + "/deep/proc/on-the-mount"));
        }).value_or("<child failed>");
    EXPECT_EQ(seen, "trash.error.crossDevice|" + root + "\n" + "trash.error.crossDevice|" + root + "/deep\n" +
                        "moved:" + dataHome + "/Trash/files/build-root-2\n1");
    EXPECT_EQ(readFile(root + "/deep/own.txt"), "own");
    // The refused moves claimed no name in the Trash.
    EXPECT_EQ(FS::contentsOfDirectory(dataHome + "/Trash/info"),
              std::vector<std::string>{"build-root-2.trashinfo"});
}

// A network namespace kept alive by a bind mount of its file, as network tools keep them: the mount
// shows no folder of a file system, yet emptying the Trash would reach it like any other.
TEST(SystemTrasherMounts, AFolderHoldingANamespaceMountIsNeverMoved) {
    if (!test::canMakeBindMount()) {
        GTEST_SKIP() << "no bind mount can be made here (needs root)";
    }
    test::TempDir dir;
    const std::string sandbox = dir / "work/sandbox";
    writeFile(sandbox + "/netns", "");
    const std::string seen =
        test::runWithBindMount("/proc/self/ns/net", sandbox + "/netns", [&] {
            return describe(SystemTrasher(dir / "data").trash(sandbox, identityOf(sandbox)));
        }).value_or("<child failed>");
    EXPECT_EQ(seen, "trash.error.crossDevice|" + sandbox);
    EXPECT_TRUE(pathExists(sandbox + "/netns"));
}

// A run's trasher reads the mount table once and again only once a mount was made or removed: a mount
// made during the run is still seen at its next move.
TEST(SystemTrasherMounts, AMountMadeDuringARunIsSeenAtTheNextMove) {
    if (!test::canMakeOwnDevice()) {
        GTEST_SKIP() << "no file system can be mounted here (needs root)";
    }
    test::TempDir dir;
    const std::string work = dir / "work";
    const std::string bound = dir / "bound";
    for (const char* name : {"a", "b", "c"}) {
        writeFile(work + "/" + name, name);
    }
    test::makeDirs(work + "/build/proc");
    writeFile(work + "/keys/sub/x", "x");
    test::makeDirs(bound);
    test::makeDirs(dir / "spare");
    FolderIdentities keys;
    keys.insert(identityOf(work + "/keys"));
    const auto seen = test::runWithOwnDeviceAt(dir / "spare", [&] {
        SystemTrasher trasher(dir / "data");
        const auto trash = [&](const std::string& path) {
            const TrashResult result = trasher.trash(path, identityOf(path), keys, {});
            return describe(result) + " " + std::to_string(trasher.mountTableReads()) + "\n";
        };
        std::string text = trash(work + "/a") + trash(work + "/b");
        if (::mount("tovra-test", (work + "/build/proc").c_str(), "tmpfs", 0, "size=1m") != 0 ||
            ::mount((work + "/keys/sub").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("no mount");
        }
        return text + trash(work + "/build") + trash(bound + "/x") + trash(work + "/c");
    });
    const std::string files = dir / "data/Trash/files/";
    EXPECT_EQ(seen, "moved:" + files + "a 1\nmoved:" + files + "b 1\n" + "trash.error.crossDevice|" + work +
                        "/build 2\n" + "trash.error.protectedFolder|" + bound + "/x 2\nmoved:" + files +
                        "c 2\n");
    EXPECT_TRUE(pathExists(work + "/build/proc"));
    EXPECT_TRUE(pathExists(work + "/keys/sub/x"));
}

/// One mount of `runWithMounts`.
struct TestMount {
    enum class Kind {
        /// A fresh tmpfs.
        tmpfs,
        /// `source` shown again at `target`.
        bind,
        /// A FUSE file system whose server never answers, as a network share gone silent: any look at
        /// a path on it waits for good.
        silent,
    };
    Kind kind;
    std::string target;
    std::string source = {};
};

/// Runs `body` in a forked child with a mount namespace of its own in which `mounts` were made, in
/// order, each on its folder (made when missing); a look at a silent share is ended after a while
/// (`runWithSilentShares`). Returns what `body` returned; absent when a mount could not be made, or
/// the child failed.
std::optional<std::string> runWithMounts(const std::vector<TestMount>& mounts,
                                         const std::function<std::string()>& body) {
    const auto mountAll = [&mounts](test::SilentShares& shares) {
        for (const TestMount& mount : mounts) {
            test::makeDirs(mount.target);
            const char* target = mount.target.c_str();
            const bool made = mount.kind == TestMount::Kind::tmpfs
                                  ? ::mount("tovra-test", target, "tmpfs", 0, "size=4m,mode=0755") == 0
                              : mount.kind == TestMount::Kind::bind
                                  ? ::mount(mount.source.c_str(), target, nullptr, MS_BIND, nullptr) == 0
                                  : shares.mount(mount.target);
            if (!made) {
                return false;
            }
        }
        return true;
    };
    return test::runWithSilentShares(std::chrono::seconds(5), mountAll,
                                     [&body](test::SilentShares&) { return body(); });
}

// A share that does not answer (a network file system whose server stopped, a FUSE server that hangs)
// holds every system call on a path there for as long as it is silent. A move of an item that lies
// elsewhere asks it once, with the deadline, and makes no call there when it does not answer: the home
// Trash there, and the other ways to the item that pass there, are passed over. The items lie on a
// device of their own, whose Trash they go to.
TEST(SystemTrasherMounts, AMoveNeverLooksAtAShareThatDoesNotAnswer) {
    test::TempDir dir;
    const std::string device = dir / "device";
    const std::string share = dir / "share";
    const std::string bound = dir / "bound";
    for (const std::string& folder : {device, share, bound}) {
        test::makeDirs(folder);
    }
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    }
    FolderIdentities keys;
    test::makeDirs(dir / "keys");
    keys.insert(identityOf(dir / "keys"));
    test::makeDirs(dir / "home");
    makeLink("../share/local", dir / "home/.local");
    const std::string deviceTrash = device + "/.Trash-" + std::to_string(::geteuid()) + "/files/";

    struct Case {
        const char* name;
        std::vector<TestMount> mounts;
        std::string dataHome;
        std::string item;
        std::string expected;
    };
    const Case cases[] = {
        {"the data home on the share",
         {{TestMount::Kind::tmpfs, device}, {TestMount::Kind::silent, share}},
         share + "/data",
         device + "/x",
         "moved:" + deviceTrash + "x"},
        {"the data home reached through a link onto the share",
         {{TestMount::Kind::tmpfs, device}, {TestMount::Kind::silent, share}},
         dir / "home/.local/share",
         device + "/x",
         "moved:" + deviceTrash + "x"},
        {"another way to the item, with the share mounted over it",
         {{TestMount::Kind::tmpfs, device},
          {TestMount::Kind::bind, bound, device},
          {TestMount::Kind::silent, bound + "/sub"}},
         dir / "data",
         device + "/sub/x",
         "moved:" + deviceTrash + "x"},
        {"a folder with the share mounted inside",
         {{TestMount::Kind::tmpfs, device}, {TestMount::Kind::silent, device + "/build/share"}},
         dir / "data",
         device + "/build",
         "trash.error.crossDevice|" + device + "/build"},
    };
    for (const Case& c : cases) {
        const auto seen = runWithMounts(c.mounts, [&] {
            test::makeDirs(device + "/sub");
            writeFile(device + "/x", "x");
            writeFile(device + "/sub/x", "x");
            return describe(
                SystemTrasher(c.dataHome, FileSystemCalls::system(), std::chrono::milliseconds(300))
                    .trash(c.item, identityOf(c.item), keys, {}));
        });
        EXPECT_EQ(seen.value_or("<the child failed>"), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tovra

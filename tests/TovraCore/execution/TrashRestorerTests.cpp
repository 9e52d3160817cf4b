#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/ScriptedFileSystemCalls.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using OutcomeKind = RestoreOutcome::Kind;
using test::identityOf;
using test::makeLink;
using test::pathExists;
using test::writeFile;

std::string describe(const RestoreOutcome& outcome) {
    static const std::map<OutcomeKind, std::string> names{
        {OutcomeKind::restored, "restored"},
        {OutcomeKind::failed, "failed"},
        {OutcomeKind::notInTrash, "notInTrash"},
        {OutcomeKind::destinationOccupied, "destinationOccupied"},
        {OutcomeKind::parentMissing, "parentMissing"},
        {OutcomeKind::identityChanged, "identityChanged"}};
    std::string text = names.at(outcome.kind);
    if (outcome.restoredPath) {
        text += ":" + *outcome.restoredPath;
    }
    if (outcome.failure) {
        text += ":" + test::describe(*outcome.failure);
    }
    return text;
}

/// One item moved to the Trash by the production mover, as the executor records it.
struct Trashed {
    std::string original;
    std::string trashedPath;
    FileIdentity identity;
};

Trashed trashFile(const std::string& dataHome, const std::string& path, const std::string& content = "data") {
    writeFile(path, content);
    const FileIdentity identity = identityOf(path);
    const TrashResult result = SystemTrasher(dataHome).trash(path, identity);
    if (!result.isMoved() || !result.trashedPath) {
        throw std::runtime_error("could not trash " + path);
    }
    return {path, *result.trashedPath, identity};
}

TrashedItemRecord recordOf(const Trashed& trashed) {
    return {trashed.trashedPath, trashed.original, trashed.identity};
}

std::string infoFileOf(const std::string& trashedPath) {
    return FS::parentPath(FS::parentPath(trashedPath)) + "/info/" + FS::lastPathComponent(trashedPath) +
           ".trashinfo";
}

/// Everything below a folder: relative path → kind, permission bits and content or link target.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat st {};
        ::lstat(path.c_str(), &st);
        std::string description = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) {
            description += ":" + test::readFile(path);
        } else if (S_ISLNK(st.st_mode)) {
            description += "->" + std::filesystem::read_symlink(entry.path()).string();
        }
        entries[path.substr(root.size())] = description;
    }
    return entries;
}

TEST(TrashRestorer, PutsATreeBackByteForByte) {
    test::TempDir dir;
    const std::string data = dir / "data";
    const std::string tree = dir / "work/proj/build";
    std::mt19937 random(7);
    std::string bytes(70'000, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    writeFile(tree + "/blob.bin", bytes);
    writeFile(tree + "/nested/deeper/empty", "");
    test::makeDirs(tree + "/nested/hollow");
    makeLink("../blob.bin", tree + "/nested/link");
    ::chmod((tree + "/nested/deeper/empty").c_str(), 0751);
    const auto before = snapshot(tree);
    const FileIdentity identity = identityOf(tree);

    const TrashResult moved = SystemTrasher(data).trash(tree, identity);
    ASSERT_TRUE(moved.isMoved() && moved.trashedPath);
    ASSERT_FALSE(pathExists(tree));

    EXPECT_EQ(describe(TrashRestorer::restore({*moved.trashedPath, tree, identity}, tree, data)),
              "restored:" + tree);
    EXPECT_EQ(snapshot(tree), before);
    EXPECT_EQ(identityOf(tree), identity);
    EXPECT_FALSE(pathExists(*moved.trashedPath));
    EXPECT_FALSE(pathExists(infoFileOf(*moved.trashedPath)));
}

// A power loss right after a put back must not leave the item in the Trash while the history says it
// is back: the move is on the disk, in both folders, before its info file goes, and that before the
// restore returns to the caller, who records it.
TEST(TrashRestorer, APutBackIsOnTheDiskBeforeItIsReported) {
    test::TempDir dir;
    const Trashed trashed = trashFile(dir / "data", dir / "work/folder/x");
    const std::string info = infoFileOf(trashed.trashedPath);
    std::vector<std::string> calls;
    test::ScriptedFileSystemCalls recording;
    test::recordCalls(recording, calls);
    const auto recordSync = recording.onFsync;
    recording.onFsync = [&](int fd) {
        if (!pathExists(info) && std::find(calls.begin(), calls.end(), "info file removed") == calls.end()) {
            calls.push_back("info file removed");
        }
        return recordSync(fd);
    };

    const RestoreOutcome outcome =
        TrashRestorer::restore(recordOf(trashed), trashed.original, dir / "data", recording);
    calls.push_back("returned " + describe(outcome));

    const std::string trash = *FS::canonicalPath(dir / "data/Trash");
    const std::string folder = *FS::canonicalPath(dir / "work/folder");
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "rename " + trash + "/files/x " + folder + "/x",
                         "fsync " + folder,
                         "fsync " + trash + "/files",
                         "info file removed",
                         "fsync " + trash + "/info",
                         "returned restored:" + trashed.original,
                     }));
}

struct RestoreRequest {
    std::string trashedPath;
    std::string destination;
    std::optional<FileIdentity> identity;
};

struct RestoreCase {
    const char* name;
    // Given a freshly trashed file (from work/folder/x), the request to make.
    std::function<RestoreRequest(const Trashed&, const std::string& work)> request;
    // The expected outcome; `%dest%` stands for the request's destination.
    std::string expected;
};

TEST(TrashRestorer, EachRefusalIsAnOutcomeAndChangesNothing) {
    const std::vector<RestoreCase> cases{
        {"backWhereItWas",
         [](const Trashed& t, auto&) {
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "restored:%dest%"},
        {"withoutIdentity",
         [](const Trashed& t, auto&) {
             return RestoreRequest{t.trashedPath, t.original, std::nullopt};
         },
         "restored:%dest%"},
        {"otherDeviceNumberStillMatches",
         [](const Trashed& t, auto&) {
             FileIdentity moved = t.identity;
             moved.device += 1;
             return RestoreRequest{t.trashedPath, t.original, moved};
         },
         "restored:%dest%"},
        {"elsewhereByChoice",
         [](const Trashed& t, auto& w) {
             test::makeDirs(w + "/chosen");
             return RestoreRequest{t.trashedPath, w + "/chosen/x restored", t.identity};
         },
         "restored:%dest%"},
        {"trashEmptied",
         [](const Trashed& t, auto&) {
             std::remove(t.trashedPath.c_str());
             writeFile(t.original, "new");
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "notInTrash"},
        {"trashFolderGone",
         [](const Trashed& t, auto&) {
             std::filesystem::remove_all(FS::parentPath(FS::parentPath(t.trashedPath)));
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "notInTrash"},
        // Records that name something this program never put in the user's Trash, as an edited
        // history or journal would: nothing moves, whoever runs the program.
        {"forgedFileOutsideAnyTrash",
         [](const Trashed& t, auto& w) {
             writeFile(w + "/victim", "not trashed");
             return RestoreRequest{w + "/victim", t.original, std::nullopt};
         },
         "notInTrash"},
        {"forgedAnotherUsersTrash",
         [](const Trashed& t, auto& w) {
             writeFile(w + "/bob/.local/share/Trash/files/y", "bob's");
             writeFile(w + "/bob/.local/share/Trash/info/y.trashinfo",
                       "[Trash Info]\nPath=" + t.original + "\nDeletionDate=2026-12-14T09:30:00\n");
             return RestoreRequest{w + "/bob/.local/share/Trash/files/y", t.original, std::nullopt};
         },
         "notInTrash"},
        {"forgedATrashedItemFromAnotherPlace",
         [](const Trashed& t, auto& w) {
             const Trashed other = trashFile(FS::parentPath(w) + "/data", w + "/other/x");
             return RestoreRequest{other.trashedPath, t.original, std::nullopt};
         },
         "notInTrash"},
        {"forgedWithoutIdentityALinkInItsPlace",
         [](const Trashed& t, auto& w) {
             writeFile(w + "/secret", "not trashed");
             std::remove(t.trashedPath.c_str());
             makeLink(w + "/secret", t.trashedPath);
             return RestoreRequest{t.trashedPath, t.original, std::nullopt};
         },
         "identityChanged"},
        {"otherFileUnderTheTrashedName",
         [](const Trashed& t, auto&) {
             // Made before the trashed file goes, so it cannot reuse its inode number.
             writeFile(t.trashedPath + ".tmp", "impostor");
             std::remove(t.trashedPath.c_str());
             std::rename((t.trashedPath + ".tmp").c_str(), t.trashedPath.c_str());
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "identityChanged"},
        {"sameInodeOtherKind",
         [](const Trashed& t, auto&) {
             FileIdentity other = t.identity;
             other.kind = FileKind::directory;
             return RestoreRequest{t.trashedPath, t.original, other};
         },
         "identityChanged"},
        {"destinationTakenMeanwhile",
         [](const Trashed& t, auto&) {
             writeFile(t.original, "someone else's");
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "destinationOccupied"},
        {"destinationIsADanglingLink",
         [](const Trashed& t, auto&) {
             makeLink("/nonexistent/target", t.original);
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "destinationOccupied"},
        {"parentDeleted",
         [](const Trashed& t, auto&) {
             std::filesystem::remove_all(FS::parentPath(t.original));
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "parentMissing"},
        {"parentIsAFile",
         [](const Trashed& t, auto&) {
             std::filesystem::remove_all(FS::parentPath(t.original));
             writeFile(FS::parentPath(t.original), "a file");
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "parentMissing"},
        {"parentIsALinkToAFolder",
         [](const Trashed& t, auto& w) {
             std::filesystem::remove_all(FS::parentPath(t.original));
             test::makeDirs(w + "/real");
             makeLink(w + "/real", FS::parentPath(t.original));
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "parentMissing"},
        {"occupiedBehindALinkedParent",
         [](const Trashed& t, auto& w) {
             std::filesystem::remove_all(FS::parentPath(t.original));
             writeFile(w + "/real/x", "someone else's");
             makeLink(w + "/real", FS::parentPath(t.original));
             return RestoreRequest{t.trashedPath, t.original, t.identity};
         },
         "destinationOccupied"},
        {"linkFurtherUpTheWay",
         [](const Trashed& t, auto& w) {
             test::makeDirs(w + "/real/sub");
             makeLink(w + "/real", w + "/via");
             return RestoreRequest{t.trashedPath, w + "/via/sub/x", t.identity};
         },
         "parentMissing"},
        {"relativeDestination",
         [](const Trashed& t, auto&) {
             return RestoreRequest{t.trashedPath, "x", t.identity};
         },
         "failed:trash.error.badPath|x"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string work = dir / "work";
        const Trashed trashed = trashFile(dir / "data", work + "/folder/x");
        const std::string info = infoFileOf(trashed.trashedPath);
        const std::string infoBefore = test::readFile(info);
        const RestoreRequest request = c.request(trashed, work);
        const std::string occupant = pathExists(request.destination) && !FS::isSymlink(request.destination)
                                         ? test::readFile(request.destination)
                                         : std::string();
        const bool requestedExisted = pathExists(request.trashedPath);

        std::string expected = c.expected;
        if (const auto at = expected.find("%dest%"); at != std::string::npos) {
            expected.replace(at, 6, request.destination);
        }
        const RestoreOutcome outcome = TrashRestorer::restore(
            {request.trashedPath, trashed.original, request.identity}, request.destination, dir / "data");
        EXPECT_EQ(describe(outcome), expected) << c.name;

        if (outcome.kind == OutcomeKind::restored) {
            EXPECT_EQ(test::readFile(request.destination), "data") << c.name;
            EXPECT_FALSE(pathExists(trashed.trashedPath)) << c.name;
            EXPECT_FALSE(pathExists(info)) << c.name;
        } else {
            EXPECT_EQ(pathExists(request.trashedPath), requestedExisted) << c.name;
        }
        if (outcome.kind != OutcomeKind::restored && pathExists(trashed.trashedPath)) {
            // Nothing moved: the trashed entry, its info file and any occupant are as they were.
            EXPECT_EQ(test::readFile(info), infoBefore) << c.name;
            if (!occupant.empty()) {
                EXPECT_EQ(test::readFile(request.destination), occupant) << c.name;
            }
        }
    }
}

// The system failing the move back, or the world changing right before it: each is its exact
// outcome, and what is still in the Trash keeps its info file.
TEST(TrashRestorer, SystemFailuresAtTheMoveBackAreOutcomes) {
    struct Fault {
        const char* name;
        /// Runs at the rename, before the system's own call (unless it fails the call itself).
        std::function<int(const Trashed&)> atTheMove;
        std::string expected;
    };
    const std::vector<Fault> faults{
        {"otherDevice", [](auto&) { return test::failWith(EXDEV); },
         "failed:trash.error.restoreCrossDevice|%dest%"},
        {"permission", [](auto&) { return test::failWith(EACCES); },
         "failed:trash.error.restoreFailed|%dest%|" + trash_reason::systemMessage(EACCES)},
        {"ioError", [](auto&) { return test::failWith(EIO); },
         "failed:trash.error.restoreFailed|%dest%|" + trash_reason::systemMessage(EIO)},
        {"itemVanished",
         [](const Trashed& t) {
             std::remove(t.trashedPath.c_str());
             return 1;
         },
         "notInTrash"},
        {"parentVanished",
         [](const Trashed& t) {
             std::filesystem::remove_all(FS::parentPath(t.original));
             return 1;
         },
         "parentMissing"},
        {"destinationTakenMeanwhile",
         [](const Trashed& t) {
             writeFile(t.original, "someone else's");
             return 1;
         },
         "destinationOccupied"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        test::TempDir dir;
        const Trashed trashed = trashFile(dir / "data", dir / "work/folder/x");
        const std::string info = infoFileOf(trashed.trashedPath);
        test::ScriptedFileSystemCalls calls;
        calls.onRename = [&](int from, const char* name, int to, const char* target, unsigned int flags) {
            const int injected = fault.atTheMove(trashed);
            return injected < 0 ? injected
                                : FileSystemCalls::system().renameat2(from, name, to, target, flags);
        };
        std::string expected = fault.expected;
        if (const auto at = expected.find("%dest%"); at != std::string::npos) {
            expected.replace(at, 6, trashed.original);
        }
        EXPECT_EQ(describe(TrashRestorer::restore(recordOf(trashed), trashed.original, dir / "data", calls)),
                  expected);
        if (pathExists(trashed.trashedPath)) {
            EXPECT_EQ(test::readFile(trashed.trashedPath), "data");
            EXPECT_TRUE(pathExists(info));
        }
        if (std::string(fault.name) == "destinationTakenMeanwhile") {
            EXPECT_EQ(test::readFile(trashed.original), "someone else's");
        }
    }
}

// A put back on a file system without the no-replace rename claims the original name first (an empty
// entry of the item's kind) and moves over that claim alone; whatever takes the name meanwhile, and
// whatever takes the claim's place, is never replaced or removed.
TEST(TrashRestorer, APutBackWithoutTheNoReplaceRenameReplacesNothing) {
    struct Row {
        const char* name;
        /// The trashed item below "work/folder": "x" a file, "d" a folder, "l" a link.
        const char* item;
        /// Runs at each rename before the file system refuses the no-replace form or makes the plain
        /// one (unless it fails the call itself).
        std::function<int(const std::string& destination, unsigned int flags)> atTheRename;
        std::string expected;
        std::vector<std::string> renames;
        /// What lies at the destination afterwards (`entryAt`).
        const char* destination;
    };
    const auto nothing = [](const std::string&, unsigned int) { return 0; };
    const std::vector<Row> rows{
        {"a file", "x", nothing, "restored:%dest%", {"no-replace refused", "plain over empty file"}, "file"},
        {"a folder",
         "d",
         nothing,
         "restored:%dest%",
         {"no-replace refused", "plain over empty folder"},
         "folder"},
        {"a link", "l", nothing, "restored:%dest%", {"no-replace refused", "plain over empty file"}, "link"},
        {"an empty folder made at the original place at the move",
         "d",
         [](const std::string& destination, unsigned int) {
             test::makeDirs(destination);
             return 0;
         },
         "destinationOccupied",
         {"no-replace refused"},
         "empty folder"},
        {"the plain rename failing",
         "x",
         [](const std::string&, unsigned int flags) { return flags == 0 ? test::failWith(EIO) : 0; },
         "failed:trash.error.restoreFailed|%dest%|" + trash_reason::systemMessage(EIO),
         {"no-replace refused", "plain over empty file"},
         "nothing"},
        {"the claim replaced by another file before a failing rename",
         "x",
         [](const std::string& destination, unsigned int flags) {
             if (flags != 0) {
                 return 0;
             }
             std::remove(destination.c_str());
             writeFile(destination, "theirs");
             return test::failWith(EIO);
         },
         "failed:trash.error.restoreFailed|%dest%|" + trash_reason::systemMessage(EIO),
         {"no-replace refused", "plain over file"},
         "file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        const std::string data = dir / "data";
        const std::string original = dir / "work/folder/" + row.item;
        if (std::string(row.item) == "d") {
            writeFile(original + "/entry", "folder content");
        } else if (std::string(row.item) == "l") {
            test::makeDirs(dir / "work/folder");
            makeLink("somewhere", original);
        } else {
            writeFile(original, "data");
        }
        const FileIdentity identity = identityOf(original);
        const TrashResult moved = SystemTrasher(data).trash(original, identity);
        ASSERT_TRUE(moved.trashedPath);
        const Trashed trashed{original, *moved.trashedPath, identity};

        test::ScriptedFileSystemCalls calls;
        std::vector<std::string> renames;
        test::refuseNoReplaceRenames(calls, EINVAL, renames);
        const auto refusing = calls.onRename;
        calls.onRename = [&](int from, const char* name, int to, const char* target, unsigned int flags) {
            // Only the renames at the original place; "-1" answers the call itself.
            if (test::pathOfDescriptor(to) + "/" + target == original &&
                row.atTheRename(original, flags) < 0) {
                const int error = errno;
                renames.push_back("plain over " + test::entryAt(to, target));
                return test::failWith(error);
            }
            return refusing(from, name, to, target, flags);
        };
        std::string expected = row.expected;
        if (const auto at = expected.find("%dest%"); at != std::string::npos) {
            expected.replace(at, 6, original);
        }
        const RestoreOutcome outcome = TrashRestorer::restore(recordOf(trashed), original, data, calls);
        EXPECT_EQ(describe(outcome), expected);
        EXPECT_EQ(renames, row.renames);
        const FileDescriptor folder(::open((dir / "work/folder").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        EXPECT_EQ(test::entryAt(folder.get(), row.item), row.destination);
        if (outcome.kind == OutcomeKind::restored) {
            EXPECT_EQ(identityOf(original), identity);
            EXPECT_FALSE(pathExists(infoFileOf(trashed.trashedPath)));
        } else {
            EXPECT_EQ(identityOf(trashed.trashedPath), identity);
            EXPECT_TRUE(pathExists(infoFileOf(trashed.trashedPath)));
        }
        if (std::string(row.destination) == "file" && outcome.kind != OutcomeKind::restored) {
            EXPECT_EQ(test::readFile(original), "theirs");
        }
    }
}

TEST(TrashRestorer, SystemRefusalsAreFailures) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the fixtures to another user";
    }
    const std::string denied = trash_reason::systemMessage(EACCES);
    test::TempDir dir;
    const std::string data = dir / "data";
    const std::string closed = dir / "closed";  // root's, so the unprivileged user cannot write in it
    test::makeDirs(data);
    test::makeDirs(dir / "work");
    test::makeDirs(closed);
    for (const auto& path : {data, dir / "work"}) {
        ASSERT_EQ(::chown(path.c_str(), test::unprivilegedUid(), test::unprivilegedGid()), 0);
    }
    const auto ownItem = test::runUnprivileged([&] {
        const Trashed trashed = trashFile(data, dir / "work/mine");
        return describe(TrashRestorer::restore(recordOf(trashed), closed + "/mine", data)) + " " +
               std::to_string(pathExists(trashed.trashedPath)) + " " +
               std::to_string(pathExists(infoFileOf(trashed.trashedPath)));
    });
    ASSERT_TRUE(ownItem);
    EXPECT_EQ(*ownItem, "failed:trash.error.restoreFailed|" + closed + "/mine|" + denied + " 1 1");

    // Root's Trash cannot be searched by the unprivileged user.
    const Trashed rootsItem = trashFile(dir / "rootData", dir / "rootWork/x");
    const auto foreign = test::runUnprivileged([&] {
        return describe(TrashRestorer::restore(recordOf(rootsItem), dir / "work/x", dir / "rootData"));
    });
    ASSERT_TRUE(foreign);
    EXPECT_EQ(*foreign, "failed:trash.error.unreadable|" + rootsItem.trashedPath + "|" + denied);
    EXPECT_TRUE(pathExists(rootsItem.trashedPath));
}

TEST(TrashRestorer, NeverCopiesAcrossDevices) {
    if (!test::canMakeOwnDevice()) {
        GTEST_SKIP() << "no second device can be mounted here";
    }
    test::TempDir dir;
    const Trashed trashed = trashFile(dir / "data", dir / "work/x");
    test::makeDirs(dir / "device");
    const auto seen = test::runWithOwnDeviceAt(dir / "device", [&] {
        return describe(TrashRestorer::restore(recordOf(trashed), dir / "device/x", dir / "data")) + " " +
               std::to_string(pathExists(trashed.trashedPath)) + " " +
               std::to_string(pathExists(dir / "device/x"));
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, "failed:trash.error.restoreCrossDevice|" + dir / "device/x" + " 1 0");
    EXPECT_TRUE(pathExists(infoFileOf(trashed.trashedPath)));
}

// Put backs from Trash folders on each kind of file system, with the data home linked onto a share
// that never answers: from a local disk; from a local disk mounted inside a share that answers
// (bindfs); from a Trash onto whose folder a silent share was mounted since; from across a share that
// fell silent (its server stopped); and to a destination on the silent share. The history's survey of
// the same items, and each put back, asks the shares on its ways at once and ends by the deadline
// where one does not answer, never by the watchdogs that guard against a hang.
TEST(TrashRestorer, PutBacksAndTheSurveyAskTheSharesOnTheirWaysAndEndByTheDeadline) {
    if (!test::canMountSilentShare() || !test::hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    test::TempDir dir;
    for (const char* folder :
         {"disk", "share", "stopped", "silent", "quiet", "home", "source/disk", "stopped-source/disk"}) {
        test::makeDirs(dir / folder);
    }
    makeLink(dir / "quiet/local", dir / "home/.local");
    const std::string dataHome = dir / "home/.local/share";
    const auto seen = test::runWithSilentShares(
        std::chrono::seconds(10), [](test::SilentShares&) { return true; },
        [&](test::SilentShares& shares) {
            test::AnsweringShare share(dir / "source", dir / "share");
            test::AnsweringShare falling(dir / "stopped-source", dir / "stopped", "tovra-stopped");
            for (const std::string& disk :
                 {dir / "disk", dir / "share/disk", dir / "stopped/disk", dir / "silent"}) {
                if (::mount("tovra-test", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
                    return std::string("no mount");
                }
            }
            if (!share.isMounted() || !falling.isMounted()) {
                return std::string("no bindfs");
            }
            const auto trashed = [&](const std::string& path) {
                writeFile(path, "x");
                const FileIdentity identity = identityOf(path);
                // Every share answers while the items are trashed.
                const TrashResult result =
                    SystemTrasher(dataHome, FileSystemCalls::system(), test::kAnsweringShareDeadline)
                        .trash(path, identity);
                return Trashed{path, result.trashedPath.value_or("<not moved>"), identity};
            };
            const Trashed local = trashed(dir / "disk/x");
            const Trashed across = trashed(dir / "share/disk/x");
            const Trashed underSilent = trashed(dir / "silent/x");
            const Trashed acrossStopped = trashed(dir / "stopped/disk/x");
            const Trashed elsewhere = trashed(dir / "disk/y");
            if (!shares.mount(dir / "silent") || !shares.mount(dir / "quiet")) {
                return std::string("no silent share");
            }
            falling.fallSilent(std::chrono::seconds(10));
            const auto started = std::chrono::steady_clock::now();
            std::string text;
            // The history's survey of the same records first: it reads without putting back.
            {
                const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
                TrashSurvey survey(dataHome, nullptr, {}, answers.get());
                for (const Trashed& item : {local, across, underSilent, acrossStopped}) {
                    const TrashedItemCheck check = survey.check(recordOf(item));
                    text += check.isOurs() ? "ours\n"
                                           : "not ours " + std::to_string(static_cast<int>(check.verdict)) +
                                                 " at " + check.silentMountPoint.value_or("?") + "\n";
                }
            }
            const auto putBack = [&](const Trashed& item, const std::string& destination) {
                const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
                text += describe(TrashRestorer::restore(recordOf(item), destination, dataHome,
                                                        FileSystemCalls::system(), answers.get())) +
                        "\n";
            };
            putBack(local, local.original);
            putBack(across, across.original);
            putBack(underSilent, underSilent.original);
            putBack(acrossStopped, acrossStopped.original);
            putBack(elsewhere, dir / "quiet/y");
            // The survey waits one deadline at most for all its shares, and each put back one: for the
            // data home, or for a way it takes.
            const auto took = std::chrono::steady_clock::now() - started;
            text += took < 6 * test::kSilentShareDeadline + std::chrono::seconds(2) ? "in time" : "late";
            return falling.wasCutOff() ? text + "\nthe stopped share was cut off" : text;
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    const std::string silentTrash = dir / ("silent/.Trash-" + std::to_string(::geteuid()) + "/files/x");
    const std::string stoppedTrash =
        dir / ("stopped/disk/.Trash-" + std::to_string(::geteuid()) + "/files/x");
    // The survey tells which share did not answer: the one the Trash lies on, or the first on its way.
    const auto didNotAnswer = [](const std::string& mountPoint) {
        return "not ours " + std::to_string(static_cast<int>(TrashedItemVerdict::didNotAnswer)) + " at " +
               mountPoint + "\n";
    };
    EXPECT_EQ(*seen, "ours\nours\n" + didNotAnswer(dir / "silent") + didNotAnswer(dir / "stopped") +
                         "restored:" + dir / "disk/x" + "\nrestored:" + dir / "share/disk/x" +
                         "\nfailed:trash.error.didNotAnswer|" + silentTrash + "|" + dir / "silent" +
                         "\nfailed:trash.error.didNotAnswer|" + stoppedTrash + "|" + dir / "stopped" +
                         "\nfailed:trash.error.didNotAnswer|" + dir / "quiet/y" + "|" + dir / "quiet" +
                         "\nin time");
}

}  // namespace
}  // namespace tovra

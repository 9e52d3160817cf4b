#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "TovraCore/platform/TrashMove.hpp"
#include "TovraCore/platform/TrashedItem.hpp"
#include "support/FileFixtures.hpp"
#include "support/LoopImage.hpp"
#include "support/OwnDevice.hpp"
#include "support/ScriptedAnswers.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::identityOf;
using test::makeLink;
using test::writeFile;
using Verdict = TrashedItemVerdict;

std::string describe(const TrashedItemCheck& check) {
    static const std::map<Verdict, std::string> names{
        {Verdict::ours, "ours"},
        {Verdict::missing, "missing"},
        {Verdict::notInUsersTrash, "notInUsersTrash"},
        {Verdict::noInfoFile, "noInfoFile"},
        {Verdict::infoNamesAnotherPlace, "infoNamesAnotherPlace"},
        {Verdict::identityChanged, "identityChanged"},
        {Verdict::unreadable, "unreadable"},
        {Verdict::didNotAnswer, "didNotAnswer"},
        {Verdict::notAsked, "notAsked"}};
    return names.at(check.verdict) + (check.error != 0 ? ":" + std::to_string(check.error) : "") +
           (check.silentMountPoint ? " at " + *check.silentMountPoint : "");
}

/// `path` (a new file) moved to the Trash by the production mover, and what the history records of it.
TrashedItemRecord trashed(const std::string& path, const std::string& dataHome) {
    writeFile(path, "data");
    const FileIdentity identity = identityOf(path);
    const TrashResult result = moveToTrash(path, identity, {}, dataHome);
    if (!result.isMoved() || !result.trashedPath) {
        throw std::runtime_error("could not trash " + path);
    }
    return {*result.trashedPath, path, identity};
}

/// A Trash laid out as ours at `trash` ("files/NAME" and an info file naming `original`), made by hand.
std::string layOutTrash(const std::string& trash, const std::string& name, const std::string& original) {
    writeFile(trash + "/files/" + name, "planted");
    writeFile(trash + "/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=" + encodeTrashInfoPath(original) + "\nDeletionDate=2026-12-14T09:30:00\n");
    return trash + "/files/" + name;
}

/// "app/node_modules" of `disk` made and moved to the Trash (the disk's own), and what the history
/// records of it.
TrashedItemRecord trashedNodeModules(const std::string& disk, const std::string& dataHome) {
    const std::string path = disk + "/app/node_modules";
    writeFile(path + "/left-pad/index.js", "module.exports = 1;");
    const FileIdentity identity = identityOf(path);
    return {moveToTrash(path, identity, {}, dataHome).trashedPath.value_or("(not moved)"), path, identity};
}

/// Removes the entry `record` names and its info file, as emptying the Trash does.
void emptyFromTrash(const TrashedItemRecord& record) {
    std::filesystem::remove_all(record.trashedPath);
    std::filesystem::remove(FS::parentPath(FS::parentPath(record.trashedPath)) + "/info/" +
                            FS::lastPathComponent(record.trashedPath) + ".trashinfo");
}

struct CheckCase {
    const char* name;
    /// Given the record of a freshly trashed file (work/folder/x, home Trash in `data`), the record to check.
    std::function<TrashedItemRecord(const TrashedItemRecord&, const std::string& dir)> record;
    std::string expected;
    /// What a `TrashSurvey` says where it differs: it does not read the info file's text.
    std::optional<std::string> surveyed = std::nullopt;
    bool needsRoot = false;
};

/// Every way a record can stand to the Trash, with what the full check says of it.
std::vector<CheckCase> checkCases() {
    return {
        {"asRecorded", [](const auto& r, auto&) { return r; }, "ours"},
        {"noIdentityRecorded",
         [](auto r, auto&) {
             r.identity.reset();
             return r;
         },
         "ours"},
        {"otherDeviceNumberStillMatches",
         [](auto r, auto&) {
             r.identity->device += 1;
             return r;
         },
         "ours"},
        {"aFileOutsideAnyTrash",
         [](auto r, auto& d) {
             writeFile(d + "/work/secret", "not trashed");
             r.trashedPath = d + "/work/secret";
             r.identity.reset();
             return r;
         },
         "notInUsersTrash"},
        {"aFilesFolderOfNoTrash",
         [](auto r, auto& d) {
             r.trashedPath = layOutTrash(d + "/work/fake", "y", r.originalPath);
             r.identity.reset();
             return r;
         },
         "notInUsersTrash"},
        {"anotherDataHomesTrash",
         [](auto r, auto& d) {
             r.trashedPath = layOutTrash(d + "/other/.local/share/Trash", "y", r.originalPath);
             r.identity.reset();
             return r;
         },
         "notInUsersTrash"},
        {"aUserTrashNameAwayFromAMountsTop",
         [](auto r, auto& d) {
             r.trashedPath =
                 layOutTrash(d + "/work/.Trash-" + std::to_string(::geteuid()), "y", r.originalPath);
             r.identity.reset();
             return r;
         },
         "notInUsersTrash"},
        {"notDirectlyInFiles",
         [](auto r, auto& d) {
             writeFile(d + "/data/Trash/files/dir/inner", "inside a trashed folder");
             r.trashedPath = d + "/data/Trash/files/dir/inner";
             return r;
         },
         "notInUsersTrash"},
        {"theTrashReachedThroughALink",
         [](auto r, auto& d) {
             makeLink(d + "/data", d + "/linkedData");
             r.trashedPath = d + "/linkedData/Trash/files/x";
             return r;
         },
         "missing"},
        {"infoNamesAnotherPlace",
         [](auto r, auto& d) {
             r.originalPath = d + "/work/folder/elsewhere";
             return r;
         },
         "infoNamesAnotherPlace", "ours"},
        {"infoNamesTheFolderAbove",
         [](auto r, auto&) {
             r.originalPath = FS::parentPath(r.originalPath);
             return r;
         },
         "infoNamesAnotherPlace", "ours"},
        {"aFolderOnTheWayIsMissing",
         [](auto r, auto& d) {
             r.trashedPath = d + "/gone/Trash/files/x";
             return r;
         },
         "missing"},
        {"noInfoFile",
         [](auto r, auto& d) {
             std::remove((d + "/data/Trash/info/x.trashinfo").c_str());
             return r;
         },
         "noInfoFile"},
        {"infoFileIsALink",
         [](auto r, auto& d) {
             const std::string info = d + "/data/Trash/info/x.trashinfo";
             std::rename(info.c_str(), (d + "/elsewhere.trashinfo").c_str());
             makeLink(d + "/elsewhere.trashinfo", info);
             return r;
         },
         "noInfoFile"},
        {"trashEmptied",
         [](auto r, auto&) {
             std::remove(r.trashedPath.c_str());
             return r;
         },
         "missing"},
        {"anotherObjectUnderTheName",
         [](auto r, auto&) {
             // Made before the trashed file goes, so it cannot reuse its inode number.
             writeFile(r.trashedPath + ".tmp", "impostor");
             std::rename((r.trashedPath + ".tmp").c_str(), r.trashedPath.c_str());
             return r;
         },
         "identityChanged"},
        {"sameInodeOtherKind",
         [](auto r, auto&) {
             r.identity->kind = FileKind::directory;
             return r;
         },
         "identityChanged"},
        // Without a recorded identity only a regular file or a real folder can be what was moved.
        {"noIdentityAFolder",
         [](auto r, auto&) {
             std::remove(r.trashedPath.c_str());
             test::makeDirs(r.trashedPath);
             r.identity.reset();
             return r;
         },
         "ours"},
        {"noIdentityALinkInItsPlace",
         [](auto r, auto& d) {
             std::remove(r.trashedPath.c_str());
             makeLink(d + "/work", r.trashedPath);
             r.identity.reset();
             return r;
         },
         "identityChanged"},
        {"noIdentityAPipeInItsPlace",
         [](auto r, auto&) {
             std::remove(r.trashedPath.c_str());
             ::mkfifo(r.trashedPath.c_str(), 0600);
             r.identity.reset();
             return r;
         },
         "identityChanged"},
        {"homeTrashOfAnotherUser",
         [](auto r, auto& d) {
             test::giveAwayTree(d + "/data/Trash");
             return r;
         },
         "notInUsersTrash",
         {},
         true},
    };
}

TEST(TrashedItem, OnlyAnItemInTheUsersTrashFromTheRecordedPlaceIsOurs) {
    for (const auto& c : checkCases()) {
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        test::TempDir dir;
        const std::string data = dir / "data";
        const TrashedItemRecord record = c.record(trashed(dir / "work/folder/x", data), dir.path());
        EXPECT_EQ(describe(checkTrashedItem(record, data)), c.expected) << c.name;
    }
}

TEST(TrashedItem, ABirthTimeOtherThanTheRecordedOneIsAnotherObject) {
    test::TempDir dir;
    TrashedItemRecord record = trashed(dir / "work/x", dir / "data");
    if (!record.identity->birthTime) {
        GTEST_SKIP() << "this file system records no birth times";
    }
    record.identity->birthTime->nanoseconds = (record.identity->birthTime->nanoseconds + 1) % 1'000'000'000;
    EXPECT_EQ(describe(checkTrashedItem(record, dir / "data")), "identityChanged");
    EXPECT_EQ(describe(TrashSurvey(dir / "data").check(record)), "identityChanged");
    // An identity stored before birth times were kept compares on the rest.
    record.identity->birthTime.reset();
    EXPECT_EQ(describe(checkTrashedItem(record, dir / "data")), "ours");
    EXPECT_EQ(describe(TrashSurvey(dir / "data").check(record)), "ours");
}

// On ext4 a freed inode is handed out again at once: a folder trashed, the Trash emptied, and a folder
// of that name made and trashed again lies under the old record's name in the old record's inode. Only
// the birth time, or on a file system without birth times the inode's generation, tells them apart;
// a survey that remembers what earlier ones read forgets the entry when the Trash reports its change.
TEST(TrashedItem, AnInodeUsedAgainAfterTheTrashWasEmptiedIsAnotherObject) {
    for (const char* inodeSize : {"256", "128"}) {
        SCOPED_TRACE(std::string("inode size ") + inodeSize);
        test::TempDir dir;
        const std::string image = dir / "disk.img";
        const std::string disk = dir / "disk";
        const std::string data = dir / "data";
        test::makeDirs(disk);
        if (::geteuid() != 0 || !test::makeExt4Image(image, 16, {"-I", inodeSize})) {
            GTEST_SKIP() << "making an ext4 image needs root and mkfs.ext4";
        }
        const auto seen = test::runWithImageMounted(image, disk, [&]() -> std::string {
            TrashSurveyMemory memory;
            const TrashedItemRecord first = trashedNodeModules(disk, data);
            const std::string remembered = describe(TrashSurvey(data, &memory).check(first));
            emptyFromTrash(first);
            const TrashedItemRecord second = trashedNodeModules(disk, data);
            if (second.trashedPath != first.trashedPath || second.identity->inode != first.identity->inode) {
                return "the inode was not handed out again";
            }
            TrashSurvey survey(data);
            TrashSurvey remembering(data, &memory);
            return "first " + remembered + ", then " + describe(survey.check(first)) + "/" +
                   describe(remembering.check(first)) + "/" + describe(checkTrashedItem(first, data)) +
                   ", second " + describe(survey.check(second)) + "/" + describe(remembering.check(second)) +
                   "/" + describe(checkTrashedItem(second, data));
        });
        if (!seen) {
            GTEST_SKIP() << "this system cannot mount an image through a loop device";
        }
        EXPECT_EQ(*seen,
                  "first ours, then identityChanged/identityChanged/identityChanged, second ours/ours/ours");
    }
}

// The same emptying and refilling while a remembering survey runs: after it was made and before it
// lists the Trash, or between the listing and the reading of the Trash's reports. Either way the
// survey reads the entry again instead of taking the old object's identity from memory.
TEST(TrashedItem, ATrashEmptiedAndRefilledDuringASurveyIsNeverReadFromMemory) {
    for (const bool betweenListingAndReports : {false, true}) {
        SCOPED_TRACE(betweenListingAndReports ? "between the listing and the reports" : "before the listing");
        test::TempDir dir;
        const std::string image = dir / "disk.img";
        const std::string disk = dir / "disk";
        const std::string data = dir / "data";
        test::makeDirs(disk);
        if (::geteuid() != 0 || !test::makeExt4Image(image, 16, {})) {
            GTEST_SKIP() << "making an ext4 image needs root and mkfs.ext4";
        }
        const auto seen = test::runWithImageMounted(image, disk, [&]() -> std::string {
            TrashSurveyMemory memory;
            const TrashedItemRecord first = trashedNodeModules(disk, data);
            const std::string remembered = describe(TrashSurvey(data, &memory).check(first));
            TrashedItemRecord second;
            const auto emptyAndRefill = [&] {
                emptyFromTrash(first);
                second = trashedNodeModules(disk, data);
            };
            TrashSurvey survey(data, &memory,
                               betweenListingAndReports ? emptyAndRefill : std::function<void()>());
            if (!betweenListingAndReports) {
                emptyAndRefill();
            }
            const std::string firstSeen = describe(survey.check(first));
            if (second.trashedPath != first.trashedPath || second.identity->inode != first.identity->inode) {
                return "the inode was not handed out again";
            }
            return "first " + remembered + ", then " + firstSeen + ", second " +
                   describe(survey.check(second));
        });
        if (!seen) {
            GTEST_SKIP() << "this system cannot mount an image through a loop device";
        }
        EXPECT_EQ(*seen, "first ours, then identityChanged, second ours");
    }
}

TEST(TrashedItem, TheHomeTrashIsFoundThroughALinkedDataHome) {
    test::TempDir dir;
    test::makeDirs(dir / "real share");
    makeLink(dir / "real share", dir / "share");
    const TrashedItemRecord record = trashed(dir / "work/x", dir / "share");
    EXPECT_EQ(record.trashedPath, dir / "real share/Trash/files/x");
    EXPECT_EQ(describe(checkTrashedItem(record, dir / "share")), "ours");
    EXPECT_EQ(describe(checkTrashedItem(record, dir / "real share")), "ours");
    EXPECT_EQ(describe(checkTrashedItem(record, dir / "other share")), "notInUsersTrash");
}

// Trash folders at the top of a mount of their own: ".Trash-$uid", or "$uid" in a sticky ".Trash".
TEST(TrashedItem, ATrashAtAMountsTopIsOursOnlyForThisUser) {
    if (!test::canMakeOwnDevice()) {
        GTEST_SKIP() << "no file system can be mounted here (needs root)";
    }
    test::TempDir dir;
    const std::string device = dir / "device";
    test::makeDirs(device);
    const std::string uid = std::to_string(::geteuid());
    const std::string otherUid = std::to_string(::geteuid() + 1);
    const std::string seen =
        test::runWithOwnDeviceAt(device, [&] {
            const std::string original = device + "/proj/x";
            std::string text;
            const auto check = [&](const std::string& label, const std::string& trashedPath,
                                   const std::string& originalPath) {
                text += label + " " +
                        describe(checkTrashedItem({trashedPath, originalPath, {}}, dir / "data")) + "\n";
            };
            const TrashedItemRecord moved = trashed(original, dir / "data");
            check("moved", moved.trashedPath, original);
            check("movedNamingAnotherPlace", moved.trashedPath, device + "/proj/y");
            check("otherUsers", layOutTrash(device + "/.Trash-" + otherUid, "y", original), original);
            check("notAtTheTop", layOutTrash(device + "/proj/.Trash-" + uid, "y", original), original);
            test::makeDirs(device + "/.Trash");
            const std::string shared = layOutTrash(device + "/.Trash/" + uid, "y", original);
            check("sharedNotSticky", shared, original);
            test::changeMode(device + "/.Trash", 01777);
            check("sharedSticky", shared, original);
            check("sharedOtherUsers", layOutTrash(device + "/.Trash/" + otherUid, "y", original), original);
            return text;
        }).value_or("<child failed>");
    EXPECT_EQ(seen,
              "moved ours\n"
              "movedNamingAnotherPlace infoNamesAnotherPlace\n"
              "otherUsers notInUsersTrash\n"
              "notAtTheTop notInUsersTrash\n"
              "sharedNotSticky notInUsersTrash\n"
              "sharedSticky ours\n"
              "sharedOtherUsers notInUsersTrash\n");
}

// One survey answers for every record of a Trash it listed once, as the full check would, but for the
// info file's text, which it does not read: each case beside records of its neighbours in one Trash.
TEST(TrashedItem, ASurveyOfManyRecordsGivesTheFullChecksVerdictsButForTheInfoFilesText) {
    for (const auto& c : checkCases()) {
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        test::TempDir dir;
        const std::string data = dir / "data";
        const TrashedItemRecord before = trashed(dir / "work/a", data);
        const TrashedItemRecord moved = trashed(dir / "work/folder/x", data);
        const TrashedItemRecord after = trashed(dir / "work/z", data);
        const TrashedItemRecord record = c.record(moved, dir.path());
        TrashSurvey survey(data);
        EXPECT_EQ(describe(survey.check(before)), describe(checkTrashedItem(before, data))) << c.name;
        EXPECT_EQ(describe(survey.check(record)), c.surveyed.value_or(c.expected)) << c.name;
        EXPECT_EQ(describe(survey.check(after)), describe(checkTrashedItem(after, data))) << c.name;
    }
}

// What lies across a file system that may not answer is never looked at: the check tells a share that
// was asked and did not answer (naming where it is mounted) from one that was not asked (answers that
// ask nothing, or a stop), and both from an item that is not there. Beside them, records on the local
// disk are told as ever, by the same answers. The share is a plain folder the mount table names so.
TEST(TrashedItem, ATrashAcrossAShareThatDidNotAnswerIsToldApartFromOneNotAskedAndFromAMissingItem) {
    test::TempDir dir;
    const std::string data = dir / "data";
    const std::string share = dir / "share";
    const std::string uid = std::to_string(::geteuid());
    const TrashedItemRecord local = trashed(dir / "work/x", data);
    TrashedItemRecord emptied = trashed(dir / "work/y", data);
    ASSERT_EQ(::unlink(emptied.trashedPath.c_str()), 0);
    const TrashedItemRecord onShare{
        layOutTrash(share + "/.Trash-" + uid, "x", share + "/x"), share + "/x", {}};
    const std::string table = "40 27 0:50 / " + share + " rw - fuse.sshfs al@host: rw\n";

    test::ScriptedAsker silent;
    silent.replies = {{share, Reply::silent}};
    test::ScriptedAsker stopped;
    stopped.replies = {{share, Reply::stopped}};
    test::ScriptedAsker answering;
    const struct {
        const char* name;
        std::shared_ptr<FileSystemAnswers> answers;
        std::string onShare;
    } cases[] = {
        {"silent", test::scriptedAnswers(table, silent), "didNotAnswer at " + share},
        {"stopped", test::scriptedAnswers(table, stopped), "notAsked"},
        {"asking nothing",
         FileSystemAnswers::askingNothing(
             std::make_shared<const std::vector<MountTable::MountEntry>>(MountTable::parseMountInfo(table))),
         "notAsked"},
        {"answering", test::scriptedAnswers(table, answering), "notInUsersTrash"},
    };
    for (const auto& c : cases) {
        for (const bool surveyed : {false, true}) {
            TrashSurvey survey(data, nullptr, {}, c.answers.get());
            const auto check = [&](const TrashedItemRecord& record) {
                return describe(surveyed ? survey.check(record)
                                         : checkTrashedItem(record, data, c.answers.get()));
            };
            const std::string label = std::string(c.name) + (surveyed ? " surveyed" : " checked");
            EXPECT_EQ(check(local), "ours") << label;
            EXPECT_EQ(check(emptied), "missing") << label;
            // The answering share is no mount here: its Trash is not at a mount's top.
            EXPECT_EQ(check(onShare), c.onShare) << label;
        }
    }
}

// A record may name any folder (a history from elsewhere, or a forged one). A folder that is no Trash
// is let go once the record is answered, so that a history of many such records holds no descriptors.
TEST(TrashedItem, ASurveyHoldsOnlyTheTrashFoldersOpen) {
    test::TempDir dir;
    const std::string data = dir / "data";
    std::vector<TrashedItemRecord> records{trashed(dir / "work/x", data)};
    for (int n = 0; n < 1'500; ++n) {
        const std::string path = dir / ("homes/h" + std::to_string(n) + "/x");
        writeFile(path, "not trashed");
        records.push_back({path, path, identityOf(path)});
    }
    const std::size_t before = test::openDescriptorCount();
    std::size_t most = before;
    std::map<std::string, int> verdicts;
    TrashSurvey survey(data);
    for (std::size_t n = 0; n < records.size(); ++n) {
        ++verdicts[describe(survey.check(records[n]))];
        if (n % 100 == 0 || n + 1 == records.size()) {
            most = std::max(most, test::openDescriptorCount());
        }
    }
    EXPECT_EQ(verdicts, (std::map<std::string, int>{{"ours", 1}, {"notInUsersTrash", 1'500}}));
    // The home Trash's two folders.
    EXPECT_LE(most, before + 2);
}

}  // namespace
}  // namespace tovra

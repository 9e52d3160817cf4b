#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/engine/FileMeasurer.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "support/ExecutorFixture.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/ScriptedAnswers.hpp"
#include "support/Shares.hpp"
#include "support/SimulatedDockerEngine.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::changeMode;
using test::identityOf;
using test::makeLink;
using test::ok;
using test::pathExists;
using test::writeFile;
namespace rule_id = test::rule_id;

/// The result line of a failed move with the trasher's reason as the user reads it.
std::string trashFailure(const LocalizedText& reason) {
    return "failed exec.fail.trash|" + Localizer::shared().string(reason);
}

void rename(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from;
}

void remove(const std::string& path) {
    ASSERT_EQ(::unlink(path.c_str()), 0) << path;
}

// Moves to the Trash. Each race changes the file system after the plan was made: either before the
// run, where re-validation must see it, or in the moment between re-validation and the move, where
// the trasher must. Either way nothing is moved and the item says why.

struct RaceCase {
    const char* name;
    /// Makes the fixture below the scan folder and returns the item's path.
    std::function<std::string(const std::string& work)> setUp;
    /// The change, made once the plan holds the item's identity.
    std::function<void(const std::string& work)> race;
    /// Outcome when the change comes before the run, and when it comes just before the move.
    std::function<std::string(const std::string& work)> beforeRun;
    std::function<std::string(const std::string& work)> beforeMove;
    /// Paths below the scan folder that must still exist afterwards.
    std::vector<std::string> stays;
};

class ExecutorTrash : public test::ExecutorTest {};

/// How long the tests give a file system that may not answer: far below the watchdogs' patience.
constexpr std::chrono::milliseconds kDeadline{300};

TEST_F(ExecutorTrash, RacesEndWithNothingWrongMovedAndASayingStatus) {
    const std::vector<RaceCase> cases{
        {"targetReplacedByALink",
         [](auto& w) {
             writeFile(w + "/keep", "keep");
             writeFile(w + "/x", "x");
             return w + "/x";
         },
         [](auto& w) {
             remove(w + "/x");
             makeLink(w + "/keep", w + "/x");
         },
         [](auto&) { return "skipped policy.denied.symlink"; },
         [](auto& w) { return trashFailure(trash_reason::identityChanged(w + "/x")); },
         {"keep", "x"}},
        {"parentSwappedForALink",
         [](auto& w) {
             writeFile(w + "/dir/x", "x");
             return w + "/dir/x";
         },
         // The same item, now reached through a link: its identity alone would not tell.
         [](auto& w) {
             rename(w + "/dir", w + "/moved");
             makeLink(w + "/moved", w + "/dir");
         },
         [](auto&) { return "skipped policy.denied.symlinkParent"; },
         [](auto& w) { return trashFailure(trash_reason::parentChanged(w + "/dir/x")); },
         {"moved/x", "dir"}},
        {"targetReplacedByAnotherItem",
         [](auto& w) {
             writeFile(w + "/x", "old");
             writeFile(w + "/spare", "new");
             return w + "/x";
         },
         [](auto& w) { rename(w + "/spare", w + "/x"); },
         [](auto&) { return "skipped policy.denied.identityChanged"; },
         [](auto& w) { return trashFailure(trash_reason::identityChanged(w + "/x")); },
         {"x"}},
        {"targetGone",
         [](auto& w) {
             writeFile(w + "/x", "x");
             return w + "/x";
         },
         [](auto& w) { remove(w + "/x"); },
         [](auto&) { return "skipped policy.denied.missing"; },
         [](auto& w) { return trashFailure(trash_reason::missing(w + "/x")); },
         {}},
    };
    for (const bool inTheMoment : {false, true}) {
        for (const auto& c : cases) {
            test::TempDir scratch;
            const std::string w = scratch / "work";
            test::makeDirs(w);
            const std::string path = c.setUp(w);
            CleanupPlan plan = planOf({pathItem(rule_id::cache, path)});
            plan.selectedRoots = {w};
            const auto systemTrasher = trasher;
            if (inTheMoment) {
                trasher = std::make_shared<test::ScriptedTrasher>(
                    [&](const std::string& p, const FileIdentity& expected) {
                        c.race(w);
                        return systemTrasher->trash(p, expected);
                    });
            } else {
                c.race(w);
            }
            const ExecutionReport report = run(plan);
            trasher = systemTrasher;

            const char* when = inTheMoment ? " (just before the move)" : " (before the run)";
            ASSERT_EQ(report.items.size(), 1u);
            EXPECT_EQ(outcome(report.items[0]), inTheMoment ? c.beforeMove(w) : c.beforeRun(w))
                << c.name << when;
            for (const auto& stays : c.stays) {
                EXPECT_TRUE(pathExists(w + "/" + stays)) << c.name << when << ": " << stays;
            }
            EXPECT_TRUE(trashIsEmpty()) << c.name << when;
        }
    }
}

TEST_F(ExecutorTrash, PathsAreVettedBeforeAnythingIsMeasuredOrMoved) {
    struct Case {
        const char* name;
        std::function<PlanItem()> item;
        std::string outcome;
    };
    writeFile(work + "/x", "x");
    writeFile(home + "/elsewhere/x", "x");
    writeFile(work + "/proj/package.json", "{}");
    const std::vector<Case> cases{
        {"outsideTheScanFolders", [&] { return pathItem(rule_id::cache, home + "/elsewhere/x"); },
         "skipped policy.denied.outsideTrustedRoot"},
        {"notInCanonicalForm", [&] { return pathItem(rule_id::cache, work + "/./x"); },
         "skipped policy.denied.notCanonical"},
        {"insideTheTrash",
         [&] {
             writeFile(dataHome + "/Trash/files/old", "old");
             return pathItem(rule_id::cache, dataHome + "/Trash/files/old");
         },
         "skipped policy.denied.protectedSubtree|" + dataHome + "/Trash"},
        {"aProjectsSourceFolder", [&] { return pathItem(rule_id::cache, work + "/proj"); },
         "skipped policy.denied.sourceRoot"},
        {"inAProtectedFolderReachedByALink",
         [&] {
             writeFile(work + "/keys/private.key", "key");
             makeLink(work + "/keys", home + "/.gnupg");
             return pathItem(rule_id::cache, work + "/keys/private.key");
         },
         "skipped policy.denied.protectedSubtree|" + home + "/.gnupg"},
        {"noRecordedIdentity",
         [&] {
             PlanItem item = pathItem(rule_id::cache, work + "/x");
             item.target.identity.reset();
             return item;
         },
         "skipped exec.skip.noIdentity"},
    };
    const auto recording = std::make_shared<test::ScriptedTrasher>(
        [](const std::string&, const FileIdentity&) { return TrashResult::moved(std::nullopt); });
    trasher = recording;
    for (const auto& c : cases) {
        const ExecutionReport report = run(planOf({c.item()}));
        ASSERT_EQ(report.items.size(), 1u);
        EXPECT_EQ(outcome(report.items[0]), c.outcome) << c.name;
    }
    EXPECT_TRUE(recording->calls.empty());
}

TEST_F(ExecutorTrash, AProtectedFolderMovedOntoTheWayAfterTheChecksKeepsTheItem) {
    // Between the checks and the move the key store takes the place of the item's folder, the item
    // with it: the same item, now in the key store.
    writeFile(home + "/.gnupg/pubring.kbx", "keys");
    writeFile(work + "/dir/x", "x");
    const CleanupPlan plan = planOf({pathItem(rule_id::cache, work + "/dir/x")});
    const auto systemTrasher = trasher;
    trasher = std::make_shared<test::ScriptedTrasher>(
        [&](const std::string& path, const FileIdentity& expected, const FolderIdentities& protectedFolders,
            const BeforeTrashRename& beforeRename) {
            rename(work + "/dir", work + "/old");
            rename(home + "/.gnupg", work + "/dir");
            rename(work + "/old/x", work + "/dir/x");
            return systemTrasher->trash(path, expected, protectedFolders, beforeRename);
        });
    const ExecutionReport report = run(plan);
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(outcome(report.items[0]), trashFailure(trash_reason::protectedFolder(work + "/dir/x")));
    EXPECT_TRUE(pathExists(work + "/dir/x"));
    EXPECT_TRUE(pathExists(work + "/dir/pubring.kbx"));
    EXPECT_TRUE(trashIsEmpty());
}

TEST_F(ExecutorTrash, ItemsThatNameNoPathOrRuleAreBadTargets) {
    writeFile(work + "/x", "x");
    PlanItem image = pathItem(rule_id::cache, work + "/x");
    image.target = Target::forDockerImage("sha256:" + std::string(64, 'a'));
    PlanItem noPath = pathItem(rule_id::cache, work + "/x");
    noPath.target.path.reset();
    PlanItem noRule = pathItem(rule_id::cache, work + "/x");
    noRule.ruleID = "test.removed";
    for (const auto& item : {image, noPath, noRule}) {
        EXPECT_EQ(outcome(executor().trashPathItem(item, planOf({item}))), "skipped exec.skip.badTarget");
    }
    EXPECT_TRUE(pathExists(work + "/x"));
}

TEST_F(ExecutorTrash, MovedItemCarriesItsSizeJustBeforeTheMoveAndItsTrashLocation) {
    writeFile(work + "/build/a.o", "a");
    const PlanItem item = pathItem(rule_id::cache, work + "/build");
    test::writeFileOfSize(work + "/build/grown.o", 256 * 1024);  // grew after the scan
    const std::int64_t sizeNow = FileMeasurer{}.measure(work + "/build").allocatedBytes;

    const ExecutionReport report = run(planOf({item}));
    ASSERT_EQ(report.items.size(), 1u);
    const ItemResult& result = report.items[0];
    EXPECT_EQ(outcome(result), "succeeded");
    EXPECT_EQ(result.bytesMovedToTrash, sizeNow);
    EXPECT_GT(sizeNow, 256 * 1024);
    EXPECT_EQ(result.trashedPath, dataHome + "/Trash/files/build");
    EXPECT_EQ(result.originalIdentity, item.target.identity);
    EXPECT_EQ(result.finishedAt, clock.now());
    EXPECT_FALSE(result.toolReportedBytes.has_value());
    EXPECT_FALSE(pathExists(work + "/build"));
    EXPECT_EQ(test::readFile(dataHome + "/Trash/files/build/a.o"), "a");
}

TEST_F(ExecutorTrash, WhatIsLeftAtThePathDecidesAfterTheTrasherAnswers) {
    using test::ScriptedTrasher;
    struct Case {
        const char* name;
        ScriptedTrasher::PlainAction action;
        const char* outcome;
        std::optional<std::string> trashedPath;
    };
    const std::string x = work + "/x";
    const std::vector<Case> cases{
        {"sameEntryStillThere",
         [](const std::string&, const FileIdentity&) { return TrashResult::moved(std::string("/nowhere")); },
         "failed exec.fail.stillPresent", std::nullopt},
        {"newEntryInItsPlace",
         [&](const std::string& path, const FileIdentity&) {
             rename(path, work + "/gone");
             writeFile(path, "new");
             return TrashResult::moved(work + "/gone");
         },
         "succeeded", work + "/gone"},
        {"movedWithoutALocation",
         [&](const std::string& path, const FileIdentity&) {
             rename(path, work + "/gone");
             return TrashResult::moved(std::nullopt);
         },
         "succeeded", std::nullopt},
    };
    for (const auto& c : cases) {
        ::unlink(x.c_str());
        ::unlink((work + "/gone").c_str());
        writeFile(x, "x");
        trasher = std::make_shared<ScriptedTrasher>(c.action);
        const ExecutionReport report = run(planOf({pathItem(rule_id::cache, x)}));
        ASSERT_EQ(report.items.size(), 1u);
        EXPECT_EQ(outcome(report.items[0]), c.outcome) << c.name;
        EXPECT_EQ(report.items[0].trashedPath, c.trashedPath) << c.name;
    }
}

TEST_F(ExecutorTrash, TrashFolderThatIsAFileMovesNothing) {
    writeFile(work + "/x", "x");
    writeFile(dataHome + "/Trash", "not a folder");
    const ExecutionReport report = run(planOf({pathItem(rule_id::cache, work + "/x")}));
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(outcome(report.items[0]), trashFailure(trash_reason::trashUnusable(dataHome + "/Trash")));
    EXPECT_TRUE(pathExists(work + "/x"));
}

TEST_F(ExecutorTrash, AFolderWithAFileSystemMountedInsideStaysWhereItIs) {
    if (!test::canMakeOwnDevice()) {
        GTEST_SKIP() << "no file system can be mounted here";
    }
    const std::string root = work + "/chroot";
    test::makeDirs(root + "/proc");
    writeFile(root + "/etc/hostname", "builder");
    const CleanupPlan plan = planOf({pathItem(rule_id::cache, root)});
    const auto result = test::runWithOwnDeviceAt(root + "/proc", [&] {
        writeFile(root + "/proc/on-the-mount", "theirs");
        return outcome(run(plan).items.at(0)) + " " + std::to_string(pathExists(root + "/proc/on-the-mount"));
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, trashFailure(trash_reason::crossDevice(root)) + " 1");
    EXPECT_TRUE(pathExists(root + "/etc/hostname"));
    EXPECT_TRUE(trashIsEmpty());
}

// A share whose server stopped answering, mounted inside a folder item before the run, or during it
// (once the run's policy and its first move have read the mount table), or over the item or a folder
// above it during the run: it is asked once, and nothing on the item's way waits on it past the
// deadline. The folder holding it is refused at once as one holding another mount; an item whose way
// now leads onto the share is skipped as one on a file system that did not answer.
TEST_F(ExecutorTrash, ASilentShareMountedInOrOverAFolderItemIsNeverWaitedOn) {
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    }
    const std::string build = work + "/build";
    test::makeDirs(build + "/share");
    writeFile(build + "/out.o", "object");
    struct Case {
        const char* name;
        std::string mountPoint;
        bool duringTheRun;
        std::string expected;
    };
    const std::string heldMount = trashFailure(trash_reason::crossDevice(build));
    const Case cases[] = {
        {"inside, before the run", build + "/share", false, heldMount},
        {"inside, during the run", build + "/share", true, heldMount},
        {"over the item, during the run", build, true, "skipped exec.skip.didNotAnswer|" + build},
        {"over the scan folder, during the run", work, true, "skipped exec.skip.didNotAnswer|" + work},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(work + "/first", "x");
        const CleanupPlan plan =
            planOf({pathItem(rule_id::cache, work + "/first"), pathItem(rule_id::cache, build)});
        const auto seen = test::runWithSilentShares(
            std::chrono::seconds(5),
            [&](test::SilentShares& shares) { return c.duringTheRun || shares.mount(c.mountPoint); },
            [&](test::SilentShares& shares) {
                // Made here, so that it watches the mount table of this child's namespace.
                trasher = std::make_shared<SystemTrasher>(dataHome, FileSystemCalls::system(), kDeadline);
                bool mounted = !c.duringTheRun;
                const Executor::Recording recording{[&](const ItemResult&) {
                                                        if (!mounted) {
                                                            mounted = shares.mount(c.mountPoint);
                                                        }
                                                    },
                                                    {}};
                std::string text;
                for (const std::string& line : outcomes(executor().execute(plan, {}, {}, recording, {}))) {
                    text += line + "\n";
                }
                return mounted ? text : "no mount";
            });
        ASSERT_TRUE(seen.has_value()) << "the child failed";
        EXPECT_EQ(*seen, "succeeded\n" + c.expected + "\n");
        EXPECT_TRUE(pathExists(build + "/out.o"));
    }
}

// Items on each kind of file system, each reviewed while it answered: a local folder; a file on a share
// that answers (bindfs, without the no-replace rename); a local disk mounted inside such a share,
// reached across it; a folder with such a share mounted inside; a local folder over which such a share
// was mounted since; a share whose server never answers, mounted over an item's folder since; and a
// share that answered and then fell silent (its server stopped). A share that answers is asked once and
// then looked at like a local disk (what it now shows at an item's path is another object); one that
// does not is skipped with its mount point by the deadline, never by the watchdogs that guard against a
// hang.
TEST_F(ExecutorTrash, ItemsOnSharesAreAskedAndThoseThatDoNotAnswerAreSkippedByTheDeadline) {
    if (!test::canMountSilentShare() || !test::hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const std::string answering = work + "/answering";
    const std::string build = work + "/build";
    const std::string silent = work + "/silent";
    const std::string stopped = work + "/stopped";
    const std::string covered = work + "/covered";
    for (const std::string& folder :
         {answering, build + "/share", silent, stopped, dir / "source/disk", dir / "stopped-source"}) {
        test::makeDirs(folder);
    }
    writeFile(work + "/local", "x");
    writeFile(covered + "/x", "x");
    writeFile(dir / "covering/x", "other");
    test::makeDirs(dir / "covering-mount");
    writeFile(build + "/out.o", "object");
    writeFile(silent + "/x", "x");
    writeFile(dir / "stopped-source/x", "x");
    const auto seen = test::runWithSilentShares(
        std::chrono::seconds(10), [](test::SilentShares&) { return true; },
        [&](test::SilentShares& shares) {
            test::AnsweringShare share(dir / "source", answering);
            test::AnsweringShare inside(dir / "source", build + "/share");
            test::AnsweringShare falling(dir / "stopped-source", stopped, "tovra-stopped");
            std::optional<test::AnsweringShare> over;
            if (!share.isMounted() || !inside.isMounted() || !falling.isMounted() ||
                ::mount("tovra-test", (answering + "/disk").c_str(), "tmpfs", 0, "size=1m") != 0) {
                return std::string("no mount");
            }
            writeFile(answering + "/disk/x", "x");
            writeFile(answering + "/direct", "x");
            const CleanupPlan plan = planOf(
                {pathItem(rule_id::cache, work + "/local"), pathItem(rule_id::cache, answering + "/direct"),
                 pathItem(rule_id::cache, answering + "/disk/x"), pathItem(rule_id::cache, build),
                 pathItem(rule_id::cache, covered + "/x"), pathItem(rule_id::cache, silent + "/x"),
                 pathItem(rule_id::cache, stopped + "/x")});
            // bindfs mounts on empty folders only: the share is shown over the item's folder by a bind mount.
            if (!over.emplace(dir / "covering", dir / "covering-mount").isMounted() ||
                ::mount((dir / "covering-mount").c_str(), covered.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                !shares.mount(silent)) {
                return std::string("no share over the items");
            }
            falling.fallSilent(std::chrono::seconds(10));
            trasher = std::make_shared<SystemTrasher>(dataHome, FileSystemCalls::system(), test::shareDeadlines());
            const auto started = std::chrono::steady_clock::now();
            std::string text;
            for (const std::string& line : outcomes(run(plan))) {
                text += line + "\n";
            }
            // One deadline for each of the two shares that did not answer, and little more.
            const auto took = std::chrono::steady_clock::now() - started;
            text += took < 2 * test::kSilentShareDeadline + std::chrono::seconds(2) ? "in time" : "late";
            text +=
                pathExists(answering + "/direct") || pathExists(answering + "/disk/x") ? " kept" : " moved";
            return falling.wasCutOff() ? text + "\nthe stopped share was cut off" : text;
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen, "succeeded\nsucceeded\nsucceeded\n" + trashFailure(trash_reason::crossDevice(build)) +
                         "\nskipped policy.denied.identityChanged\nskipped exec.skip.didNotAnswer|" + silent +
                         "\nskipped exec.skip.didNotAnswer|" + stopped + "\nin time moved");
    EXPECT_TRUE(pathExists(build + "/out.o"));
}

// An automount expires when idle; the share it mounts again has the same objects on a new superblock,
// whose device number is another. The run's look mounts it again (the answers' question for the name
// below the automount point) and judges each item by the rest of its identity, where the device the
// scan saw is mounted nowhere any more; everywhere else the device is compared as recorded. The mount
// table is the answers' seam here: the item's own folder plays the share mounted below an automount
// point, with the device it really has, and the plan records another device for it.
TEST_F(ExecutorTrash, AnAutomountMountedAgainSinceTheScanIsJudgedByWhatItHoldsNow) {
    const std::string net = work + "/net";
    const std::string server = net + "/server";
    writeFile(server + "/x", "x");
    const FileIdentity real = identityOf(server + "/x");
    const auto tableLine = [](int id, const std::string& mountPoint, unsigned major, unsigned minor,
                              const char* type) {
        return std::to_string(id) + " 1 " + std::to_string(major) + ":" + std::to_string(minor) + " / " +
               mountPoint + " rw - " + type + " src rw\n";
    };
    const std::string root = tableLine(1, "/", 254, 0, "ext4");
    const std::string automount = tableLine(2, net, 0, 61, "autofs");
    const std::string share = tableLine(3, server, major(real.device), minor(real.device), "nfs4");
    const std::string stillMounted = tableLine(4, "/mnt/old", 0, 99, "nfs4");
    // The name below the automount point is asked (which mounts the share), then the share itself; the
    // policy's walk, by the run's answers, then asks the automount point it passes on its way.
    const std::vector<std::vector<std::string>> mountedThenAsked{{server}, {server}, {net}};
    struct Case {
        const char* name;
        std::string table;
        /// Whether the plan records the inode the file has, else another.
        bool sameInode;
        std::string expected;
        std::vector<std::vector<std::string>> asked;
    };
    const Case cases[] = {
        {"mounted again", root + automount + share, true, "succeeded", mountedThenAsked},
        {"the device seen then is still mounted", root + automount + share + stillMounted, true,
         "skipped policy.denied.identityChanged", mountedThenAsked},
        {"no automount point above the share",
         root + share,
         true,
         "skipped policy.denied.identityChanged",
         {{server}}},
        {"another object", root + automount + share, false, "skipped policy.denied.identityChanged",
         mountedThenAsked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made again after a case that moved it: another inode, which may be any number.
        writeFile(server + "/x", "x");
        PlanItem item = pathItem(rule_id::cache, server + "/x");
        item.target.identity->device = makedev(0, 99);
        item.target.identity->inode = identityOf(server + "/x").inode + (c.sameInode ? 0 : 1);
        test::ScriptedAsker script;
        const auto table =
            std::make_shared<const std::vector<MountTable::MountEntry>>(MountTable::parseMountInfo(c.table));
        trasher = std::make_shared<SystemTrasher>(
            // The script answers at once; the run's own calls in the folder that plays the share are
            // given a deadline no loaded machine misses.
            dataHome, std::make_shared<FileSystemAnswers>([table] { return table; }, test::kAnsweringShareDeadline,
                                                          script.asker()));
        EXPECT_EQ(outcomes(run(planOf({item}))), std::vector<std::string>{c.expected});
        // Which file system each question asked: the automount point's name, the share mounted there.
        std::vector<std::vector<std::string>> asked;
        for (const auto& call : script.questions) {
            std::vector<std::string>& places = asked.emplace_back();
            for (const FileSystemQuestion& question : call) {
                places.push_back(question.mountPoint);
            }
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(pathExists(server + "/x"), c.expected != "succeeded");
    }
}

// A build folder deleted and made again between the plan and the run can get the inode number of the
// one that was reviewed (ext4 hands a freed number out again at once); only its birth time differs.
// The plan's identity is given such a birth time here, so that the case does not hang on which
// numbers other processes take meanwhile.
TEST_F(ExecutorTrash, AFolderMadeAgainWithItsInodeIsNotTheOneReviewed) {
    const std::string build = work + "/build";
    test::makeDirs(build);
    PlanItem item = pathItem(rule_id::cache, build);
    if (!item.target.identity->birthTime) {
        GTEST_SKIP() << "this file system records no birth times";
    }
    BirthTime& reviewed = *item.target.identity->birthTime;
    reviewed.nanoseconds = (reviewed.nanoseconds + 1) % 1'000'000'000;

    const ExecutionReport report = run(planOf({item}));
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(outcome(report.items[0]), "skipped policy.denied.identityChanged");
    // The move checks it again at the last moment.
    EXPECT_EQ(trasher->trash(build, *item.target.identity),
              TrashResult::refused(trash_reason::identityChanged(build)));
    EXPECT_TRUE(FS::isDirectory(build));
    EXPECT_TRUE(trashIsEmpty());
}

TEST_F(ExecutorTrash, AnItemPlannedBeforeBirthTimesWereKeptIsStillMoved) {
    writeFile(work + "/build/a.o", "a");
    PlanItem item = pathItem(rule_id::cache, work + "/build");
    item.target.identity->birthTime.reset();
    const ExecutionReport report = run(planOf({item}));
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(outcome(report.items[0]), "succeeded");
    EXPECT_EQ(report.items[0].trashedPath, dataHome + "/Trash/files/build");
}

// However deep the item, the move holds a few descriptors: a run under a limit of 64 open files
// cleans an item 100 folders down, and it can be put back there.
TEST_F(ExecutorTrash, ADeepItemMovesUnderALowDescriptorLimit) {
    std::string deep = work;
    for (int level = 0; level < 100; ++level) {
        deep += "/d";
    }
    writeFile(deep + "/cache/blob", "cached");
    const CleanupPlan plan = planOf({pathItem(rule_id::cache, deep + "/cache")});
    const auto limited = [] {
        const rlimit limit{64, 64};
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    };
    const auto seen = test::runInChild(limited, [&] {
        const ExecutionReport report = run(plan);
        const ItemResult& result = report.items.at(0);
        const std::string moved = outcome(result) + " " + std::to_string(pathExists(deep + "/cache"));
        if (!result.trashedPath) {
            return moved;
        }
        const RestoreOutcome back = TrashRestorer::restore(
            {*result.trashedPath, deep + "/cache", result.originalIdentity}, deep + "/cache", dataHome);
        return moved + " " +
               (back == RestoreOutcome::restored(deep + "/cache") ? "restored" : "not restored");
    });
    ASSERT_TRUE(seen) << "the child with the low limit failed";
    EXPECT_EQ(*seen, "succeeded 0 restored");
    EXPECT_EQ(test::readFile(deep + "/cache/blob"), "cached");
}

// Permission problems, met as an unprivileged user (root passes every permission check).
TEST_F(ExecutorTrash, PermissionProblemsMoveNothing) {
    struct Case {
        const char* name;
        const char* item;  // below the scan folder
        std::function<void()> restrict;
        std::function<std::string(const std::string& item)> outcome;
    };
    const std::vector<Case> cases{
        {"trashNotWritable", "x",
         [&] {
             changeMode(dataHome + "/Trash/info", 0500);
             changeMode(dataHome + "/Trash/files", 0500);
         },
         [&](auto&) { return trashFailure(trash_reason::trashUnusable(dataHome + "/Trash")); }},
        // The item cannot even be looked at, so it cannot be checked against its identity.
        {"identityUnreadable", "locked/x", [&] { changeMode(work + "/locked", 0600); },
         [](auto&) { return std::string("skipped policy.denied.missing"); }},
    };
    // The string table is read here, where the build folder can be reached; the child keeps it.
    ASSERT_NE(Localizer::shared().string({"exec.fail.trash", {}}), "exec.fail.trash");
    for (const auto& c : cases) {
        const std::string item = work + "/" + c.item;
        writeFile(item, "data");
        test::makeDirs(dataHome + "/Trash/files");
        test::makeDirs(dataHome + "/Trash/info");
        test::giveAwayTree(home);
        const CleanupPlan plan = planOf({pathItem(rule_id::cache, item)});
        c.restrict();

        const auto result = test::runUnprivileged([&] { return outcome(run(plan).items.at(0)); });
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(*result, c.outcome(item)) << c.name;
        changeMode(dataHome + "/Trash/info", 0700);
        changeMode(dataHome + "/Trash/files", 0700);
        if (FS::isDirectory(work + "/locked")) {
            changeMode(work + "/locked", 0755);
        }
        EXPECT_TRUE(pathExists(item)) << c.name;
        EXPECT_TRUE(trashIsEmpty()) << c.name;
    }
}

// Docker actions, against a scripted tool and an engine socket in the test's home.

const std::string kActionImage = "sha256:" + std::string(64, 'c');
const std::string kContainer = std::string(64, 'd');

CommandResult failure(int status, std::string stderr) {
    return CommandResult{status, "", std::move(stderr), false, false};
}

/// A run that `signal` ended, after the tool wrote `stderr`.
CommandResult killedBy(int signal, std::string stderr = "") {
    return CommandResult{128 + signal, "", std::move(stderr), false, false, signal};
}

CommandResult timedOut() {
    return CommandResult{0, "", "", false, true};
}

/// The image inspection's answer for `kActionImage` with these tags.
CommandResult namesOf(const std::vector<std::string>& tags) {
    std::string list;
    for (const auto& tag : tags) {
        list += (list.empty() ? "\"" : ",\"") + tag + "\"";
    }
    return ok(R"({"Id":")" + kActionImage + R"(","RepoTags":[)" + list + R"(],"RepoDigests":[]})" + "\n");
}

const CommandResult kNoSuchImage = failure(1, "Error: No such image: " + kActionImage + "\n");

struct DockerCase {
    const char* name;
    /// Sets the runner's answers (the engine probe is answered already) or the process table.
    std::function<void(test::ScriptedRunner&, ProcessTable&)> script;
    std::string outcome;
    std::optional<std::int64_t> toolReportedBytes;
    /// The commands run, in order ("version", "image inspect", ...).
    std::vector<std::string> commands;
};

class ExecutorDocker : public test::ExecutorTest {
protected:
    void SetUp() override { startEngine(); }

    /// Runs a plan of `items` (one each by default) with the case's script and checks what the first
    /// gave and what ran.
    void check(const DockerCase& c, const PlanItem& item) {
        runner = std::make_shared<test::ScriptedRunner>();
        startEngine();
        ProcessTable table;
        c.script(*runner, table);
        processes->tables = {table};
        const ExecutionReport report = run(planOf({item}));
        ASSERT_EQ(report.items.size(), 1u) << c.name;
        EXPECT_EQ(outcome(report.items[0]), c.outcome) << c.name;
        EXPECT_EQ(report.items[0].toolReportedBytes, c.toolReportedBytes) << c.name;
        EXPECT_EQ(runner->keys(), c.commands) << c.name;
    }

    [[nodiscard]] std::string socket() const { return home + "/.docker/desktop/docker.sock"; }

    /// A new runner whose image and container commands `engine` answers, with no process running.
    void answerFrom(test::SimulatedDockerEngine& engine) {
        runner = std::make_shared<test::ScriptedRunner>();
        startEngine();
        processes->tables = {ProcessTable{}};
        engine.attach(*runner);
    }
};

/// The image is there with one name, and gone once removed.
void imageFound(test::ScriptedRunner& r) {
    r.nextAnswers["image inspect"] = {namesOf({"app:1"})};
    r.answers.insert_or_assign("image inspect", kNoSuchImage);
}

void noContainers(test::ScriptedRunner& r) {
    imageFound(r);
    r.answers.insert_or_assign("container ls", ok(""));
}

const std::vector<std::string> kChecks{"version", "image inspect", "container ls"};

std::vector<std::string> checksThen(std::vector<std::string> more) {
    std::vector<std::string> commands = kChecks;
    commands.insert(commands.end(), more.begin(), more.end());
    return commands;
}

TEST_F(ExecutorDocker, ImageRemovalChecksTheEngineTheImageAndItsContainers) {
    const std::vector<std::string> allSteps = checksThen({"image rm", "image inspect"});
    const std::vector<DockerCase> cases{
        {"removed",
         [](auto& r, auto&) {
             noContainers(r);
             r.answers.insert_or_assign("image rm", ok("Untagged: app:1\nDeleted: " + kActionImage + "\n"));
         },
         "succeeded", 5000, allSteps},
        {"toolMissing",
         [](auto& r, auto&) { r.path.reset(); },
         "skipped exec.skip.dockerUnavailable",
         std::nullopt,
         {}},
        {"engineTooOld",
         [](auto& r, auto&) { r.answers.insert_or_assign("version", ok("\"20.10.7\"\n")); },
         "skipped exec.skip.dockerUnavailable",
         std::nullopt,
         {"version"}},
        {"imageGone",
         [](auto& r, auto&) { r.answers.insert_or_assign("image inspect", kNoSuchImage); },
         "skipped exec.skip.imageGone",
         std::nullopt,
         {"version", "image inspect"}},
        {"usedByAStoppedContainer",
         [](auto& r, auto&) {
             imageFound(r);
             r.answers.insert_or_assign("container ls", ok(kContainer + "\n"));
             r.answers.insert_or_assign("container inspect", ok("\"" + kActionImage + "\"\n"));
         },
         "skipped exec.skip.imageNowUsed", std::nullopt, checksThen({"container inspect"})},
        {"containersCannotBeListed",
         [](auto& r, auto&) {
             imageFound(r);
             r.answers.insert_or_assign("container ls", failure(1, "daemon gone"));
         },
         "skipped exec.skip.dockerUnavailable", std::nullopt, kChecks},
        {"namesCannotBeRead",
         [](auto& r, auto&) { r.answers.insert_or_assign("image inspect", ok(kActionImage + "\n")); },
         "skipped exec.skip.dockerUnavailable",
         std::nullopt,
         {"version", "image inspect"}},
        {"removalRefused",
         [](auto& r, auto&) {
             noContainers(r);
             r.nextAnswers["image inspect"].push_back(namesOf({"app:1"}));
             r.answers.insert_or_assign("image rm", failure(1, "conflict: image is referenced\n"));
         },
         "failed exec.fail.tool|conflict: image is referenced", std::nullopt, allSteps},
        {"removalTimedOut",
         [](auto& r, auto&) {
             noContainers(r);
             r.answers.insert_or_assign("image rm", timedOut());
         },
         "failed exec.fail.tool|timed out", std::nullopt, checksThen({"image rm"})},
        {"removalCouldNotStart",
         [](auto& r, auto&) {
             noContainers(r);
             r.answers.insert_or_assign("image rm", CommandError::launchFailed("no such file"));
         },
         "failed exec.fail.tool|launchFailed(\"no such file\")", std::nullopt, checksThen({"image rm"})},
        // A tool ended by a signal mostly says nothing itself: the reason names the signal.
        {"removalEndedBySignal",
         [](auto& r, auto&) {
             noContainers(r);
             r.nextAnswers["image inspect"].push_back(namesOf({"app:1"}));
             r.answers.insert_or_assign("image rm", killedBy(SIGKILL));
         },
         "failed exec.fail.tool|SIGKILL", std::nullopt, allSteps},
        {"removalCancelled",
         [](auto& r, auto&) {
             noContainers(r);
             r.answers.insert_or_assign("image rm", CommandError::cancelled());
         },
         "failed exec.fail.tool|cancelled", std::nullopt, checksThen({"image rm"})},
        // What is left cannot be learnt: the tool's own word.
        {"removedButNotConfirmed",
         [](auto& r, auto&) {
             noContainers(r);
             r.answers.insert_or_assign("image rm", ok(""));
             r.answers.insert_or_assign("image inspect", CommandError::cancelled());
         },
         "succeeded", 5000, allSteps},
        // Stopped while checking: the image was not touched.
        {"cancelledWhileChecking",
         [](auto& r, auto&) { r.answers.insert_or_assign("image inspect", CommandError::cancelled()); },
         "cancelled exec.cancelled",
         std::nullopt,
         {"version", "image inspect"}},
    };
    for (const auto& c : cases) {
        check(c, imageItem(kActionImage, 5000));
    }
}

TEST_F(ExecutorDocker, TheToolsWordIsCheckedAgainstWhatIsLeft) {
    const std::vector<std::string> allSteps = checksThen({"image rm", "image inspect"});
    const std::vector<DockerCase> cases{
        // The tool says it is done, yet a name came in the meantime.
        {"stillThere",
         [](auto& r, auto&) {
             noContainers(r);
             r.nextAnswers["image inspect"] = {namesOf({"two:1"}), namesOf({"new:1"})};
             r.answers.insert_or_assign("image rm", ok("Untagged: two:1\n"));
         },
         "failed exec.fail.imageStillPresent|new:1", std::nullopt, allSteps},
        {"stillThereWithoutNames",
         [](auto& r, auto&) {
             noContainers(r);
             r.nextAnswers["image inspect"] = {namesOf({}), namesOf({})};
             r.answers.insert_or_assign("image rm", ok(""));
         },
         "failed exec.fail.imageStillPresent|" + kActionImage.substr(0, 19), std::nullopt, allSteps},
    };
    for (const auto& c : cases) {
        check(c, imageItem(kActionImage, 5000));
        // An image with one name goes by its id, never forced.
        EXPECT_EQ(runner->calls[3].arguments,
                  (std::vector<std::string>{"-H", "unix://" + socket(), "image", "rm", "--", kActionImage}));
    }
}

/// An image's names as the engine would list them: "tags | digests".
// A tool that exits with 0 says nothing of what went wrong: where the image stays, what the engine
// still holds of it is told, never the tool's "exit 0".
TEST_F(ExecutorDocker, AnImageThatStaysAfterTheToolSaidItWentIsToldByWhatTheEngineHolds) {
    const std::string built = "sha256:" + std::string(64, 'b');
    const std::string removed =
        "Untagged: team/app:1\nDeleted: " + built + "\nUntagged: app:1\nDeleted: " + kActionImage + "\n";
    const std::vector<DockerCase> cases{
        // A name went to a new image in the gap and took it along; the tool said it removed both, yet
        // the reviewed image is there again by a name of its own. Its name taken off comes back.
        {"anotherImageWentWithAName",
         [&](auto& r, auto&) {
             noContainers(r);
             r.nextAnswers["image inspect"] = {namesOf({"app:1", "team/app:1"}),
                                               namesOf({"app:1", "team/app:1"}), namesOf({"app:2"})};
             r.answers.insert_or_assign("image rm", ok(removed));
             r.answers.insert_or_assign("image tag", ok(""));
         },
         "failed exec.fail.otherImageDeletedImageStillPresent.one|team/app:1|" + built.substr(0, 19) +
             "|app:2",
         std::nullopt,
         checksThen({"image inspect", "image rm", "image inspect", "image inspect", "image tag"})},
        {"anotherImageWentAndNoNameIsLeft",
         [&](auto& r, auto&) {
             noContainers(r);
             r.nextAnswers["image inspect"] = {namesOf({"app:1", "team/app:1"}),
                                               namesOf({"app:1", "team/app:1"}), namesOf({})};
             r.answers.insert_or_assign("image rm", ok(removed));
             r.answers.insert_or_assign("image tag", ok(""));
         },
         "failed exec.fail.otherImageDeletedImageStillPresent.one|team/app:1|" + built.substr(0, 19) + "|" +
             kActionImage.substr(0, 19),
         std::nullopt,
         checksThen({"image inspect", "image rm", "image inspect", "image inspect", "image tag"})},
    };
    for (const auto& c : cases) {
        check(c, imageItem(kActionImage, 5000));
    }
}

std::string namesLine(const test::SimulatedDockerEngine::Image& image) {
    std::string line = DockerClient::namesText(image.tags);
    return image.digests.empty() ? line : line + " | " + DockerClient::namesText(image.digests);
}

TEST_F(ExecutorDocker, OnlyTheReviewedImageGoesOrTheItemSaysWhatElseWentAndWhatStaysKeepsItsNames) {
    using Image = test::SimulatedDockerEngine::Image;
    const std::string other = test::imageID('e');
    const std::string child = test::imageID('f');
    const std::string built = test::imageID('b');
    const std::string container = std::string(64, '1');
    const std::string digest = "@sha256:" + std::string(64, '9');
    const std::string childConflict =
        "Error response from daemon: conflict: unable to delete cccccccccccc "
        "(cannot be forced) - image has dependent child images";
    /// Moves `name` to the other image right before the first command of `key` whose last argument is
    /// `last`.
    const auto moveBefore = [&](std::string key, std::string last, std::string name) {
        return [=, done = false](test::SimulatedDockerEngine& engine, const std::string& now,
                                 const std::vector<std::string>& arguments) mutable {
            if (now == key && arguments.back() == last && !done) {
                done = true;
                engine.tag(other, name);
            }
        };
    };
    const auto moveAfterTheChecks = [&](std::string name) {
        return moveBefore("container ls", "--no-trunc", std::move(name));
    };
    const auto moveBeforeItIsPutBack = [&](std::string name) {
        return moveBefore("image inspect", name, name);
    };
    /// Gives `name` to an image built meanwhile, right before the first removal.
    const auto tagANewImageBeforeTheRemoval = [&](std::string name) {
        return [=, done = false](test::SimulatedDockerEngine& engine, const std::string& now,
                                 const std::vector<std::string>&) mutable {
            if (now == "image rm" && !done) {
                done = true;
                engine.images[built] = Image{};
                engine.tag(built, name);
            }
        };
    };
    struct Case {
        const char* name;
        std::vector<std::string> tags;
        std::vector<std::string> digests;
        /// A child image built from the reviewed one.
        bool withChild;
        std::function<void(test::SimulatedDockerEngine&, const std::string&, const std::vector<std::string>&)>
            meanwhile;
        std::string outcome;
        /// The names of the reviewed image afterwards ("gone" when it went), and of the other image.
        std::string reviewedAfter;
        std::string otherAfter;
        /// The removals run, each by what it names.
        std::vector<std::string> removals;
    };
    const std::vector<Case> cases{
        {"one name", {"app:1"}, {}, false, {}, "succeeded", "gone", "keep:1", {kActionImage}},
        {"two tags of one repository",
         {"app:1", "app:2"},
         {},
         false,
         {},
         "succeeded",
         "gone",
         "keep:1",
         {"app:2 " + kActionImage}},
        {"names in two repositories",
         {"app:1", "team/app:1"},
         {"app" + digest},
         false,
         {},
         "succeeded",
         "gone",
         "keep:1",
         {"team/app:1 " + kActionImage}},
        // The engine refuses by id with nothing changed: the name the user builds from stays.
        {"a base image with a child",
         {"base:1"},
         {},
         true,
         {},
         "failed exec.fail.tool|" + childConflict,
         "base:1",
         "keep:1",
         {kActionImage}},
        // What went on the way comes back.
        {"a base image with a child and names in two repositories",
         {"base:1", "team/base:1", "base:2"},
         {},
         true,
         {},
         "failed exec.fail.imageNamesRestored.other|team/base:1, base:2|" + childConflict,
         "base:1, team/base:1, base:2",
         "keep:1",
         {"team/base:1 base:2 " + kActionImage}},
        {"a digest name cannot be made again",
         {"base:1"},
         {"mirror/base" + digest},
         true,
         {},
         "failed exec.fail.imagePartlyRemoved.one|mirror/base" + digest + "|" + childConflict,
         "base:1",
         "keep:1",
         {"mirror/base" + digest + " " + kActionImage}},
        // A digest name goes with its repository's last tag, and comes back with nothing.
        {"a digest name that went with its tag",
         {"base:1", "team/base:1"},
         {"team/base" + digest},
         true,
         {},
         "failed exec.fail.imagePartlyRestored.one|team/base" + digest + "|team/base:1|" + childConflict,
         "base:1, team/base:1",
         "keep:1",
         {"team/base:1 " + kActionImage}},
        // A name moved to another image after it was read is never removed from that one.
        {"its one name moved after the checks",
         {"app:1"},
         {},
         false,
         moveAfterTheChecks("app:1"),
         "succeeded",
         "gone",
         "keep:1, app:1",
         {kActionImage}},
        {"a name of another repository moved after the checks",
         {"app:1", "team/app:1"},
         {},
         false,
         moveAfterTheChecks("team/app:1"),
         "succeeded",
         "gone",
         "keep:1, team/app:1",
         {kActionImage}},
        {"a name of another repository moved while the image stays",
         {"base:1", "team/base:1", "other/base:1"},
         {},
         true,
         moveAfterTheChecks("other/base:1"),
         "failed exec.fail.imageNamesRestored.one|team/base:1|" + childConflict,
         "base:1, team/base:1",
         "keep:1, other/base:1",
         {"team/base:1 " + kActionImage}},
        {"a name taken by another image before it could be put back",
         {"base:1", "team/base:1", "other/base:1"},
         {},
         true,
         moveBeforeItIsPutBack("other/base:1"),
         "failed exec.fail.imagePartlyRestored.one|other/base:1|team/base:1|" + childConflict,
         "base:1, team/base:1",
         "keep:1, other/base:1",
         {"team/base:1 other/base:1 " + kActionImage}},
        {"no name could be put back",
         {"base:1", "team/base:1"},
         {},
         true,
         moveBeforeItIsPutBack("team/base:1"),
         "failed exec.fail.imagePartlyRemoved.one|team/base:1|" + childConflict,
         "base:1",
         "keep:1, team/base:1",
         {"team/base:1 " + kActionImage}},
        // A container made after the checks keeps the image; the names taken off come back.
        {"a container made after the checks",
         {"app:1", "team/app:1"},
         {},
         false,
         [&](test::SimulatedDockerEngine& engine, const std::string& key, const std::vector<std::string>&) {
             if (key == "image rm") {
                 engine.containers[container] = kActionImage;
             }
         },
         "failed exec.fail.imageNamesRestored.one|team/app:1|Error response from daemon: conflict: unable "
         "to delete cccccccccccc (must be forced) - image is being used by stopped container 111111111111",
         "app:1, team/app:1",
         "keep:1",
         {"team/app:1 " + kActionImage}},
        // The tool cannot remove a name only while it still names a given image: a name given to another
        // image between the look-up and the removal goes from that image, and takes it along when it was
        // its only name. The item then says so and never counts as succeeded.
        {"a name given to a new image in the gap, the reviewed image went",
         {"app:1", "team/app:1"},
         {},
         false,
         tagANewImageBeforeTheRemoval("team/app:1"),
         "failed exec.fail.otherImageDeleted.one|team/app:1|" + built.substr(0, 19),
         "gone",
         "keep:1",
         {"team/app:1 " + kActionImage}},
        // The name taken from the new image is not given to the reviewed one; its own names come back.
        {"a name given to a new image in the gap, the reviewed image stayed",
         {"base:1", "team/base:1", "other/base:1"},
         {},
         true,
         tagANewImageBeforeTheRemoval("team/base:1"),
         "failed exec.fail.otherImageDeletedImageKept.one|team/base:1|" + built.substr(0, 19) + "|" +
             childConflict,
         "base:1, other/base:1",
         "keep:1",
         {"team/base:1 other/base:1 " + kActionImage}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SimulatedDockerEngine engine;
        engine.images[kActionImage] = Image{c.tags, c.digests, std::nullopt};
        engine.images[other] = Image{{"keep:1"}, {}, std::nullopt};
        if (c.withChild) {
            engine.images[child] = Image{{"child:1"}, {}, kActionImage};
        }
        engine.meanwhile = c.meanwhile;
        answerFrom(engine);

        const ExecutionReport report = run(planOf({imageItem(kActionImage, 5000)}));
        ASSERT_EQ(report.items.size(), 1u);
        EXPECT_EQ(outcome(report.items[0]), c.outcome);
        // The reviewed image's size is told as freed exactly when it went.
        EXPECT_EQ(report.items[0].toolReportedBytes,
                  c.reviewedAfter == "gone" ? std::optional<std::int64_t>(5000) : std::nullopt);
        EXPECT_EQ(engine.images.contains(kActionImage) ? namesLine(engine.images.at(kActionImage)) : "gone",
                  c.reviewedAfter);
        EXPECT_EQ(namesLine(engine.images.at(other)), c.otherAfter);
        EXPECT_EQ(engine.images.contains(child), c.withChild);
        // What remains of a gap: an image built in it is gone.
        EXPECT_FALSE(engine.images.contains(built));
        EXPECT_EQ(runner->operandsOf("image rm"), c.removals);
        for (const auto& call : runner->calls) {
            if (test::ScriptedRunner::keyOf(call.arguments) == "image rm") {
                // Never forced: nothing but names and the id after the separator.
                EXPECT_EQ(call.arguments.at(4), "--");
            }
        }
        // The gap between reading a name and removing it is as narrow as the tool allows: one removal
        // run, right after the image's look-up when it names names.
        const auto removal = std::find_if(runner->calls.begin(), runner->calls.end(), [](const auto& call) {
            return test::ScriptedRunner::keyOf(call.arguments) == "image rm";
        });
        ASSERT_NE(removal, runner->calls.begin());
        EXPECT_EQ(runner->operandsOf("image rm").size(), 1u);
        if (c.removals.front() != kActionImage) {
            EXPECT_EQ(test::ScriptedRunner::keyOf(std::prev(removal)->arguments), "image inspect");
            EXPECT_EQ(std::prev(removal)->arguments.back(), kActionImage);
        }
    }
}

// The engine's own removal by id takes the image's names off, then checks again: when a tag, a
// container or a child came meanwhile it refuses, says nothing of the names, and leaves them off.
TEST_F(ExecutorDocker, NamesTheEnginesOwnRemovalTookOffComeBackOrAreTold) {
    using Image = test::SimulatedDockerEngine::Image;
    const std::string other = test::imageID('e');
    const std::string digestName = "app@sha256:" + std::string(64, '9');
    const std::string referenced =
        "Error response from daemon: conflict: unable to delete cccccccccccc "
        "(must be forced) - image is referenced in multiple repositories";
    const auto tagged = [](std::string name) {
        return [=](test::SimulatedDockerEngine& engine, const std::string& id) { engine.tag(id, name); };
    };
    struct Case {
        const char* name;
        Image reviewed;
        std::function<void(test::SimulatedDockerEngine&, const std::string&)> whileRemoving;
        std::string outcome;
        /// The names of the reviewed image and of the other one afterwards.
        std::string reviewedAfter;
        std::string otherAfter;
    };
    const std::vector<Case> cases{
        {"a tag lands on it",
         {{"app:1"}, {}, std::nullopt},
         tagged("new:1"),
         "failed exec.fail.imageNamesRestored.one|app:1|" + referenced,
         "new:1, app:1",
         "keep:1"},
        {"a container is made from it",
         {{"app:1"}, {}, std::nullopt},
         [](test::SimulatedDockerEngine& engine, const std::string& id) {
             engine.containers[std::string(64, '1')] = id;
         },
         "failed exec.fail.imageNamesRestored.one|app:1|Error response from daemon: conflict: unable to "
         "delete cccccccccccc (must be forced) - image is being used by stopped container 111111111111",
         "app:1",
         "keep:1"},
        // The names before the id went with a line each, the kept one without.
        {"names went before the id",
         {{"app:1", "team/app:1"}, {}, std::nullopt},
         tagged("new:1"),
         "failed exec.fail.imageNamesRestored.other|app:1, team/app:1|" + referenced,
         "new:1, app:1, team/app:1",
         "keep:1"},
        {"its digest name cannot be made again",
         {{"app:1"}, {digestName}, std::nullopt},
         tagged("new:1"),
         "failed exec.fail.imagePartlyRestored.one|" + digestName + "|app:1|" + referenced,
         "new:1, app:1",
         "keep:1"},
        // Never taken from the image that has it now.
        {"another image got the name meanwhile",
         {{"app:1"}, {}, std::nullopt},
         [&](test::SimulatedDockerEngine& engine, const std::string& id) {
             engine.tag(id, "new:1");
             engine.tag(other, "app:1");
         },
         "failed exec.fail.imagePartlyRemoved.one|app:1|" + referenced,
         "new:1",
         "keep:1, app:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SimulatedDockerEngine engine;
        engine.images[kActionImage] = c.reviewed;
        engine.images[other] = Image{{"keep:1"}, {}, std::nullopt};
        engine.whileRemoving = c.whileRemoving;
        answerFrom(engine);

        const ExecutionReport report = run(planOf({imageItem(kActionImage, 5000)}));
        ASSERT_EQ(report.items.size(), 1u);
        EXPECT_EQ(outcome(report.items[0]), c.outcome);
        EXPECT_EQ(report.items[0].toolReportedBytes, std::nullopt);
        ASSERT_TRUE(engine.images.contains(kActionImage));
        EXPECT_EQ(namesLine(engine.images.at(kActionImage)), c.reviewedAfter);
        EXPECT_EQ(namesLine(engine.images.at(other)), c.otherAfter);
    }
}

TEST_F(ExecutorDocker, AnEngineThatStopsAnsweringWhileNamesArePutBackIsNotAskedAgain) {
    test::SimulatedDockerEngine engine;
    engine.images[kActionImage] = {{"base:1", "team/base:1"}, {}, std::nullopt};
    engine.images[test::imageID('f')] = {{"child:1"}, {}, kActionImage};
    engine.attach(*runner);
    runner->nextAnswers["image tag"] = {timedOut()};
    const ExecutionReport report = run(planOf({imageItem(kActionImage, 10), buildCacheItem()}));
    // The reason names the engine that went silent as why the name stayed off.
    EXPECT_EQ(outcomes(report), (std::vector<std::string>{
                                    "failed exec.fail.imageNamesEngineSilent.one|team/base:1|" + socket() +
                                        "|Error response from daemon: conflict: unable to delete "
                                        "cccccccccccc (cannot be forced) - image has dependent child images",
                                    "skipped exec.skip.engineSilent|" + socket()}));
    EXPECT_EQ(runner->keys().back(), "image tag");
}

TEST_F(ExecutorDocker, ReasonsBoundTheNamesTheyList) {
    // Any number of names of up to 512 characters each.
    test::SimulatedDockerEngine engine;
    std::vector<std::string> tags;
    for (int i = 0; i < 40; ++i) {
        tags.push_back("team" + std::to_string(i) + "/" + std::string(500, 'n') + ":1");
    }
    engine.images[kActionImage] = {tags, {}, std::nullopt};
    engine.images[test::imageID('f')] = {{"child:1"}, {}, kActionImage};
    engine.attach(*runner);
    const ExecutionReport report = run(planOf({imageItem(kActionImage, 10)}));
    ASSERT_EQ(report.items.size(), 1u);
    const auto& reason = report.items[0].reason;
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->key, "exec.fail.imageNamesRestored.other");
    ASSERT_EQ(reason->args.size(), 2u);
    EXPECT_EQ(reason->args[0].size(), DockerClient::namesTextLength - 1 + std::string("\u2026").size());
    EXPECT_TRUE(reason->args[0].starts_with(tags[1] + ", team2/")) << reason->args[0].substr(0, 40);
    // Every name came back all the same.
    EXPECT_EQ(engine.images.at(kActionImage).tags.size(), tags.size());
}

TEST_F(ExecutorDocker, ImageRemovedWithoutAnEstimateCreditsNothing) {
    const DockerCase c{"removed",
                       [](auto& r, auto&) {
                           noContainers(r);
                           r.answers.insert_or_assign("image rm", ok(""));
                       },
                       "succeeded", std::nullopt, checksThen({"image rm", "image inspect"})};
    check(c, imageItem(kActionImage, std::nullopt));
}

TEST_F(ExecutorDocker, IllFormedImageIdsRunNothing) {
    const std::string hex = std::string(64, 'c');
    for (const std::string& id : {"sha256:" + hex.substr(1), "sha256:" + hex + "c",
                                  "sha256:C" + hex.substr(1), hex, "sha256:" + hex.substr(1) + "g"}) {
        check(DockerCase{"illFormed", [](auto&, auto&) {}, "skipped exec.skip.badTarget", std::nullopt, {}},
              imageItem(id, 10));
    }
    PlanItem cacheForImage = imageItem(kActionImage, 10);
    cacheForImage.target = Target::forDockerBuildCache();
    Executor::DockerRun docker;
    EXPECT_EQ(outcome(executor().removeDockerImage(cacheForImage, docker, {})),
              "skipped exec.skip.badTarget");
    EXPECT_EQ(outcome(executor().pruneBuildCache(imageItem(kActionImage, 10), docker, {})),
              "skipped exec.skip.badTarget");
    EXPECT_TRUE(runner->calls.empty());
}

TEST_F(ExecutorDocker, BuildCachePruneWaitsForBuildsAndCreditsTheReportedTotal) {
    ProcessInfoSnapshot unknownArguments = test::process("/usr/bin/docker");
    unknownArguments.arguments.reset();
    const auto withBuildx = [](test::ScriptedRunner& r) {
        r.answers.insert_or_assign("buildx version", ok("github.com/docker/buildx v0.14.0\n"));
    };
    const std::vector<DockerCase> cases{
        {"pruned",
         [&](auto& r, auto&) {
             withBuildx(r);
             r.answers.insert_or_assign("buildx prune", ok("ID\tRECLAIMABLE\nabc\t1GB\nTotal:\t1.5GB\n"));
         },
         "succeeded",
         1'500'000'000,
         {"version", "buildx version", "buildx prune"}},
        // Without the plugin, the tool's own command, whose total reads the same.
        {"prunedWithoutThePlugin",
         [](auto& r, auto&) {
             r.answers.insert_or_assign(
                 "buildx version",
                 failure(1, "docker: 'buildx' is not a docker command.\nSee 'docker --help'\n"));
             r.answers.insert_or_assign(
                 "builder prune",
                 ok("Deleted build cache objects:\nm7c7acj41jif\n\nTotal reclaimed space: 55B\n"));
         },
         "succeeded",
         55,
         {"version", "buildx version", "builder prune"}},
        {"prunedWithoutATotal",
         [&](auto& r, auto&) {
             withBuildx(r);
             r.answers.insert_or_assign("buildx prune", ok(""));
         },
         "succeeded",
         std::nullopt,
         {"version", "buildx version", "buildx prune"}},
        {"toolMissing",
         [](auto& r, auto&) { r.path.reset(); },
         "skipped exec.skip.dockerUnavailable",
         std::nullopt,
         {}},
        {"buildRunning",
         [](auto&, auto& table) {
             ProcessInfoSnapshot build = test::process("/usr/bin/docker");
             build.arguments = std::vector<std::string>{"docker", "build", "."};
             table.processes.push_back(build);
         },
         "skipped usage.docker.buildRunning",
         std::nullopt,
         {"version"}},
        {"buildMayBeRunning",
         [&](auto&, auto& table) { table.processes.push_back(unknownArguments); },
         "skipped usage.docker.buildRunning",
         std::nullopt,
         {"version"}},
        {"processesCannotBeListed",
         [](auto&, auto& table) { table.listed = false; },
         "skipped usage.processListUnavailable",
         std::nullopt,
         {"version"}},
        // The reason is the tool's complaint, not the usage text after it.
        {"pruneFailed",
         [&](auto& r, auto&) {
             withBuildx(r);
             r.answers.insert_or_assign(
                 "buildx prune",
                 failure(125,
                         "unknown flag: --all\nSee 'docker --help'.\n\nUsage:  docker [OPTIONS] COMMAND\n\n"
                         "A self-sufficient runtime for containers\n\nOptions:\n  -D, --debug  Enable debug "
                         "mode\n"));
         },
         "failed exec.fail.tool|unknown flag: --all",
         std::nullopt,
         {"version", "buildx version", "buildx prune"}},
        {"pruneEndedBySignal",
         [&](auto& r, auto&) {
             withBuildx(r);
             r.answers.insert_or_assign("buildx prune", killedBy(SIGSEGV));
         },
         "failed exec.fail.tool|SIGSEGV",
         std::nullopt,
         {"version", "buildx version", "buildx prune"}},
        {"pruneEndedBySignalAfterAWord",
         [&](auto& r, auto&) {
             withBuildx(r);
             r.answers.insert_or_assign("buildx prune", killedBy(SIGABRT, "fatal error: out of memory\n"));
         },
         "failed exec.fail.tool|fatal error: out of memory (SIGABRT)",
         std::nullopt,
         {"version", "buildx version", "buildx prune"}},
        {"pruneTimedOut",
         [&](auto& r, auto&) {
             withBuildx(r);
             r.answers.insert_or_assign("buildx prune", timedOut());
         },
         "failed exec.fail.tool|timed out",
         std::nullopt,
         {"version", "buildx version", "buildx prune"}},
        {"pruneCouldNotStart",
         [&](auto& r, auto&) {
             withBuildx(r);
             r.answers.insert_or_assign("buildx prune", CommandError::toolNotFound("docker"));
         },
         "failed exec.fail.tool|toolNotFound(\"docker\")",
         std::nullopt,
         {"version", "buildx version", "buildx prune"}},
        {"cancelledWhileProbing",
         [](auto& r, auto&) { r.answers.insert_or_assign("version", CommandError::cancelled()); },
         "cancelled exec.cancelled",
         std::nullopt,
         {"version"}},
        {"cancelledWhileAskingForThePlugin",
         [](auto& r, auto&) { r.answers.insert_or_assign("buildx version", CommandError::cancelled()); },
         "cancelled exec.cancelled",
         std::nullopt,
         {"version", "buildx version"}},
    };
    for (const auto& c : cases) {
        check(c, buildCacheItem());
    }
}

TEST_F(ExecutorDocker, AnEngineThatDoesNotAnswerIsAskedOncePerRun) {
    const std::string silent = "skipped exec.skip.engineSilent|" + socket();
    struct Case {
        const char* name;
        std::function<void(test::ScriptedRunner&)> script;
        std::vector<std::string> outcomes;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases{
        // A hung engine, a stale socket, a stopped engine: the probe fails while the socket is there.
        {"probe timed out",
         [](auto& r) {
             r.answers.insert_or_assign("version", CommandResult{143, "", "", false, true});
         },
         {silent, silent, silent},
         {"version"}},
        {"probe refused",
         [](auto& r) {
             r.answers.insert_or_assign(
                 "version",
                 failure(
                     1, "Cannot connect to the Docker daemon at unix:///x. Is the docker daemon running?\n"));
         },
         {silent, silent, silent},
         {"version"}},
        // The engine stops answering later: the rest of the run does not wait for it again.
        {"inspection timed out",
         [](auto& r) { r.answers.insert_or_assign("image inspect", timedOut()); },
         {silent, silent, silent},
         {"version", "image inspect"}},
        {"removal timed out",
         [](auto& r) {
             noContainers(r);
             r.answers.insert_or_assign("image rm", timedOut());
         },
         {"failed exec.fail.tool|timed out", silent, silent},
         checksThen({"image rm"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner = std::make_shared<test::ScriptedRunner>();
        startEngine();
        c.script(*runner);
        processes->tables = {ProcessTable{}};
        const ExecutionReport report =
            run(planOf({imageItem(kActionImage, 10), imageItem(test::imageID('e'), 10), buildCacheItem()}));
        EXPECT_EQ(outcomes(report), c.outcomes);
        EXPECT_EQ(runner->keys(), c.commands);
    }
}

TEST_F(ExecutorDocker, ThePluginIsAskedOncePerRun) {
    runner->answers.insert_or_assign("buildx version",
                                     failure(1, "docker: unknown command: docker buildx\n"));
    runner->answers.insert_or_assign("builder prune", ok("Total reclaimed space: 1kB\n"));
    const ExecutionReport report = run(planOf({buildCacheItem(), buildCacheItem()}));
    EXPECT_EQ(outcomes(report), (std::vector<std::string>{"succeeded", "succeeded"}));
    EXPECT_EQ(runner->keys(), (std::vector<std::string>{"version", "buildx version", "builder prune",
                                                        "version", "builder prune"}));
}

// Cut as every outside text: 300 characters at most, "…" where cut, never inside a grapheme.
TEST_F(ExecutorDocker, ToolFailureKeepsAtMost300CharactersAndWholeGraphemes) {
    const auto repeat = [](const std::string& unit, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += unit;
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string stderr;
        std::string argument;
    };
    const std::string decomposedE = "e\xCC\x81";  // "e" and a combining acute accent: one grapheme
    const std::string flag = "\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7";  // two regional indicators: one grapheme
    const std::vector<Case> cases{
        {"ascii", repeat("x", 500), repeat("x", 299) + "\u2026"},
        {"exactlyTheLimit", repeat("y", 300), repeat("y", 300)},
        {"short", "boom\n", "boom"},
        // A tool that wrote nothing is named by its exit status.
        {"empty", "", "exit 1"},
        {"onlyANotice", "DEPRECATED: The legacy builder is deprecated.\n", "exit 1"},
        {"combiningMarks", repeat(decomposedE, 400), repeat(decomposedE, 149) + "\u2026"},
        {"flags", repeat(flag, 301), repeat(flag, 149) + "\u2026"},
        {"malformedBytes", "bad \xFF\xFE end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
    };
    for (const auto& c : cases) {
        const DockerCase docker{c.name,
                                [&](auto& r, auto&) {
                                    noContainers(r);
                                    r.nextAnswers["image inspect"].push_back(namesOf({"app:1"}));
                                    r.answers.insert_or_assign("image rm", failure(1, c.stderr));
                                },
                                "failed exec.fail.tool|" + c.argument, std::nullopt,
                                checksThen({"image rm", "image inspect"})};
        check(docker, imageItem(kActionImage, 1));
    }
}

/// Ends every run of one sub-command ("image rm", "version", ...) as a stop would: the stop is
/// requested and the run is cancelled.
class StoppingRunner final : public CommandRunning {
public:
    StoppingRunner(std::shared_ptr<test::ScriptedRunner> script, std::stop_source stop, std::string stopAt)
        : script_(std::move(script)), stop_(std::move(stop)), stopAt_(std::move(stopAt)) {}

    [[nodiscard]] std::optional<std::string> executablePath(AllowedTool tool) const override {
        return script_->executablePath(tool);
    }
    [[nodiscard]] CommandOutcome<CommandResult> run(AllowedTool tool,
                                                    const std::vector<std::string>& arguments,
                                                    CommandTimeout timeout,
                                                    std::stop_token stop) const override {
        if (test::ScriptedRunner::keyOf(arguments) == stopAt_) {
            stop_.request_stop();
            return CommandError::cancelled();
        }
        return script_->run(tool, arguments, timeout, std::move(stop));
    }

private:
    std::shared_ptr<test::ScriptedRunner> script_;
    mutable std::stop_source stop_;
    std::string stopAt_;
};

TEST_F(ExecutorDocker, StopWhileTheToolRunsFailsThatItemAndCancelsTheRest) {
    noContainers(*runner);
    writeFile(work + "/x", "x");
    std::stop_source stop;
    const auto script = runner;
    const Executor stopping(rules, SafetyPolicy(home),
                            std::make_shared<StoppingRunner>(script, stop, "image rm"), processes, trasher,
                            home, clock.clock());
    const CleanupPlan plan = planOf({imageItem(kActionImage, 10), pathItem(rule_id::cache, work + "/x")});
    std::vector<std::int64_t> done;
    const ExecutionReport report = stopping.execute(
        plan, {}, [&](std::int64_t d, std::int64_t) { done.push_back(d); }, {}, stop.get_token());
    EXPECT_EQ(outcomes(report),
              (std::vector<std::string>{"failed exec.fail.tool|cancelled", "cancelled exec.cancelled"}));
    EXPECT_EQ(done, std::vector<std::int64_t>{1});
    EXPECT_TRUE(pathExists(work + "/x"));
}

TEST_F(ExecutorDocker, StopDuringTheChecksCancelsTheItemWithoutProgress) {
    // Where the stop comes, for the image removal and the build-cache prune.
    const std::vector<std::pair<std::string, PlanItem>> cases{
        {"version", imageItem(kActionImage, 10)},
        {"image inspect", imageItem(kActionImage, 10)},
        {"container ls", imageItem(kActionImage, 10)},
        {"version", buildCacheItem()},
    };
    for (const auto& [stopAt, item] : cases) {
        SCOPED_TRACE(stopAt);
        runner->calls.clear();
        noContainers(*runner);
        std::stop_source stop;
        const Executor stopping(rules, SafetyPolicy(home),
                                std::make_shared<StoppingRunner>(runner, stop, stopAt), processes, trasher,
                                home, clock.clock());
        std::vector<std::int64_t> done;
        std::vector<std::string> finished;
        const ExecutionReport report = stopping.execute(
            planOf({item, pathItem(rule_id::analysis, work + "/b")}), {},
            [&](std::int64_t d, std::int64_t) { done.push_back(d); },
            {[&](const ItemResult& result) { finished.push_back(outcome(result)); }, {}}, stop.get_token());
        const std::vector<std::string> expected{"cancelled exec.cancelled", "cancelled exec.cancelled"};
        EXPECT_EQ(outcomes(report), expected);
        EXPECT_EQ(finished, expected);
        EXPECT_TRUE(done.empty());
        for (const auto& call : runner->calls) {
            EXPECT_FALSE(call.arguments.size() > 3 && call.arguments[2] == "image" &&
                         call.arguments[3] == "rm");
        }
    }
}

}  // namespace
}  // namespace tovra

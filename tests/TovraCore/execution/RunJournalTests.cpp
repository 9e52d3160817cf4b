#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/HeldHelpers.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"
#include "support/FileFixtures.hpp"
#include "support/JsonTestSupport.hpp"
#include "support/ScriptedFileSystemCalls.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::at;

const Date kStart = at("2026-12-14T09:30:00Z");

PlanItem planItem(const std::string& name) {
    PlanItem item;
    item.id = Uuid::random();
    item.findingID = "test.cache:/home/al/" + name;
    item.ruleID = "test.cache";
    item.title = LocalizedText{"finding.title", {name}};
    item.target = Target::forPath("/home/al/" + name, FileIdentity{1, 2, FileKind::file});
    item.operation = OperationKind::moveToTrash;
    return item;
}

ItemResult succeeded(const PlanItem& item, Date at) {
    ItemResult result;
    result.item = item;
    result.status = ItemStatus::succeeded;
    result.bytesMovedToTrash = 4'096;
    result.trashedPath =
        "/home/al/.local/share/Trash/files/" + item.findingID.substr(item.findingID.rfind('/') + 1);
    result.originalIdentity = FileIdentity{1, 2, FileKind::file};
    result.finishedAt = at;
    return result;
}

CleanupPlan planOf(std::vector<PlanItem> items) {
    CleanupPlan plan;
    plan.id = Uuid::random();
    plan.items = std::move(items);
    return plan;
}

RunJournal journalOf(const CleanupPlan& plan, std::vector<ItemResult> results) {
    return RunJournal{plan.id, kStart, plan.items, std::move(results), {}, {}};
}

std::vector<ItemStatus> statuses(const ExecutionReport& report) {
    std::vector<ItemStatus> found;
    for (const ItemResult& result : report.items) {
        found.push_back(result.status);
    }
    return found;
}

TEST(RunJournal, TheReportKeepsPlanOrderAndCancelsWhatNeverFinished) {
    const CleanupPlan plan = planOf({planItem("a"), planItem("b"), planItem("c")});
    const Date first = kStart + std::chrono::seconds(3);
    const Date second = kStart + std::chrono::seconds(7);
    const ItemResult c = succeeded(plan.items[2], first);
    ItemResult a = succeeded(plan.items[0], second);
    a.status = ItemStatus::failed;
    a.reason = LocalizedText{"exec.fail.unexpected", {"boom"}};

    const ExecutionReport report = journalOf(plan, {c, a}).report();
    EXPECT_EQ(report.planID, plan.id);
    EXPECT_EQ(report.startedAt, kStart);
    // The last journaled result's time, even when an earlier one is later in the plan.
    EXPECT_EQ(report.finishedAt, second);
    ASSERT_EQ(report.items.size(), 3u);
    EXPECT_EQ(report.items[0], a);
    EXPECT_EQ(report.items[2], c);
    const ItemResult& b = report.items[1];
    EXPECT_EQ(b.item, plan.items[1]);
    EXPECT_EQ(b.status, ItemStatus::cancelled);
    EXPECT_EQ(b.reason, (LocalizedText{"exec.cancelled", {}}));
    EXPECT_EQ(b.finishedAt, second);
    EXPECT_FALSE(b.trashedPath || b.bytesMovedToTrash || b.originalIdentity);
    EXPECT_FALSE(report.diskBefore || report.diskAfter);
}

TEST(RunJournal, TheReportOfAJournalWithoutResultsEndsWhenItStarted) {
    const CleanupPlan plan = planOf({planItem("a"), planItem("b")});
    const ExecutionReport report = journalOf(plan, {}).report();
    EXPECT_EQ(report.finishedAt, kStart);
    EXPECT_EQ(statuses(report), (std::vector<ItemStatus>{ItemStatus::cancelled, ItemStatus::cancelled}));
}

TEST(RunJournal, TheReportTakesEachItemsFirstResultAndNoStrangers) {
    const CleanupPlan plan = planOf({planItem("a")});
    ItemResult again = succeeded(plan.items[0], kStart + std::chrono::seconds(2));
    again.status = ItemStatus::failed;
    const ItemResult stranger = succeeded(planItem("x"), kStart + std::chrono::seconds(3));
    const ExecutionReport report =
        journalOf(plan, {succeeded(plan.items[0], kStart), again, stranger}).report();
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(report.items[0], succeeded(plan.items[0], kStart));
}

/// The plan item of a file made at "work/<name>" in `dir`, holding its name, with its identity.
PlanItem itemOnDisk(const test::TempDir& dir, const std::string& name) {
    const std::string path = dir / ("work/" + name);
    test::writeFile(path, name);
    PlanItem item = planItem(name);
    item.findingID = "test.cache:" + path;
    item.target = Target::forPath(path, test::identityOf(path));
    return item;
}

MoveIntent intentOf(const PlanItem& item, const std::string& trashFolder, const std::string& name) {
    return MoveIntent{item.id, trashFolder, name, kStart + std::chrono::seconds(5), 4'096};
}

TEST(RunJournal, TextReadsBackEqual) {
    const CleanupPlan plan = planOf({planItem("a"), planItem("b")});
    RunJournal journal = journalOf(plan, {succeeded(plan.items[1], kStart)});
    journal.intents = {intentOf(plan.items[1], "/home/al/.local/share/Trash", "b"),
                       intentOf(plan.items[0], "/media/disk/.Trash-1000", "a.2")};
    journal.intents[1].bytes.reset();
    journal.restored = {{plan.items[1].id, "/home/al/b restored"}};
    const auto bytes = run_journal::text(journal);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::count(bytes->begin(), bytes->end(), '\n'), 5);
    EXPECT_EQ(run_journal::parse(*bytes), journal);
    EXPECT_EQ(journal.intents[1].trashedPath(), "/media/disk/.Trash-1000/files/a.2");

    PlanItem unwritable = planItem("a");
    unwritable.technicalName = "\xff";
    EXPECT_FALSE(run_journal::headerLine(plan.id, kStart, {unwritable}));
    ItemResult result = succeeded(plan.items[0], kStart);
    result.trashedPath = "/home/al/\xff";
    EXPECT_FALSE(run_journal::resultLine(result));
    EXPECT_FALSE(run_journal::restoredLine(plan.items[0].id, "/home/al/\xff"));
}

TEST(RunJournal, DamagedLinesAreLeftOutAndADamagedHeaderReadsAsNothing) {
    const CleanupPlan plan = planOf({planItem("a"), planItem("b")});
    const std::string header = *run_journal::headerLine(plan.id, kStart, plan.items);
    const std::string a = *run_journal::resultLine(succeeded(plan.items[0], kStart));
    const std::string b = *run_journal::resultLine(succeeded(plan.items[1], kStart));
    const std::string intent = *run_journal::intentLine(intentOf(plan.items[1], "/t", "b"));
    const std::string restored = *run_journal::restoredLine(plan.items[0].id, "/home/al/a");
    const std::string otherVersion = [&] {
        std::string text = header;
        text.replace(text.find("\"version\":1"), 11, "\"version\":2");
        return text;
    }();

    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::size_t> results;  // absent: the journal does not read
        std::size_t intents = 0;
        std::size_t restored = 0;
    };
    const std::vector<Case> cases{
        {"headerOnly", header, 0},
        {"noLineFeedAtTheEnd", header + a.substr(0, a.size() - 1), 1},
        {"tornLastLine", header + a + b.substr(0, b.size() / 2), 1},
        {"damagedLineInTheMiddle", header + "{\"item\"\n" + b, 1},
        {"emptyLine", header + "\n" + a, 1},
        {"intentBetweenResults", header + a + intent + b, 2, 1},
        {"tornIntent", header + a + intent.substr(0, intent.size() / 2), 1},
        {"putBackAfterTheResults", header + a + intent + b + restored, 2, 1, 1},
        {"tornPutBack", header + a + restored.substr(0, restored.size() / 2), 1},
        {"putBackWithoutPath",
         header + "{\"restored\":{\"itemID\":\"" + plan.items[0].id.text() + "\"}}\n" + a, 1},
        {"intentWithoutName",
         header + "{\"intent\":{\"itemID\":\"" + plan.items[0].id.text() +
             "\",\"trashFolder\":\"/t\",\"at\":\"2026-12-14T09:30:00Z\"}}\n" + a,
         1},
        {"empty", "", std::nullopt},
        {"tornHeader", header.substr(0, header.size() / 2), std::nullopt},
        {"resultFirst", a + header, std::nullopt},
        {"otherVersion", otherVersion + a, std::nullopt},
        {"notJson", "run journal\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto journal = run_journal::parse(c.bytes);
        ASSERT_EQ(journal.has_value(), c.results.has_value());
        if (journal) {
            EXPECT_EQ(journal->planID, plan.id);
            EXPECT_EQ(journal->items, plan.items);
            EXPECT_EQ(journal->results.size(), *c.results);
            EXPECT_EQ(journal->intents.size(), c.intents);
            EXPECT_EQ(journal->restored.size(), c.restored);
        }
    }
}

// The process died between announcing a move and recording its result: the Trash decides, by the same
// check as put back, whether the item went.
TEST(RunJournal, AnAnnouncedMoveCountsOnlyWhenTheTrashHoldsTheItem) {
    test::TempDir dir;
    const std::string dataHome = dir / "data";
    const std::string trash = dataHome + "/Trash";
    const auto itemAt = [&dir](const std::string& name) { return itemOnDisk(dir, name); };
    const PlanItem moved = itemAt("moved");
    const PlanItem claimedOnly = itemAt("claimedOnly");
    const PlanItem fromElsewhere = itemAt("fromElsewhere");
    const PlanItem settled = itemAt("settled");
    const PlanItem twice = itemAt("twice");
    CleanupPlan plan = planOf({moved, claimedOnly, fromElsewhere, settled, twice});
    RunJournal journal = journalOf(plan, {});

    // Moved for real, announced right before its rename.
    SystemTrasher trasher(dataHome);
    const auto announce = [&](const PlanItem& item) {
        return [&journal, &item](const std::string& folder, const std::string& name) {
            journal.intents.push_back(intentOf(item, folder, name));
            return true;
        };
    };
    ASSERT_TRUE(trasher.trash(*moved.target.path, *moved.target.identity, {}, announce(moved)).isMoved());
    // Killed before the rename: its name was claimed, nothing went.
    test::writeFile(trash + "/info/claimedOnly.trashinfo", "[Trash Info]\nPath=" + *claimedOnly.target.path +
                                                               "\nDeletionDate=2026-12-14T09:30:00\n");
    journal.intents.push_back(intentOf(claimedOnly, trash, "claimedOnly"));
    // The announced place holds an item that came from another place.
    test::writeFile(dir / "other/fromElsewhere", "other");
    const std::string other = dir / "other/fromElsewhere";
    ASSERT_TRUE(trasher.trash(other, test::identityOf(other)).isMoved());
    journal.intents.push_back(intentOf(fromElsewhere, trash, "fromElsewhere"));
    // A result recorded after its intent stands.
    ItemResult settledResult = succeeded(settled, kStart);
    settledResult.status = ItemStatus::failed;
    settledResult.trashedPath.reset();
    journal.results.push_back(settledResult);
    journal.intents.push_back(intentOf(settled, trash, "settled"));
    // Announced twice (its first name turned out taken): the last place counts.
    journal.intents.push_back(intentOf(twice, trash, "twice.7"));
    ASSERT_TRUE(trasher.trash(*twice.target.path, *twice.target.identity, {}, announce(twice)).isMoved());

    const ExecutionReport report = run_journal::recoveredReport(journal, dataHome);
    using enum ItemStatus;
    EXPECT_EQ(statuses(report),
              (std::vector<ItemStatus>{succeeded, cancelled, cancelled, failed, succeeded}));
    EXPECT_EQ(report.items[0].trashedPath, trash + "/files/moved");
    EXPECT_EQ(report.items[0].bytesMovedToTrash, 4'096);
    EXPECT_EQ(report.items[0].finishedAt, kStart + std::chrono::seconds(5));
    EXPECT_FALSE(report.items[0].reason);
    EXPECT_EQ(report.items[4].trashedPath, trash + "/files/twice");
    // A later put back checks the item's identity only when the report carries it.
    EXPECT_EQ(report.items[0].originalIdentity, moved.target.identity);
    EXPECT_EQ(report.items[4].originalIdentity, twice.target.identity);
    EXPECT_EQ(report.finishedAt, kStart + std::chrono::seconds(5));
    for (const std::size_t n : {1u, 2u}) {
        EXPECT_EQ(report.items[n].reason, (LocalizedText{"exec.cancelled", {}})) << n;
        EXPECT_FALSE(report.items[n].trashedPath) << n;
    }
    EXPECT_EQ(report.items[3], settledResult);
}

// A run whose history could not be saved left its journal whole; an item put back meanwhile, or emptied
// from the Trash, does not make it a run that failed. Only an interrupted run is checked against the
// Trash, and what the journal says was put back since stays as it went.
TEST(RunJournal, AnEndedRunIsRecoveredAsItEndedAndAnInterruptedOneAsTheTrashAndItsPutBacksSay) {
    test::TempDir dir;
    const std::string dataHome = dir / "data";
    SystemTrasher trasher(dataHome);
    const auto moved = [&](const std::string& name, MoveIntent* intent = nullptr) {
        const std::string path = dir / ("work/" + name);
        test::writeFile(path, name);
        PlanItem item = planItem(name);
        item.findingID = "test.cache:" + path;
        item.target = Target::forPath(path, test::identityOf(path));
        const TrashResult result =
            trasher.trash(path, *item.target.identity, {}, [&](const auto& folder, const auto& at) {
                if (intent != nullptr) {
                    *intent = intentOf(item, folder, at);
                }
                return true;
            });
        ItemResult settled = succeeded(item, kStart);
        settled.trashedPath = result.trashedPath;
        settled.originalIdentity = item.target.identity;
        return settled;
    };
    const auto putBack = [](const ItemResult& result) {
        const std::string to = *result.item.target.path + " restored";
        std::rename(result.trashedPath->c_str(), to.c_str());
        return to;
    };

    // Ended: a put back, and b emptied from the Trash; both went as the run recorded.
    const ItemResult a = moved("a");
    const ItemResult b = moved("b");
    RunJournal ended = journalOf(planOf({a.item, b.item}), {a, b});
    ended.restored = {{a.item.id, putBack(a)}};
    std::remove(b.trashedPath->c_str());
    EXPECT_EQ(run_journal::recoveredReport(ended, dataHome).items, (std::vector<ItemResult>{a, b}));

    // Interrupted: c put back, d emptied; e was put back after the first recovery found it by its
    // intent; f never started.
    const ItemResult c = moved("c");
    const ItemResult d = moved("d");
    MoveIntent intent;
    const ItemResult e = moved("e", &intent);
    PlanItem f = planItem("f");
    RunJournal interrupted = journalOf(planOf({c.item, d.item, e.item, f}), {c, d});
    interrupted.intents = {intent};
    interrupted.restored = {{c.item.id, putBack(c)}, {e.item.id, putBack(e)}};
    std::remove(d.trashedPath->c_str());
    const ExecutionReport report = run_journal::recoveredReport(interrupted, dataHome);
    using enum ItemStatus;
    EXPECT_EQ(statuses(report), (std::vector<ItemStatus>{succeeded, failed, succeeded, cancelled}));
    EXPECT_EQ(report.items[0], c);
    EXPECT_EQ(report.items[1].reason, (LocalizedText{"exec.fail.notInTrash", {}}));
    EXPECT_EQ(report.items[2].trashedPath, e.trashedPath);
    EXPECT_EQ(report.items[2].bytesMovedToTrash, intent.bytes);
}

// The next start checks an interrupted run against the Trash folders it names: where one lies on, or is
// reached across, a share that does not answer, that move cannot be told yet: it keeps the place it was
// recorded at, so that it can be put back and checked again; the others are checked as ever, across a
// share that answers too. The start never waits past one deadline for all of them, nor on the watchdogs
// that guard against a hang. Once the share answers again, a later check finds the item where it went.
TEST(RunJournal, AMoveWhoseTrashDoesNotAnswerKeepsItsPlaceUntilItCanBeChecked) {
    if (!test::canMountSilentShare() || !test::hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    test::TempDir dir;
    for (const char* folder : {"work", "share", "stopped", "silent", "source/disk", "stopped-source/disk"}) {
        test::makeDirs(dir / folder);
    }
    const std::string dataHome = dir / "data";
    const auto seen = test::runWithSilentShares(
        std::chrono::seconds(10), [](test::SilentShares&) { return true; },
        [&](test::SilentShares& shares) {
            test::AnsweringShare share(dir / "source", dir / "share");
            test::AnsweringShare falling(dir / "stopped-source", dir / "stopped", "tovra-stopped");
            for (const std::string& disk : {dir / "share/disk", dir / "stopped/disk", dir / "silent"}) {
                if (::mount("tovra-test", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
                    return std::string("no mount");
                }
            }
            if (!share.isMounted() || !falling.isMounted()) {
                return std::string("no bindfs");
            }
            // Every share answers while the items are moved.
            SystemTrasher trasher(dataHome, FileSystemCalls::system(), test::kAnsweringShareDeadline);
            std::vector<PlanItem> items;
            std::vector<ItemResult> results;
            std::vector<MoveIntent> intents;
            // Moved and recorded, or (`settles` false) announced and moved, the process dying before its
            // result.
            const auto move = [&](const std::string& path, bool settles) {
                test::writeFile(path, "x");
                PlanItem item = planItem(FS::lastPathComponent(path));
                item.findingID = "test.cache:" + path;
                item.target = Target::forPath(path, test::identityOf(path));
                MoveIntent intent;
                const TrashResult moved = trasher.trash(
                    path, *item.target.identity, {}, [&](const std::string& folder, const std::string& name) {
                        intent = intentOf(item, folder, name);
                        return true;
                    });
                if (settles) {
                    ItemResult result = succeeded(item, kStart);
                    result.trashedPath = moved.trashedPath;
                    result.originalIdentity = item.target.identity;
                    results.push_back(std::move(result));
                } else {
                    intents.push_back(intent);
                }
                items.push_back(std::move(item));
            };
            move(dir / "work/local", true);
            move(dir / "share/disk/across", true);
            move(dir / "silent/gone", true);
            move(dir / "stopped/disk/announced", false);
            if (!shares.mount(dir / "silent")) {
                return std::string("no silent share");
            }
            falling.fallSilent(std::chrono::seconds(10));
            RunJournal journal = journalOf(planOf(items), results);
            journal.intents = intents;

            // The check within `deadlines`, "in time" when it took at most `limit` and a margin.
            const auto check = [&](const RunJournal& checked, const AnswerDeadlines& deadlines,
                                   std::chrono::milliseconds limit) {
                const auto started = std::chrono::steady_clock::now();
                const auto answers = FileSystemAnswers::forThisProcess(deadlines);
                const ExecutionReport report = run_journal::recoveredReport(checked, dataHome, answers.get());
                const auto took = std::chrono::steady_clock::now() - started;
                std::string text;
                for (const ItemResult& result : report.items) {
                    text += std::string(storedText(result.status)) +
                            (result.reason ? " " + test::describe(*result.reason) : "") +
                            (result.trashedPath ? " at " + *result.trashedPath : "") +
                            (result.bytesMovedToTrash ? " with its bytes" : "") +
                            (result.originalIdentity == result.item.target.identity ? "" : " (identity?)") +
                            "\n";
                }
                return text + (took < limit + std::chrono::seconds(2) ? "in time" : "late");
            };
            std::string text = check(journal, test::shareDeadlines(), test::kSilentShareDeadline);
            // Asked again once the stopped share answers, with a deadline no loaded machine misses; the
            // silent share's item is left out, which would take all of it.
            falling.answerAgain();
            // The helper the first check left on the stopped share ends once the server answers it; until
            // then that share counts as silent to every job of the process.
            struct stat stopped {};
            if (::stat((dir / "stopped").c_str(), &stopped) != 0) {
                return std::string("the stopped share did not answer again");
            }
            const HeldHelpers::Place place{stopped.st_dev, {}};
            for (int tries = 0; tries < 1000 && HeldHelpers::isHeld(place); ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            RunJournal again = journal;
            std::erase_if(again.results, [&](const ItemResult& result) { return result.item == items[2]; });
            std::erase_if(again.items, [&](const PlanItem& item) { return item == items[2]; });
            const AnswerDeadlines patient{test::kAnsweringShareDeadline};
            text += "\nagain:\n" + check(again, patient, test::kAnsweringShareDeadline);
            return falling.wasCutOff() ? text + "\nthe stopped share was cut off" : text;
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    const std::string trash = ".Trash-" + std::to_string(::geteuid());
    const std::string gone = dir / ("silent/" + trash + "/files/gone");
    const std::string announced = dir / ("stopped/disk/" + trash + "/files/announced");
    const std::string known = "succeeded at " + dataHome +
                              "/Trash/files/local with its bytes\nsucceeded at " +
                              dir / ("share/disk/" + trash + "/files/across") + " with its bytes\n";
    const std::string goneNotKnown = "notYetKnown exec.notYetKnown.trashDidNotAnswer|" + gone + "|" +
                                     dir / "silent" + " at " + gone + "\n";
    EXPECT_EQ(*seen, known + goneNotKnown + "notYetKnown exec.notYetKnown.trashDidNotAnswer|" + announced +
                         "|" + dir / "stopped" + " at " + announced + "\nin time\nagain:\n" + known +
                         "succeeded at " + announced + " with its bytes\nin time");
}

// A start that finds the journal still held by a run in another process (its thread held in the kernel,
// told to stop) cannot tell what becomes of the item that run was at, its first without a result: not
// known yet, keeping the place announced for it (when one was), where a run that is gone leaves it
// cancelled. The items after it stay cancelled, and moves seen in the Trash count as ever.
TEST(RunJournal, TheItemARunMayStillBeAtIsNotYetKnownUntilItIsSeenInTheTrash) {
    test::TempDir dir;
    const std::string dataHome = dir / "data";
    const auto itemAt = [&dir](const std::string& name) { return itemOnDisk(dir, name); };
    const PlanItem moved = itemAt("moved");
    const PlanItem inFlight = itemAt("inFlight");
    const PlanItem neverReached = itemAt("neverReached");
    SystemTrasher trasher(dataHome);
    ItemResult movedResult = succeeded(moved, kStart);
    movedResult.trashedPath = trasher.trash(*moved.target.path, *moved.target.identity).trashedPath;
    movedResult.originalIdentity = moved.target.identity;
    RunJournal journal = journalOf(planOf({moved, inFlight, neverReached}), {movedResult});
    const std::string place = dataHome + "/Trash/files/inFlight";
    const MoveIntent announced = intentOf(inFlight, dataHome + "/Trash", "inFlight");
    const LocalizedText mayStillGo{"exec.notYetKnown.runHeld", {}};

    using enum ItemStatus;
    struct Case {
        const char* name;
        /// Whether the run had announced the move of the item it was at.
        bool announcedIt;
        bool runMayBeHeld;
        std::vector<ItemStatus> statuses;
    };
    const std::vector<Case> cases{
        {"gone after announcing", true, false, {succeeded, cancelled, cancelled}},
        {"held after announcing", true, true, {succeeded, notYetKnown, cancelled}},
        {"gone before announcing", false, false, {succeeded, cancelled, cancelled}},
        {"held before announcing", false, true, {succeeded, notYetKnown, cancelled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.intents = c.announcedIt ? std::vector<MoveIntent>{announced} : std::vector<MoveIntent>{};
        const ExecutionReport report =
            run_journal::recoveredReport(journal, dataHome, nullptr, c.runMayBeHeld);
        EXPECT_EQ(statuses(report), c.statuses);
        const ItemResult& atIt = report.items[1];
        if (c.runMayBeHeld) {
            EXPECT_EQ(atIt.reason, mayStillGo);
        }
        EXPECT_EQ(atIt.trashedPath, c.runMayBeHeld && c.announcedIt ? std::optional(place) : std::nullopt);
        EXPECT_FALSE(atIt.bytesMovedToTrash);
        if (c.runMayBeHeld && c.announcedIt) {
            EXPECT_EQ(atIt.originalIdentity, inFlight.target.identity);
            EXPECT_EQ(atIt.finishedAt, announced.at);
        }
        EXPECT_EQ(report.items[0], movedResult);
    }
    // The held rename happens: the item is where it was announced, and counts as moved.
    journal.intents = {announced};
    ASSERT_TRUE(trasher.trash(*inFlight.target.path, *inFlight.target.identity).isMoved());
    const ExecutionReport seen = run_journal::recoveredReport(journal, dataHome, nullptr, true);
    EXPECT_EQ(statuses(seen), (std::vector<ItemStatus>{succeeded, succeeded, cancelled}));
    EXPECT_EQ(seen.items[1].trashedPath, place);
    EXPECT_EQ(seen.items[1].bytesMovedToTrash, announced.bytes);
}

// A Trash that cannot be read (a folder on its way the user may not search) tells nothing of a move: it
// is not known yet, and keeps its place. A Trash that was read and lacks the item makes the move one
// that failed. Run unprivileged, since root may search any folder.
TEST(RunJournal, AMoveWhoseTrashCannotBeReadIsNotYetKnownAndOneItLacksFailed) {
    test::TempDir dir;
    const std::string lockedTrash = dir / "locked/data/Trash";
    const std::string openData = dir / "open/data";
    test::makeDirs(lockedTrash + "/files");
    test::makeDirs(openData + "/Trash/files");
    const auto result = [&](const std::string& name, const std::string& trashedPath) {
        ItemResult moved = succeeded(planItem(name), kStart);
        moved.item.target = Target::forPath(dir / ("work/" + name), FileIdentity{1, 2, FileKind::file});
        moved.trashedPath = trashedPath;
        return moved;
    };
    const ItemResult unreadable = result("a", lockedTrash + "/files/a");
    const ItemResult lacking = result("b", openData + "/Trash/files/b");
    const RunJournal journal =
        journalOf(planOf({unreadable.item, lacking.item, planItem("c")}), {unreadable, lacking});
    test::changeMode(dir / "locked", 0700);
    const auto seen = test::runUnprivileged([&] {
        std::string text;
        for (const ItemResult& recovered : run_journal::recoveredReport(journal, openData).items) {
            text += std::string(storedText(recovered.status)) +
                    (recovered.reason ? " " + test::describe(*recovered.reason) : "") +
                    (recovered.trashedPath ? " at " + *recovered.trashedPath : "") +
                    (recovered.bytesMovedToTrash ? " with its bytes" : "") + "\n";
        }
        return text;
    });
    test::changeMode(dir / "locked", 0755);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, "notYetKnown exec.notYetKnown.trashUnreadable|" + unreadable.trashedPath.value() + "|" +
                         trash_reason::systemMessage(EACCES) + " at " + unreadable.trashedPath.value() +
                         "\nfailed exec.fail.notInTrash\ncancelled exec.cancelled\n");
}

class RunJournalFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    const std::string path = dir / "run-journal.jsonl";
    const CleanupPlan plan = planOf({planItem("a"), planItem("b"), planItem("c")});
};

TEST_F(RunJournalFileTest, BeginsPrivateAppendsAndIsRemoved) {
    EXPECT_EQ(RunJournalFile::load(path).status, StoreLoadStatus::missing);
    test::writeFile(path, "an earlier run's journal");
    auto journal = RunJournalFile::begin(path, plan, kStart);
    ASSERT_TRUE(journal);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(RunJournalFile::load(path).value, journalOf(plan, {}));

    const ItemResult a = succeeded(plan.items[0], kStart);
    const ItemResult b = succeeded(plan.items[1], kStart);
    EXPECT_TRUE(journal->append(a));
    EXPECT_TRUE(journal->append(b));
    const StoreLoad<RunJournal> loaded = RunJournalFile::load(path);
    EXPECT_EQ(loaded.status, StoreLoadStatus::loaded);
    EXPECT_EQ(loaded.value, journalOf(plan, {a, b}));

    EXPECT_TRUE(RunJournalFile::remove(path));
    EXPECT_FALSE(test::pathExists(path));
    EXPECT_TRUE(RunJournalFile::remove(path));

    test::writeFile(path, "{\n");
    EXPECT_EQ(RunJournalFile::load(path).status, StoreLoadStatus::unreadable);
}

TEST_F(RunJournalFileTest, AFailedAppendLeavesTheEarlierResultsAndTheNextOneReadable) {
    for (const auto& fault : test::writeFaults()) {
        SCOPED_TRACE(fault.name);
        test::ScriptedFileSystemCalls calls;
        auto journal = RunJournalFile::begin(path, plan, kStart, calls);
        ASSERT_TRUE(journal);
        const ItemResult a = succeeded(plan.items[0], kStart);
        const ItemResult c = succeeded(plan.items[2], kStart);
        ASSERT_TRUE(journal->append(a));

        int writes = 0;
        fault.inject(calls, writes);
        EXPECT_FALSE(journal->append(succeeded(plan.items[1], kStart)));
        EXPECT_EQ(RunJournalFile::load(path).value, journalOf(plan, {a}));

        calls = {};
        EXPECT_TRUE(journal->append(c));
        EXPECT_EQ(RunJournalFile::load(path).value, journalOf(plan, {a, c}));
    }
}

TEST_F(RunJournalFileTest, IntentsAreAppendedLikeResults) {
    test::ScriptedFileSystemCalls calls;
    auto journal = RunJournalFile::begin(path, plan, kStart, calls);
    ASSERT_TRUE(journal);
    const MoveIntent first = intentOf(plan.items[0], "/t", "a");
    ASSERT_TRUE(journal->appendIntent(first));
    calls.onWrite = [](int, const void*, std::size_t) { return test::failWith(ENOSPC); };
    EXPECT_FALSE(journal->appendIntent(intentOf(plan.items[1], "/t", "b")));
    calls = {};
    const ItemResult a = succeeded(plan.items[0], kStart);
    ASSERT_TRUE(journal->append(a));
    RunJournal expected = journalOf(plan, {a});
    expected.intents = {first};
    EXPECT_EQ(RunJournalFile::load(path).value, expected);
}

TEST_F(RunJournalFileTest, PutBacksAreAppendedToAJournalKeptAfterItsRun) {
    EXPECT_FALSE(RunJournalFile::reopen(path));
    const ItemResult a = succeeded(plan.items[0], kStart);
    {
        auto journal = RunJournalFile::begin(path, plan, kStart);
        ASSERT_TRUE(journal);
        ASSERT_TRUE(journal->append(a));
    }
    // The process that wrote it died in the middle of a line.
    const std::string torn = *run_journal::resultLine(succeeded(plan.items[1], kStart));
    test::writeFile(path, test::readFile(path) + torn.substr(0, torn.size() / 2));

    auto journal = RunJournalFile::reopen(path);
    ASSERT_TRUE(journal);
    EXPECT_TRUE(journal->appendRestored(plan.items[0].id, "/home/al/a"));
    EXPECT_FALSE(journal->appendRestored(plan.items[0].id, "/home/al/\xff"));
    EXPECT_TRUE(journal->appendRestored(plan.items[2].id, "/home/al/c"));
    RunJournal expected = journalOf(plan, {a});
    expected.restored = {{plan.items[0].id, "/home/al/a"}, {plan.items[2].id, "/home/al/c"}};
    EXPECT_EQ(RunJournalFile::load(path).value, expected);
}

// A running journal is locked while it is open, whoever looks (this process too, through another open
// of it), and kept aside under its plan's name it goes on taking the run's lines, still locked; a kept
// journal is found by that name.
TEST_F(RunJournalFileTest, ARunningJournalIsHeldWhileOpenAndWritesOnWhereItIsKept) {
    EXPECT_FALSE(RunJournalFile::isHeldByARun(path));
    auto journal = RunJournalFile::begin(path, plan, kStart);
    ASSERT_TRUE(journal);
    EXPECT_TRUE(RunJournalFile::isHeldByARun(path));
    EXPECT_TRUE(RunJournalFile::keptJournals(dir.path()).empty());

    const auto kept = RunJournalFile::keepAside(path, plan.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, dir / RunJournal::keptFileName(plan.id));
    EXPECT_FALSE(test::pathExists(path));
    EXPECT_TRUE(RunJournalFile::isHeldByARun(*kept));
    const ItemResult a = succeeded(plan.items[0], kStart);
    EXPECT_TRUE(journal->append(a));
    EXPECT_EQ(RunJournalFile::load(*kept).value, journalOf(plan, {a}));
    EXPECT_EQ(RunJournalFile::keptJournals(dir.path()), std::vector<std::string>{*kept});

    journal.reset();
    EXPECT_FALSE(RunJournalFile::isHeldByARun(*kept));
    // A kept name is never taken over.
    test::writeFile(path, "another run's journal");
    EXPECT_FALSE(RunJournalFile::keepAside(path, plan.id));
    EXPECT_EQ(test::readFile(path), "another run's journal");
    EXPECT_EQ(RunJournalFile::load(*kept).value, journalOf(plan, {a}));

    // Only names of that exact form are kept journals.
    for (const std::string& name :
         {std::string("run-journal-x.jsonl"), "run-journal-" + plan.id.text() + ".jsonl.unreadable-1",
          "run-journal-" + plan.id.text() + ".json"}) {
        EXPECT_FALSE(RunJournal::isKeptFileName(name)) << name;
    }
    EXPECT_TRUE(RunJournal::isKeptFileName(RunJournal::keptFileName(plan.id)));
}

/// Locks the way NFS does: an exclusive lock only through a descriptor open for writing, a shared one
/// only through one open for reading (EBADF otherwise).
void lockLikeNFS(test::ScriptedFileSystemCalls& calls) {
    calls.onSetOpenFileLock = [](int fd, struct ::flock* lock) {
        const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        if ((lock->l_type == F_WRLCK && access == O_RDONLY) || (lock->l_type == F_RDLCK && access == O_WRONLY)) {
            return test::failWith(EBADF);
        }
        return FileSystemCalls::system().setOpenFileLock(fd, lock);
    };
}

// A run's journal is held to every look, through the descriptors NFS takes locks through: this process,
// which may write the journal, looks through one open for writing; an unprivileged one, which may only
// read it, through one open for reading. So is a journal that an earlier version's run locked whole with
// flock. Once the run lets it go, it is free to both.
TEST_F(RunJournalFileTest, ARunsJournalIsHeldToEveryLookWhereLocksFollowNFSRules) {
    test::ScriptedFileSystemCalls nfs;
    lockLikeNFS(nfs);
    const auto seen = [&] {
        const auto unprivileged =
            test::runUnprivileged([&] { return RunJournalFile::isHeldByARun(path, nfs) ? "held" : "free"; });
        return std::string(RunJournalFile::isHeldByARun(path, nfs) ? "held" : "free") + ", unprivileged " +
               unprivileged.value_or("failed");
    };
    {
        auto journal = RunJournalFile::begin(path, plan, kStart, nfs);
        ASSERT_TRUE(journal);
        test::changeMode(path, 0644);
        EXPECT_EQ(seen(), "held, unprivileged held");
    }
    EXPECT_EQ(seen(), "free, unprivileged free");
    {
        const FileDescriptor earlier(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        ASSERT_EQ(::flock(earlier.get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(seen(), "held, unprivileged held");
    }
    EXPECT_EQ(seen(), "free, unprivileged free");
}

// A journal that this process may not read is held, never free to be settled or set aside: on SMB a
// lock over its lines refuses their reading (EACCES) while its run may still write to it, as the
// permissions refuse it here to an unprivileged process.
TEST_F(RunJournalFileTest, AJournalThatCannotBeReadIsHeld) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to keep a journal from another user";
    }
    ASSERT_TRUE(RunJournalFile::begin(path, plan, kStart));
    const auto seen = [&] {
        return test::runUnprivileged([&] {
                   const bool read = RunJournalFile::load(path).status == StoreLoadStatus::loaded;
                   return std::string(read ? "read" : "unreadable") + ", " +
                          (RunJournalFile::isHeldByARun(path) ? "held" : "free");
               })
            .value_or("the child failed");
    };
    EXPECT_EQ(seen(), "unreadable, held");
    test::changeMode(path, 0644);
    EXPECT_EQ(seen(), "read, free");
}

/// The ranges ("START END") of the locks on the file `seen` describes, as /proc/locks gives them.
std::vector<std::string> lockedRanges(const struct stat& seen) {
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(seen.st_dev), ::minor(seen.st_dev),
                  static_cast<unsigned long long>(seen.st_ino));
    std::vector<std::string> ranges;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: OFDLCK ADVISORY WRITE PID MAJOR:MINOR:INODE START END"; a waiter's line has "->" too.
        std::istringstream fields(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        if (words.size() == 8 && words[5] == file) {
            ranges.push_back(words[6] + " " + words[7]);
        }
    }
    return ranges;
}

// Where locks are mandatory (SMB), a lock over the journal's lines would refuse their reading to every
// other descriptor: to the sheet after a Stop, and to the next start, which would take the journal for
// one gone bad. The run's lock covers only one byte far past them.
TEST_F(RunJournalFileTest, TheRunsLockCoversNoneOfItsLines) {
    auto journal = RunJournalFile::begin(path, plan, kStart);
    ASSERT_TRUE(journal);
    ASSERT_TRUE(journal->append(succeeded(plan.items[0], kStart)));
    struct stat seen {};
    ASSERT_EQ(::stat(path.c_str(), &seen), 0);
    const std::vector<std::string> ranges = lockedRanges(seen);
    ASSERT_EQ(ranges.size(), 1u) << "the run's lock is not in /proc/locks";
    std::istringstream range(ranges.front());
    std::string start;
    std::string end;
    range >> start >> end;
    EXPECT_NE(end, "EOF") << ranges.front();
    EXPECT_GT(std::stoll(start), seen.st_size) << ranges.front();
}

TEST_F(RunJournalFileTest, AHeaderThatCannotBeWrittenLeavesNoJournal) {
    test::writeFile(path, *run_journal::text(journalOf(planOf({planItem("old")}), {})));
    test::ScriptedFileSystemCalls calls;
    calls.onWrite = [](int, const void*, std::size_t) { return test::failWith(ENOSPC); };
    EXPECT_FALSE(RunJournalFile::begin(path, plan, kStart, calls));
    // An earlier run's journal would otherwise pass for this one's.
    EXPECT_FALSE(test::pathExists(path));
}

TEST(RunJournal, SixtyMovesIntoTheTrashOfAShareThatAnswersSlowlySettleAtAStart) {
    // Sixty items of an interrupted run moved into the Trash of a share that answers each request after
    // 20 ms: the start asks the 63 names on their ways in one question, longer together than the share's
    // deadline, and each item is found where its journal says, as on bindfs.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    test::TempDir dir;
    const std::string dataHome = dir / "data";
    const auto seen = test::runWithSlowShareKinds(
        dir.path(), std::chrono::milliseconds(0), std::chrono::seconds(60), [&](test::SlowShareKinds& shares) {
            std::string out;
            for (const std::string kind : {"control", "slow"}) {
                SystemTrasher trasher(dataHome, FileSystemCalls::system(), test::kAnsweringShareDeadline);
                std::vector<PlanItem> items;
                std::vector<MoveIntent> intents;
                for (int n = 0; n < 60; ++n) {
                    const std::string path = dir / (kind + "/item-" + std::to_string(n));
                    test::writeFile(path, "x");
                    PlanItem item = planItem(FS::lastPathComponent(path));
                    item.findingID = "test.cache:" + path;
                    item.target = Target::forPath(path, test::identityOf(path));
                    MoveIntent intent;
                    const TrashResult moved = trasher.trash(
                        path, *item.target.identity, {}, [&](const std::string& folder, const std::string& name) {
                            intent = intentOf(item, folder, name);
                            return true;
                        });
                    if (!moved.isMoved()) {
                        return "item " + std::to_string(n) + " not moved";
                    }
                    intents.push_back(intent);
                    items.push_back(std::move(item));
                }
                shares.slow.setDelay(std::chrono::milliseconds(20));
                RunJournal journal = journalOf(planOf(items), {});
                journal.intents = intents;
                // As a start checks it: its calls watched, the share given the ordinary deadline of one
                // that answers, 1 s here, far less than its 63 lookups take together.
                const auto answers = FileSystemAnswers::forThisProcess(AnswerDeadlines(
                    test::kAnsweringShareDeadline, {{"fuse.tovra-slow", std::chrono::milliseconds(1000)}}));
                const WatchScope watch(*answers);
                const ExecutionReport report = run_journal::recoveredReport(journal, dataHome, answers.get());
                out += kind + ": " + std::to_string(report.count(ItemStatus::succeeded)) + " moved, " +
                       std::to_string(report.count(ItemStatus::notYetKnown)) + " not yet known\n";
                shares.slow.setDelay(std::chrono::milliseconds(0));
            }
            return out;
        },
        test::KernelKeeps::answers);
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen, "control: 60 moved, 0 not yet known\nslow: 60 moved, 0 not yet known\n");
}

TEST(RunJournal, AMoveWhoseRenameTheShareHoldsIsNotYetKnownUntilTheTrashTellsAtAStart) {
    // A run's rename that the share reads and does not answer in time: the item is not yet known at its
    // place in the Trash, whose claim and info file stay; once the share answers the rename (here: with
    // a failure), a start finds the item not there and tells that it stayed where it was. A settled
    // result of a run that ended is looked for too.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    test::TempDir dir;
    const std::string dataHome = dir / "data";
    const std::string path = dir / "lookups-only/item";
    const auto seen = test::runWithSlowShareKinds(
        dir.path(), std::chrono::milliseconds(0), std::chrono::seconds(60), [&](test::SlowShareKinds& shares) {
            shares.lookupsOnly.stall({});
            test::writeFile(path, "x");
            PlanItem item = planItem("item");
            item.findingID = "test.cache:" + path;
            item.target = Target::forPath(path, test::identityOf(path));
            const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
            SystemTrasher trasher(dataHome, answers);
            std::optional<TrashResult> moved;
            {
                const WatchScope watch(*answers);
                // Everything is held from the announcement on: the rename is the next request.
                moved = trasher.trash(path, *item.target.identity, {},
                                      [&](const std::string&, const std::string&) {
                                          shares.lookupsOnly.fallSilent();
                                          return true;
                                      });
            }
            std::string out = moved->pendingPath ? "pending at " + *moved->pendingPath + "\n" : "not pending\n";
            shares.lookupsOnly.stall({});
            shares.lookupsOnly.letGo();
            out += test::pathExists(path) ? "still in place\n" : "gone\n";
            ItemResult held = succeeded(item, kStart);
            held.status = ItemStatus::notYetKnown;
            held.trashedPath = moved->pendingPath;
            held.reason = LocalizedText{"exec.notYetKnown.moveDidNotAnswer",
                                        {moved->pendingPath.value_or(""), dir / "lookups-only"}};
            held.originalIdentity = item.target.identity;
            const auto later = FileSystemAnswers::forThisProcess(test::shareDeadlines());
            const WatchScope watch(*later);
            const ExecutionReport report =
                run_journal::recoveredReport(journalOf(planOf({item}), {held}), dataHome, later.get());
            const ItemResult& result = report.items.front();
            return out + std::string(storedText(result.status)) +
                   (result.reason ? " " + test::describe(*result.reason) : "") +
                   (result.trashedPath ? " at " + *result.trashedPath : "");
        },
        test::KernelKeeps::answers);
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    const std::string place = dir / ("lookups-only/.Trash-" + std::to_string(::geteuid()) + "/files/item");
    EXPECT_EQ(*seen, "pending at " + place + "\nstill in place\nfailed exec.fail.moveDidNotAnswer|" +
                         dir / "lookups-only");
}

}  // namespace
}  // namespace tovra

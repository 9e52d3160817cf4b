// Moves to the Trash and put backs on a file system that refuses the no-replace rename (bindfs, a
// FUSE file system, as ntfs-3g, exfat-fuse, sshfs and NFS refuse it), each beside the same case on
// the kernel's own tmpfs, which takes it: the outcomes, the Trash and the records must be the same.

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/execution/RestoreClaims.hpp"
#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "support/ExecutorFixture.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/ScriptedFileSystemCalls.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::identityOf;
using test::makeLink;
using test::pathExists;
using test::readFile;
using test::writeFile;

/// The file systems each case runs on.
enum class Disk {
    /// A tmpfs: the kernel's own, which takes the no-replace rename (the control).
    local,
    /// bindfs over a folder of the local disk: FUSE without the no-replace rename.
    bindfs,
};

constexpr Disk kDisks[] = {Disk::local, Disk::bindfs};

const char* nameOfDisk(Disk disk) {
    return disk == Disk::local ? "on the local disk" : "on bindfs";
}

/// The entries of a folder, sorted, as one line ("-" when it does not exist).
std::string entriesOf(const std::string& folder) {
    if (!FS::isDirectory(folder)) {
        return "-";
    }
    std::string line;
    for (const std::string& name : FS::contentsOfDirectory(folder)) {
        line += (line.empty() ? "" : " ") + name;
    }
    return "[" + line + "]";
}

/// What lies at `path` (`test::entryAt`).
std::string entryAtPath(const std::string& path) {
    const FileDescriptor folder(::open(FS::parentPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.isOpen() ? test::entryAt(folder.get(), FS::lastPathComponent(path).c_str()) : "no folder";
}

/// What the link at `path` holds ("?" when it is none).
std::string linkText(const std::string& path) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(path, error);
    return error ? "?" : target.string();
}

/// The scan folder `work` of the executor's fixture is a disk of its own: a tmpfs, or bindfs showing
/// the local folder `backing`. Items there go to the Trash at its top, ".Trash-$uid", or, with the data
/// home there too, to the home Trash.
class TrashOnEveryFileSystem : public test::ExecutorTest {
protected:
    void SetUp() override {
        if (const auto why = test::whyBindfsCannotMount()) {
            GTEST_SKIP() << *why;
        }
    }

    /// Runs `body` in a child with `disk`, empty, mounted on `work`; what it returned.
    std::string onDisk(Disk disk, const std::function<std::string()>& body) {
        std::filesystem::remove_all(backing);
        test::makeDirs(backing);
        const auto output = disk == Disk::bindfs ? test::runWithBindfsAt(backing, work, body)
                                                 : test::runWithOwnDeviceAt(work, body);
        EXPECT_TRUE(output) << "the child with the disk mounted failed " << nameOfDisk(disk);
        return output.value_or("<the child failed>");
    }

    /// `path` relative to the scan folder.
    [[nodiscard]] std::string onWork(const std::string& path) const {
        return path.starts_with(work + "/") ? path.substr(work.size() + 1) : path;
    }

    /// A move's outcome, its paths relative to the scan folder.
    [[nodiscard]] std::string movedTo(const TrashResult& result) const {
        return result.isMoved() ? onWork(result.trashedPath.value_or("?")) : test::describe(*result.failure);
    }

    const std::string backing = dir / "backing";
    const std::string uid = std::to_string(::geteuid());
    const std::string deviceTrash = ".Trash-" + uid;
};

// Three dependency folders of one name, a folder of its own, a file and a link, moved by one trasher
// as a run moves them and put back one by one: on bindfs exactly as on the local disk, to the disk's
// own Trash and to a home Trash on that disk.
TEST_F(TrashOnEveryFileSystem, ItemsGoToTheDisksTrashAndComeBack) {
    const std::vector<std::string> items{"p1/node_modules", "p2/node_modules", "p3/node_modules",
                                         "p4/build",        "notes.txt",       "link"};
    for (const bool homeOnTheDisk : {false, true}) {
        const std::string itemsDataHome = homeOnTheDisk ? work + "/home/.local/share" : dataHome;
        const std::string trash = homeOnTheDisk ? "home/.local/share/Trash" : deviceTrash;
        for (const Disk disk : kDisks) {
            SCOPED_TRACE(std::string(nameOfDisk(disk)) +
                         (homeOnTheDisk ? ", home Trash" : ", the disk's Trash"));
            const std::string seen = onDisk(disk, [&] {
                for (const char* project : {"p1", "p2", "p3"}) {
                    writeFile(work + "/" + project + "/node_modules/index.js", project);
                }
                writeFile(work + "/p4/build/out.o", "out");
                writeFile(work + "/notes.txt", "notes");
                makeLink("notes.txt", work + "/link");
                SystemTrasher trasher(itemsDataHome);
                std::vector<TrashedItemRecord> records;
                std::string text;
                for (const std::string& item : items) {
                    const std::string path = work + "/" + item;
                    const FileIdentity identity = identityOf(path);
                    const TrashResult result = trasher.trash(path, identity);
                    text +=
                        item + " -> " + movedTo(result) + (pathExists(path) ? " (still there)" : "") + "\n";
                    if (result.trashedPath) {
                        records.push_back({*result.trashedPath, path, identity});
                        const std::string info = FS::parentPath(FS::parentPath(*result.trashedPath)) +
                                                 "/info/" + FS::lastPathComponent(*result.trashedPath) +
                                                 ".trashinfo";
                        const std::string infoText = readFile(info);
                        text += "  " + infoText.substr(0, infoText.find("\nDeletionDate=")) + "\n";
                    }
                }
                text += "in the Trash: " + entriesOf(work + "/" + trash + "/files") + " " +
                        readFile(work + "/" + trash + "/files/node_modules.2/index.js") + " " +
                        linkText(work + "/" + trash + "/files/link") + "\n";
                for (const TrashedItemRecord& record : records) {
                    const RestoreOutcome back =
                        TrashRestorer::restore(record, record.originalPath, itemsDataHome);
                    text += onWork(record.originalPath) + " back: " +
                            (back == RestoreOutcome::restored(record.originalPath) ? "yes" : "no") +
                            (FS::identity(record.originalPath) == record.identity ? "" : " (another item)") +
                            "\n";
                }
                text += "in place: " + readFile(work + "/p1/node_modules/index.js") +
                        readFile(work + "/p2/node_modules/index.js") +
                        readFile(work + "/p3/node_modules/index.js") + readFile(work + "/p4/build/out.o") +
                        " " + readFile(work + "/notes.txt") + " " + linkText(work + "/link") + "\n";
                return text + "left in the Trash: " + entriesOf(work + "/" + trash + "/files") + " " +
                       entriesOf(work + "/" + trash + "/info");
            });
            const std::string pathPrefix = homeOnTheDisk ? "Path=" + work + "/" : "Path=";
            std::string expected;
            const std::vector<std::string> names{"node_modules", "node_modules.2", "node_modules.3",
                                                 "build",        "notes.txt",      "link"};
            for (std::size_t n = 0; n < items.size(); ++n) {
                expected += items[n] + " -> " + trash + "/files/" + names[n] + "\n  [Trash Info]\n" +
                            pathPrefix + items[n] + "\n";
            }
            expected +=
                "in the Trash: [build link node_modules node_modules.2 node_modules.3 notes.txt] p2 "
                "notes.txt\n";
            for (const std::string& item : items) {
                expected += item + " back: yes\n";
            }
            expected += "in place: p1p2p3out notes notes.txt\nleft in the Trash: [] []";
            EXPECT_EQ(seen, expected);
        }
    }
}

// The run through the executor, with the run's journal written as the application writes it: the
// report, the journal's intents and results, what the next start would recover from the journal
// alone, and the put backs from those records, on bindfs as on the local disk.
TEST_F(TrashOnEveryFileSystem, TheRunsJournalAndReportRecordTheItemsAsOnALocalDisk) {
    const std::string journalPath = dir / "run-journal.jsonl";
    for (const Disk disk : kDisks) {
        SCOPED_TRACE(nameOfDisk(disk));
        const std::string seen = onDisk(disk, [&] {
            std::vector<PlanItem> planItems;
            for (const char* item : {"p1/node_modules", "p2/node_modules", "p3/cache.bin", "p4/out"}) {
                writeFile(work + "/" + item + (std::string(item).ends_with(".bin") ? "" : "/entry"), item);
                planItems.push_back(pathItem(test::rule_id::cache, work + "/" + item));
            }
            const CleanupPlan plan = planOf(planItems);
            auto journal = RunJournalFile::begin(journalPath, plan, clock.now());
            if (!journal) {
                return std::string("no journal");
            }
            const Executor::Recording recording{
                [&journal](const ItemResult& result) { (void)journal->append(result); },
                [&journal](const MoveIntent& intent) { return journal->appendIntent(intent); },
            };
            const ExecutionReport report = executor().execute(plan, {}, {}, recording, {});
            journal.reset();
            std::string text;
            for (const ItemResult& result : report.items) {
                text += outcome(result) + " " + onWork(result.trashedPath.value_or("-")) +
                        (result.originalIdentity == result.item.target.identity ? "" : " (identity?)") + "\n";
            }
            const StoreLoad<RunJournal> stored = RunJournalFile::load(journalPath);
            if (!stored.value) {
                return text + "the journal does not read";
            }
            text += "journal results as reported: " +
                    std::to_string(stored.value->report().items == report.items);
            for (const MoveIntent& intent : stored.value->intents) {
                text += " " + onWork(intent.trashedPath());
            }
            // What a start after a crash right after the last move would find, from the intents alone.
            RunJournal interrupted = *stored.value;
            interrupted.results.clear();
            text += "\nrecovered:";
            for (const ItemResult& result : run_journal::recoveredReport(interrupted, dataHome).items) {
                text += " " + std::string(storedText(result.status)) + " " +
                        onWork(result.trashedPath.value_or("-"));
            }
            text += "\nput back:";
            for (const ItemResult& result : report.items) {
                const std::string& path = *result.item.target.path;
                const RestoreOutcome back = TrashRestorer::restore(
                    {result.trashedPath.value_or(path), path, result.originalIdentity}, path, dataHome);
                text += back == RestoreOutcome::restored(path) ? " yes" : " no";
            }
            return text + "\n" + readFile(work + "/p2/node_modules/entry") + " " +
                   readFile(work + "/p3/cache.bin") + " " + entriesOf(work + "/" + deviceTrash + "/files") +
                   " " + entriesOf(work + "/" + deviceTrash + "/info");
        });
        const std::string files = deviceTrash + "/files/";
        EXPECT_EQ(seen, "succeeded " + files + "node_modules\nsucceeded " + files +
                            "node_modules.2\nsucceeded " + files + "cache.bin\nsucceeded " + files + "out\n" +
                            "journal results as reported: 1 " + files + "node_modules " + files +
                            "node_modules.2 " + files + "cache.bin " + files + "out\n" +
                            "recovered: succeeded " + files + "node_modules succeeded " + files +
                            "node_modules.2 succeeded " + files + "cache.bin succeeded " + files + "out\n" +
                            "put back: yes yes yes yes\n" + "p2/node_modules p3/cache.bin [] []");
    }
}

// A move that fails once its Trash was made leaves no empty Trash folder it made on the disk: neither
// ".Trash-$uid" nor "$uid" in a shared ".Trash". What was there before stays.
TEST_F(TrashOnEveryFileSystem, AFailedMoveLeavesNoEmptyTrashFolderItMade) {
    struct Failure {
        const char* name;
        /// Moves the item at `path` so that it fails after the Trash was made.
        std::function<TrashResult(const std::string& dataHome, const std::string& path)> move;
        std::function<std::string(const std::string& path)> reason;
    };
    const std::vector<Failure> failures{
        {"the move could not be recorded",
         [](const std::string& data, const std::string& path) {
             return SystemTrasher(data).trash(path, identityOf(path), {},
                                              [](const std::string&, const std::string&) { return false; });
         },
         [](const std::string& path) { return "trash.error.notRecorded|" + path; }},
        {"the rename failed",
         [](const std::string& data, const std::string& path) {
             // A file system that refuses the no-replace rename, then fails the plain one.
             test::ScriptedFileSystemCalls calls;
             calls.onRename = [](int, const char*, int, const char*, unsigned int flags) {
                 return test::failWith((flags & RENAME_NOREPLACE) != 0 ? EINVAL : EIO);
             };
             return SystemTrasher(data, calls).trash(path, identityOf(path));
         },
         [](const std::string& path) {
             return "trash.error.moveFailed|" + path + "|" + trash_reason::systemMessage(EIO);
         }},
    };
    for (const Disk disk : kDisks) {
        for (const Failure& failure : failures) {
            SCOPED_TRACE(std::string(nameOfDisk(disk)) + ", " + failure.name);
            const std::string seen = onDisk(disk, [&] {
                const std::string item = work + "/p/node_modules";
                writeFile(item + "/index.js", "x");
                std::string text =
                    test::describe(*failure.move(dataHome, item).failure) + " " + entriesOf(work) + "\n";
                // The same in a shared sticky ".Trash", which stays.
                test::makeDirs(work + "/.Trash");
                test::changeMode(work + "/.Trash", 01777);
                text += test::describe(*failure.move(dataHome, item).failure) + " " + entriesOf(work) + " " +
                        entriesOf(work + "/.Trash") + "\n";
                // A Trash that held something before keeps it, and its folders.
                writeFile(work + "/.Trash/" + uid + "/files/old", "old");
                writeFile(work + "/.Trash/" + uid + "/info/old.trashinfo", "[Trash Info]\nPath=old\n");
                text += test::describe(*failure.move(dataHome, item).failure) + " " +
                        entriesOf(work + "/.Trash/" + uid) + " " +
                        entriesOf(work + "/.Trash/" + uid + "/files") + " " +
                        entriesOf(work + "/.Trash/" + uid + "/info");
                return text + " " + readFile(item + "/index.js");
            });
            const std::string reason = failure.reason(work + "/p/node_modules");
            EXPECT_EQ(seen, reason + " [p]\n" + reason + " [.Trash p] []\n" + reason +
                                " [files info] [old] [old.trashinfo] x");
        }
    }
}

// Something takes the item's place in the Trash, or its original place, right at the move: the move
// takes the next name and the put back refuses; nothing that was there is replaced, whatever its kind,
// an empty folder included.
TEST_F(TrashOnEveryFileSystem, ANameTakenAtTheMoveIsNeverReplaced) {
    struct Taker {
        const char* name;
        /// The item, relative to the scan folder; made with its content.
        std::string item;
        /// Makes an entry at `path`.
        std::function<void(const std::string& path)> take;
        std::string describes;
    };
    const std::vector<Taker> takers{
        {"a folder item, an empty folder taking its place", "p/node_modules",
         [](const std::string& path) { test::makeDirs(path); }, "[]"},
        {"a file item, a file taking its place", "p/notes.txt",
         [](const std::string& path) { writeFile(path, "theirs"); }, "theirs"},
        {"a link item, an empty file taking its place", "p/link",
         [](const std::string& path) { writeFile(path, ""); }, "empty"},
    };
    const auto describeEntry = [](const std::string& path) {
        if (FS::isSymlink(path)) {
            return std::string("link");
        }
        return FS::isDirectory(path) ? entriesOf(path) : readFile(path).empty() ? "empty" : readFile(path);
    };
    for (const Disk disk : kDisks) {
        for (const Taker& taker : takers) {
            SCOPED_TRACE(std::string(nameOfDisk(disk)) + ", " + taker.name);
            const std::string seen = onDisk(disk, [&] {
                const std::string item = work + "/" + taker.item;
                const std::string name = FS::lastPathComponent(item);
                if (name == "link") {
                    test::makeDirs(work + "/p");
                    makeLink("notes.txt", item);
                } else if (name == "notes.txt") {
                    writeFile(item, "mine");
                } else {
                    writeFile(item + "/index.js", "mine");
                }
                const FileIdentity identity = identityOf(item);
                const std::string files = work + "/" + deviceTrash + "/files/";
                // Into the Trash: the name is taken in "files" right at the rename.
                test::ScriptedFileSystemCalls calls;
                bool taken = false;
                calls.onRename = [&](int from, const char* entry, int to, const char* target,
                                     unsigned int flags) {
                    if (!taken) {
                        taken = true;
                        taker.take(files + target);
                    }
                    return FileSystemCalls::system().renameat2(from, entry, to, target, flags);
                };
                const TrashResult moved = SystemTrasher(dataHome, calls).trash(item, identity);
                std::string text = movedTo(moved) + " " + describeEntry(files + name) + "\n";
                if (!moved.trashedPath) {
                    return text;
                }
                // Back: the original name is taken right at the rename.
                taken = false;
                calls.onRename = [&](int from, const char* entry, int to, const char* target,
                                     unsigned int flags) {
                    if (!taken) {
                        taken = true;
                        taker.take(item);
                    }
                    return FileSystemCalls::system().renameat2(from, entry, to, target, flags);
                };
                const RestoreOutcome back =
                    TrashRestorer::restore({*moved.trashedPath, item, identity}, item, dataHome, calls);
                return text +
                       (back == RestoreOutcome::of(RestoreOutcome::Kind::destinationOccupied)
                            ? "occupied"
                            : "not refused") +
                       " " + describeEntry(item) + " " +
                       (FS::identity(*moved.trashedPath) == identity ? "still in the Trash" : "lost") + " " +
                       entriesOf(work + "/p");
            });
            const std::string name = FS::lastPathComponent(taker.item);
            EXPECT_EQ(seen, deviceTrash + "/files/" + name + ".2 " + taker.describes + "\noccupied " +
                                taker.describes + " still in the Trash [" + name + "]");
        }
    }
}

// A put back killed right before its item moves over the claim of its place leaves that claim (an
// empty folder or file) where the item goes; its record, kept until the put back ends, lets the next
// start take it away, so that the put back then works. Only the very claim is taken: an empty entry the
// user made at that place since (in the same inode, even) stays, and the put back asks for another
// place. On the local disk, which takes the no-replace rename, no claim is ever made.
TEST_F(TrashOnEveryFileSystem, AClaimLeftByAKilledPutBackIsTakenAwayAtTheNextStart) {
    const std::string dataFolder = dir / "data-folder";
    test::makeDirs(dataFolder);
    for (const Disk disk : kDisks) {
        SCOPED_TRACE(nameOfDisk(disk));
        std::filesystem::remove_all(dataFolder);
        test::makeDirs(dataFolder);
        const std::string seen = onDisk(disk, [&] {
            writeFile(work + "/p/node_modules/index.js", "mine");
            writeFile(work + "/p/notes.txt", "notes");
            std::string text;
            for (const std::string& item : {work + "/p/node_modules", work + "/p/notes.txt"}) {
                const std::string name = FS::lastPathComponent(item);
                const FileIdentity identity = identityOf(item);
                const TrashResult moved = SystemTrasher(dataHome).trash(item, identity);
                if (!moved.trashedPath) {
                    return text + name + " did not move";
                }
                const TrashedItemRecord record{*moved.trashedPath, item, identity};
                // Killed right before the rename that would move the item back: the plain one over its
                // claim, or on the local disk the no-replace one.
                (void)test::runInChild([&] {
                    test::ScriptedFileSystemCalls calls;
                    calls.onRename = [&](int from, const char* entry, int to, const char* target,
                                         unsigned int flags) {
                        if ((flags & RENAME_NOREPLACE) == 0 || disk == Disk::local) {
                            ::raise(SIGKILL);
                        }
                        return FileSystemCalls::system().renameat2(from, entry, to, target, flags);
                    };
                    RestoreClaimRecord claims(dataFolder);
                    (void)TrashRestorer::restore(record, item, dataHome, calls, nullptr,
                                                 [&claims](const std::string& path, const NameClaim& claim) {
                                                     claims.record(path, claim);
                                                 });
                    return std::string("not killed");
                });
                const std::vector<LeftRestoreClaim> left = restore_claims::left(dataFolder);
                text += name + ": left " + entryAtPath(item) + ", " + std::to_string(left.size()) + " record";
                if (name == "notes.txt" && pathExists(item)) {
                    // The user puts an empty file of their own in its place.
                    std::filesystem::remove(item);
                    writeFile(item, "");
                }
                const auto answers = FileSystemAnswers::forThisProcess();
                for (const LeftRestoreClaim& claim : left) {
                    answers->askOnTheWays({claim.claim ? claim.claim->path : item});
                    text += restore_claims::settle(claim, *answers) ? ", settled" : ", kept";
                }
                const RestoreOutcome back = TrashRestorer::restore(record, item, dataHome);
                text += std::string(", then ") +
                        (back == RestoreOutcome::restored(item) ? "put back"
                         : back == RestoreOutcome::of(RestoreOutcome::Kind::destinationOccupied)
                             ? "occupied by " + entryAtPath(item)
                             : "not put back") +
                        "; records " + std::to_string(restore_claims::left(dataFolder).size()) + "\n";
            }
            return text + readFile(work + "/p/node_modules/index.js");
        });
        if (disk == Disk::local) {
            EXPECT_EQ(seen,
                      "node_modules: left nothing, 0 record, then put back; records 0\n"
                      "notes.txt: left nothing, 0 record, then put back; records 0\nmine");
        } else {
            EXPECT_EQ(
                seen,
                "node_modules: left empty folder, 1 record, settled, then put back; records 0\n"
                "notes.txt: left empty file, 1 record, settled, then occupied by empty file; records 0\n"
                "mine");
        }
    }
}

}  // namespace
}  // namespace tovra

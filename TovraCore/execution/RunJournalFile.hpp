#pragma once

// The run journal's file: begun when a run starts (a run that cannot begin one does not start), an
// intent appended and synced before each move to the Trash, one result before the next item is looked
// at, removed once the run's report is safely in the history. While the history cannot be saved it
// stays, and each item put back meanwhile is appended to it. What is left of it at the next start-up
// is the record of a run whose process died, or whose history could not be saved.
//
// The running journal holds a lock on its file for as long as it is open. A process whose thread is
// held in the kernel (a rename on a share that stopped answering) keeps its files, and so the lock,
// until that thread returns, also after it was told to end: a start that finds the lock taken knows
// that the run may still move its item, and does not settle the journal yet. The lock is an open file
// description's lock (fcntl F_OFD_SETLK) on one byte far past the journal's lines, taken through the
// run's descriptor, which is open for writing (on NFS an exclusive lock needs one): on SMB, where locks
// are mandatory, the lines stay readable to every other descriptor.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "TovraCore/execution/RunJournal.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"

namespace tovra {

class RunJournalFile {
public:
    /// Starts the journal at `path` for a run of `plan` begun at `startedAt`: its header replaces any
    /// earlier file atomically (mode 0600, synced). Absent when it could not be written; then no
    /// journal is left at `path`. `calls` must outlive the journal.
    [[nodiscard]] static std::optional<RunJournalFile> begin(
        const std::string& path, const CleanupPlan& plan, Date startedAt,
        const FileSystemCalls& calls = FileSystemCalls::system());

    /// Appends `result` and syncs it to the disk. False when it could not be written whole (or a text
    /// in it is not valid UTF-8): the file is then cut back to where it ended, so later results still
    /// read.
    bool append(const ItemResult& result);

    /// Appends `intent` and syncs it, the same way; a move must not follow when this is false.
    [[nodiscard]] bool appendIntent(const MoveIntent& intent);

    /// The journal at `path` opened again to append to it, once its run has ended; a last line cut
    /// short (by a process that died while writing it) is ended first, so that the next line reads.
    /// Absent when there is no journal there, or it cannot be opened or ended.
    [[nodiscard]] static std::optional<RunJournalFile> reopen(
        const std::string& path, const FileSystemCalls& calls = FileSystemCalls::system());

    /// Appends that the item of the plan item `itemID` was put back at `path`, and syncs it, the same
    /// way as a result.
    bool appendRestored(const Uuid& itemID, const std::string& path);

    /// The journal at `path`, and whether it was missing or unreadable. A journal that this process may
    /// not read (EACCES) is unreadable here; `isHeldByARun` tells it held.
    [[nodiscard]] static StoreLoad<RunJournal> load(const std::string& path);

    /// Removes the journal at `path`; true when none is left.
    static bool remove(const std::string& path);

    /// Whether the journal at `path` is still open in a run, in this process or another: its lock is
    /// taken (the lock of this version's runs, or an earlier version's flock of the whole file), or this
    /// process may not read it (EACCES: on SMB another kind of lock over its lines refuses their
    /// reading, and a journal that cannot be read is never taken for one that can be settled). False
    /// when it is free, missing, or cannot be locked at all (a file system without locks). Looked at
    /// through a descriptor open for writing, else, where this process may only read the journal, with a
    /// shared lock through one open for reading.
    [[nodiscard]] static bool isHeldByARun(const std::string& path,
                                           const FileSystemCalls& calls = FileSystemCalls::system());

    /// Renames the journal at `path` to its kept name (`RunJournal::keptFileName` of `planID`) in the
    /// same folder, never replacing anything there; a run that still holds it writes on into it. The new
    /// path, or absent when it could not be renamed.
    [[nodiscard]] static std::optional<std::string> keepAside(
        const std::string& path, const Uuid& planID,
        const FileSystemCalls& calls = FileSystemCalls::system());

    /// The kept journals in the folder `dataFolder`, by path, sorted.
    [[nodiscard]] static std::vector<std::string> keptJournals(const std::string& dataFolder);

private:
    bool appendLine(const std::optional<std::string>& line);

    RunJournalFile(FileDescriptor file, off_t end, const FileSystemCalls& calls)
        : file_(std::move(file)), end_(end), calls_(&calls) {}

    FileDescriptor file_;
    /// Where the last whole line ends.
    off_t end_;
    const FileSystemCalls* calls_;
};

}  // namespace tovra

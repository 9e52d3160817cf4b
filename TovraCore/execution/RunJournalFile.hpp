#pragma once

// The run journal's file: begun when a run starts (a run that cannot begin one does not start), an
// intent appended and synced before each move to the Trash, one result before the next item is looked
// at, removed once the run's report is safely in the history. While the history cannot be saved it
// stays, and each item put back meanwhile is appended to it. What is left of it at the next start-up
// is the record of a run whose process died, or whose history could not be saved.

#include <sys/types.h>

#include <optional>
#include <string>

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

    /// The journal at `path`, and whether it was missing or unreadable.
    [[nodiscard]] static StoreLoad<RunJournal> load(const std::string& path);

    /// Removes the journal at `path`; true when none is left.
    static bool remove(const std::string& path);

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

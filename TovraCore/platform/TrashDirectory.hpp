#pragma once

// One Trash directory of the freedesktop.org Trash specification: "files/" holds the trashed items,
// "info/NAME.trashinfo" records where each came from and when. Opened by descriptors, so that a
// folder swapped for a link after opening is never written through.
//
// The Trash in thirteen files, on two floors:
//   platform/  TrashDirectory    one Trash folder: opening or making it, and moving one item in
//              NoReplaceRename   the rename into and out of it that never replaces, on every file system
//              TrashMove         which Trash an item goes to (home or its mount's), and the checks before
//              FolderIdentities  the folders a move must not touch, known by device and inode
//              TrashNames        free names: what one run learnt of the names each Trash holds
//              TrashLayout       the names outside code must recognise (".trashinfo", ".Trash-$uid")
//              TrashReasons      the "trash.error." texts of every refusal
//              TrashResult       the outcome of one move
//              TrashedItem       whether a recorded Trash location holds our item (put back, recovery);
//                                TrashSurvey, the same for many records at once (the history page); and
//                                TrashSurveyMemory, what surveys read of the Trash folders' entries, kept
//                                until FolderChanges reports them changed
//              FolderChanges     the entries of watched folders made, removed or renamed (inotify)
//   execution/ Trashing          the interface the executor moves through
//              SystemTrasher     its production form over `moveToTrash`, keeping a run's names
//              TrashRestorer     putting one item back

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "TovraCore/platform/Date.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"
#include "TovraCore/platform/LocalizedText.hpp"
#include "TovraCore/platform/NoReplaceRename.hpp"
#include "TovraCore/platform/TrashNames.hpp"
#include "TovraCore/platform/TrashResult.hpp"

namespace tovra {

class FileSystemAnswers;
class MountTableWatch;
class TrashDirectory;

/// Called once a name in a Trash is claimed, right before the item is renamed to it, with the Trash
/// folder's path and the claimed name: a caller that keeps a record writes there that the item may
/// now lie at "<folder>/files/<name>". The item is moved only when it returns true.
using BeforeTrashRename = std::function<bool(const std::string& trashFolder, const std::string& name)>;

/// What the moves of one run share beyond the file-system calls: each may be left empty.
struct TrashMoveHooks {
    /// The names learnt so far in this run; none: every move starts from "NAME".
    TrashNames* names = nullptr;
    BeforeTrashRename beforeRename;
    /// The run's mount table, kept while it does not change; none: each move reads it afresh.
    MountTableWatch* mounts = nullptr;
    /// The devices found in this run to refuse the no-replace rename; none: each move asks.
    NoReplaceRefusals* renameRefusals = nullptr;
    /// What the file systems that may not answer said in this run; none: each move asks afresh.
    FileSystemAnswers* answers = nullptr;
};

/// An opened Trash directory, or the "trash.error." reason it cannot be used.
using TrashDirectoryOpening = std::variant<TrashDirectory, LocalizedText>;

class TrashDirectory {
public:
    /// The home Trash "Trash" inside the folder `dataHome` (opened, with its path `dataHomePath`).
    /// "Trash", "Trash/files" and "Trash/info" are created with mode 0700 when missing. Refused with
    /// "trash.error.trashNotMade" (naming the folder) when one of them is missing and cannot be made,
    /// and with "trash.error.trashUnusable" when one is a symbolic link, not a folder or not owned by
    /// `uid`.
    [[nodiscard]] static TrashDirectoryOpening openHome(const FileDescriptor& dataHome,
                                                        const std::string& dataHomePath, uid_t uid);

    /// The Trash of the mount whose top folder is `top` (opened, with its path `topPath`):
    /// "$top/.Trash/$uid" when "$top/.Trash" is a real folder (not a link) with the sticky bit and
    /// "$uid" in it is, or can be made, a folder of `uid`; otherwise "$top/.Trash-$uid", created with
    /// mode 0700 when missing. Refused with "trash.error.noTrashOnDevice" when ".Trash-$uid" cannot
    /// be created, and with "trash.error.trashUnusable" when it is a link, not a folder or not ours.
    /// The folders it makes are remembered (`removeFoldersMadeIfEmpty`); those of a Trash it does not
    /// use are removed again while empty.
    [[nodiscard]] static TrashDirectoryOpening openOnDevice(const FileDescriptor& top,
                                                            const std::string& topPath, uid_t uid);

    /// The Trash directory's path (the folder holding "files/" and "info/").
    [[nodiscard]] const std::string& path() const { return path_; }

    /// Moves the entry `name` of the folder `parent` (the item at `itemPath`) into "files/", in four
    /// steps: claims a free name by creating its info file exclusively, and passes it over at once
    /// when "files/" already holds an entry of that name; writes the info ("Path=" set
    /// to `infoPath`, percent-encoded, and the local `deletionDate`) and syncs the file and the
    /// "info" folder; calls `hooks.beforeRename` (refused with "trash.error.notRecorded" when it says
    /// no), re-checks through `parent` that the entry is still `expected`, renames it with
    /// `renameWithoutReplacing` (with `hooks.renameRefusals`) and syncs the "files" folder; checks the
    /// item in the Trash against `expected` once more and puts it back, the same way, if it differs.
    /// A taken name moves on to the next ("NAME.2", "NAME.3", ...; with `hooks.names`, from the first
    /// one not known to be taken);
    /// after `kMaxNameAttempts` taken names the move is refused. Any failure before the rename removes
    /// the info file it claimed. The info file is written and synced, the folders synced and the item
    /// renamed through `calls`.
    [[nodiscard]] TrashResult moveIn(const FileDescriptor& parent, const std::string& name,
                                     const std::string& itemPath, const std::string& infoPath,
                                     const FileIdentity& expected, Date deletionDate,
                                     const FileSystemCalls& calls = FileSystemCalls::system(),
                                     const TrashMoveHooks& hooks = {}) const;

    /// Removes the folders that opening this Trash made ("$uid" in a shared ".Trash", ".Trash-$uid",
    /// "files", "info"; never the home Trash's), each only while it is empty, so that a move that
    /// failed leaves no empty Trash of its own making on the item's disk.
    void removeFoldersMadeIfEmpty() const;

    /// How many taken names one move tries before it gives up.
    static constexpr int kMaxNameAttempts = 100'000;

private:
    /// A name claimed for one move: its info file, still empty, is this move's.
    struct ClaimedName {
        std::string name;
        std::string infoName;
        FileDescriptor infoFile;
    };
    /// Where the search for a free name stands: the next attempt ("NAME" is 1), and how many were made.
    struct NameSearch {
        std::int64_t attempt = 1;
        int tries = 0;
    };

    /// The first free name for `name` from `search` on, claimed (its info file made, and no entry of
    /// that name in "files/"); the refusal when none is found.
    [[nodiscard]] std::variant<ClaimedName, LocalizedText> claimName(const std::string& name,
                                                                     NameSearch& search,
                                                                     const std::string& itemPath,
                                                                     TrashNames* names) const;
    /// Whether "files/" holds an entry `name` (of any kind).
    [[nodiscard]] bool isTaken(const std::string& name) const;
    /// Writes `content` into the claimed info file, then syncs it and the "info" folder; the errno of
    /// the step that failed, or nothing.
    [[nodiscard]] std::optional<int> writeInfo(ClaimedName& claim, const std::string& content,
                                               const FileSystemCalls& calls) const;
    /// Gives the claimed name up again: removes its info file.
    void release(const ClaimedName& claim) const;
    /// The outcome of a rename done: moved when "files/<claim>" is the `expected` item, else put back.
    [[nodiscard]] TrashResult verifyMoved(const FileDescriptor& parent, const std::string& name,
                                          const ClaimedName& claim, const FileIdentity& expected,
                                          const std::string& itemPath, const FileSystemCalls& calls,
                                          NoReplaceRefusals* refusals) const;

    /// The folders one opening made, to be removed again while empty.
    struct MadeFolders {
        /// The folder holding the Trash folder, open when the Trash folder `name` was made in it.
        FileDescriptor holder;
        std::string name;
        /// The Trash folder, open when it or one of its folders was made.
        FileDescriptor trash;
        bool files = false;
        bool info = false;

        void removeIfEmpty() const;
    };

    TrashDirectory(std::string path, FileDescriptor files, FileDescriptor info, MadeFolders made)
        : path_(std::move(path)), files_(std::move(files)), info_(std::move(info)), made_(std::move(made)) {}

    /// The Trash in `folder` (at `path`), its "files" and "info" folders made when missing. With
    /// `made`, those it makes are added there and the Trash keeps them; when the opening fails they
    /// are removed again while empty. Without, nothing is remembered (the home Trash).
    static TrashDirectoryOpening openContents(const FileDescriptor& folder, std::string path, uid_t uid,
                                              MadeFolders* made);

    std::string path_;
    FileDescriptor files_;
    FileDescriptor info_;
    MadeFolders made_;
};

/// The "Path=" value of an info file: every byte except ASCII letters, digits, "/" and "-_.!~*'()"
/// written as "%XX" (upper-case hexadecimal), as URLs escape them.
[[nodiscard]] std::string encodeTrashInfoPath(std::string_view path);

/// An info file's "Path=" value decoded: each "%XX" back to its byte. Absent when a "%" is not
/// followed by two hexadecimal digits, or the result holds a NUL byte.
[[nodiscard]] std::optional<std::string> decodeTrashInfoPath(std::string_view encoded);

/// The decoded "Path" of an info file's text (of its "[Trash Info]" group, the first "Path" key
/// there). Absent when there is no such group or key, or its value does not decode.
[[nodiscard]] std::optional<std::string> trashInfoPath(std::string_view infoText);

/// The text of an info file: "Path=" set to `path`, percent-encoded, and "DeletionDate=" to
/// `deletionDate` in local time without a zone ("2026-12-14T09:30:00").
[[nodiscard]] std::string trashInfoText(std::string_view path, Date deletionDate);

}  // namespace tovra

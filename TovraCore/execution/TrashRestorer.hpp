#pragma once

// Putting one trashed item back: to where it was, or to another place the user chose.

#include <functional>
#include <optional>
#include <string>

#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/model/Target.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"
#include "TovraCore/platform/NoReplaceRename.hpp"
#include "TovraCore/platform/TrashedItem.hpp"

namespace tovra {

/// What became of one restore request. A plain value, never stored.
struct RestoreOutcome {
    enum class Kind {
        /// The item is back; `restoredPath` says where.
        restored,
        /// The move back was attempted or refused by the system; `failure` says why.
        failed,
        /// The trashed path holds no item of ours from the target's place any more (the Trash was
        /// emptied, or the record names something this program never put there).
        notInTrash,
        /// Something exists at the destination; nothing was replaced.
        destinationOccupied,
        /// The destination's parent is missing, not a folder, or reached through a symbolic link.
        parentMissing,
        /// The item at the trashed path is not the one that was trashed.
        identityChanged,
    };

    Kind kind = Kind::failed;
    std::optional<std::string> restoredPath;
    /// A "trash.error." text with its arguments.
    std::optional<LocalizedText> failure;

    [[nodiscard]] static RestoreOutcome restored(std::string path) {
        return {Kind::restored, std::move(path), {}};
    }
    [[nodiscard]] static RestoreOutcome failed(LocalizedText reason) {
        return {Kind::failed, {}, std::move(reason)};
    }
    [[nodiscard]] static RestoreOutcome of(Kind kind) { return {kind, {}, {}}; }

    friend bool operator==(const RestoreOutcome&, const RestoreOutcome&) = default;
};

class FileSystemAnswers;

namespace TrashRestorer {

/// Told of the empty entry a put back made at `path` to claim the name, right after it was made and
/// before the item is moved over it (only on a file system without the no-replace rename).
using RecordClaim = std::function<void(const std::string& path, const NameClaim& claim)>;

/// Moves the item that `record` describes (an item result's `trashedPath`, its target's path and its
/// `originalIdentity`) back to `destination`, a plain absolute path whose folders are real folders
/// (callers pass a user's choice in canonical form). The first test that decides ends it:
///   1. the record's item is not one of ours in the user's Trash (`checkTrashedItem`, with the home
///      Trash in `dataHomePath`): nothing at the trashed path, a path outside the user's Trash
///      folders, no info file, or one that names another place than the target's path: notInTrash;
///      the trashed item's inode, kind or birth time differ from the recorded identity's, or with no
///      identity recorded it is neither a regular file nor a real folder: identityChanged (the device
///      is not compared, so a volume that now has another device number still matches);
///   2. anything at the destination, a dangling link included, however its folder is reached:
///      destinationOccupied;
///   3. the destination's parent missing, not a folder, or a link anywhere on its way: parentMissing
///      (what appears at the destination meanwhile is still found occupied);
///   4. the move, relative to the descriptors of the Trash's "files" folder that was checked and of
///      the destination's parent, by `renameWithoutReplacing` (on a file system without the
///      no-replace rename, over an empty claim of the destination's name made for it, taken away
///      again when the move fails): a destination taken meanwhile gives destinationOccupied and
///      nothing is replaced; another device gives failed (nothing is ever copied). A claim made for
///      the move is handed to `recordClaim` (when given) before the item is moved over it, so that a
///      claim left by a process killed in between can be known for ours and taken away (see
///      `RestoreClaims`). The moved item is
///      checked against the one examined in step 1 and put back, the same way, if it differs
///      (identityChanged).
/// After the move, the destination's folder and the Trash's "files" folder are synced, then the item's
/// info file is removed and the "info" folder synced: a restored item is on the disk in its place
/// when this returns. Leaves no folder it made (a claim is taken away again) and never throws. Holds
/// a bounded number of descriptors however deep the destination lies. The item is renamed and the
/// folders synced through `calls`. Before any of that, every file system that may not answer on the way
/// to the trashed path and to the destination is asked, both at once (`answers`, else answers of this
/// put back's own with the default deadline): where one did not answer, failed with
/// "trash.error.didNotAnswer" naming that path and the mount point, and nothing was looked at there.
[[nodiscard]] RestoreOutcome restore(const TrashedItemRecord& record, const std::string& destination,
                                     const std::string& dataHomePath,
                                     const FileSystemCalls& calls = FileSystemCalls::system(),
                                     FileSystemAnswers* answers = nullptr,
                                     const RecordClaim& recordClaim = {});

}  // namespace TrashRestorer
}  // namespace tovra

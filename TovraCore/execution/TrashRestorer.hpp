#pragma once

// Putting one trashed item back: to where it was, or to another place the user chose.

#include <optional>
#include <string>

#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/model/Target.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"

namespace tovra {

/// What became of one restore request. A plain value, never stored.
struct RestoreOutcome {
    enum class Kind {
        /// The item is back; `restoredPath` says where.
        restored,
        /// The move back was attempted or refused by the system; `failure` says why.
        failed,
        /// Nothing is at the trashed path any more (the Trash was emptied).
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

namespace TrashRestorer {

/// Moves the item at `trashedPath` (an item result's `trashedPath`) back to `destination`, a plain
/// absolute path whose folders are real folders (callers pass a user's choice in canonical form).
/// The first test that decides ends it:
///   1. nothing at `trashedPath` (or a folder on its way is gone, a file or a link): notInTrash;
///   2. `identity` given and the trashed item's inode or kind differs from it: identityChanged (the
///      device is not compared, so a volume that now has another device number still matches);
///   3. anything at the destination, a dangling link included, however its folder is reached:
///      destinationOccupied;
///   4. the destination's parent missing, not a folder, or a link anywhere on its way: parentMissing
///      (what appears at the destination meanwhile is still found occupied);
///   5. the move, relative to both parents' descriptors, with RENAME_NOREPLACE: a destination taken
///      meanwhile gives destinationOccupied and nothing is replaced; another device gives failed
///      (nothing is ever copied). The moved item is checked against the one examined in step 2 and
///      put back if it differs (identityChanged).
/// After the move, the item's info file beside the Trash's "files" folder is removed. Creates no
/// folder and never throws. The item is renamed through `calls`.
[[nodiscard]] RestoreOutcome restore(const std::string& trashedPath, const std::string& destination,
                                     const std::optional<FileIdentity>& identity,
                                     const FileSystemCalls& calls = FileSystemCalls::system());

}  // namespace TrashRestorer
}  // namespace tovra

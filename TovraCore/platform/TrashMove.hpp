#pragma once

// Moving one item to the Trash of its mount, as the freedesktop.org Trash specification lays it out:
// the home Trash for the home Trash's own mount, the top folder's Trash (TrashDirectory) for any
// other mount, a bind mount of the home's own device included.

#include <string>

#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"
#include "TovraCore/platform/FolderIdentities.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "TovraCore/platform/TrashResult.hpp"

namespace tovra {

/// Moves the item at the absolute `path` to the Trash, with the home Trash in the folder `dataHomePath`,
/// provided that it is still the item `expected` describes at the moment of the move, and that neither it
/// nor any folder on its way is one of `protectedFolders`. Refusals: "trash.error.badPath" (not a plain
/// absolute path), ".missing", ".unreadable" (the item or a folder on its way cannot be examined, or the
/// mount table cannot be read for a folder or while there are `protectedFolders`), ".parentChanged" (a
/// folder on its way is a link or not a folder), ".identityChanged", ".protectedFolder" (the item or a
/// folder on its way is one of `protectedFolders`, or another mount shows one of them inside one; both
/// are looked at before anything is created, so no Trash is ever made inside a protected folder),
/// ".crossDevice" (a mount point; a folder with another file system mounted anywhere inside it, which
/// emptying the Trash would wipe; or a rename the system could only do by copying), ".noTrashOnDevice",
/// ".trashUnusable", ".trashPathNotText" (the Trash's path is not UTF-8, so where the item went could not
/// be recorded), ".noFreeName", ".notRecorded" (`hooks.beforeRename` said no), ".moveFailed",
/// ".didNotAnswer" (a file system that may not answer, on the item's way, did not answer when asked;
/// nothing of the item was looked at). A move that fails leaves no empty Trash folder it made on the
/// item's disk (`TrashDirectory::removeFoldersMadeIfEmpty`). The data home is looked at only for items on
/// its own mount and device, and then created (mode 0700) when missing. Only the item's parent and the
/// top folder of its mount are held open, however deep the item lies. No system call is made on a path
/// whose way crosses a file system that may not answer (network, FUSE, autofs, a virtual machine's share)
/// before that file system has answered (`FileSystemAnswers::mayAsk`, with `hooks.answers` when given,
/// else answers of this move's own): a data home there, or reached by a link that leads there, is passed
/// over when it did not answer (such an item goes to the Trash of its own mount), and so are the other
/// ways into the item that pass there. The mount table is `hooks.mounts`'s when given. The info file is
/// written and the item renamed through `calls`; `hooks` as `TrashDirectory::moveIn` takes them.
[[nodiscard]] TrashResult moveToTrash(const std::string& path, const FileIdentity& expected,
                                      const FolderIdentities& protectedFolders,
                                      const std::string& dataHomePath,
                                      const FileSystemCalls& calls = FileSystemCalls::system(),
                                      const TrashMoveHooks& hooks = {});

}  // namespace tovra

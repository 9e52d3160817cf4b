#include "TovraCore/execution/TrashRestorer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FolderWalk.hpp"
#include "TovraCore/platform/TrashReasons.hpp"

namespace tovra::TrashRestorer {
namespace {

using Kind = RestoreOutcome::Kind;

bool isAbsentOnTheWay(int error) {
    return error == ENOENT || error == ENOTDIR;
}

/// Drops the info file of an item that lay in a Trash directory's "files" folder.
void removeInfoFile(const FolderChain& trashChain, const std::string& trashedPath, const std::string& name) {
    if (trashChain.folders.size() < 2 || FS::lastPathComponent(FS::parentPath(trashedPath)) != "files") {
        return;
    }
    const FileDescriptor& trashFolder = trashChain.folders[trashChain.folders.size() - 2];
    const FileDescriptor info(
        ::openat(trashFolder.get(), "info", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (info.isOpen()) {
        ::unlinkat(info.get(), (name + ".trashinfo").c_str(), 0);
    }
}

}  // namespace

RestoreOutcome restore(const std::string& trashedPath, const std::string& destination,
                       const std::optional<FileIdentity>& identity, const FileSystemCalls& calls) {
    if (!isPlainAbsolutePath(trashedPath)) {
        return RestoreOutcome::failed(trash_reason::badPath(trashedPath));
    }
    if (!isPlainAbsolutePath(destination)) {
        return RestoreOutcome::failed(trash_reason::badPath(destination));
    }
    const std::string name = FS::lastPathComponent(trashedPath);
    const std::string destinationName = FS::lastPathComponent(destination);

    const FolderChain source = openFolderChain(FS::parentPath(trashedPath));
    if (!source.isComplete()) {
        return isAbsentOnTheWay(source.error)
                   ? RestoreOutcome::of(Kind::notInTrash)
                   : RestoreOutcome::failed(trash_reason::unreadable(trashedPath, source.error));
    }
    int error = 0;
    const auto examined = identityAt(source.last(), name, error);
    if (!examined) {
        return error == ENOENT ? RestoreOutcome::of(Kind::notInTrash)
                               : RestoreOutcome::failed(trash_reason::unreadable(trashedPath, error));
    }
    if (identity && (examined->inode != identity->inode || examined->kind != identity->kind)) {
        return RestoreOutcome::of(Kind::identityChanged);
    }

    // Something at the destination is the first thing the user must hear of, even where its
    // folder is reached through a link (which alone would refuse the restore as parentMissing).
    if (FS::lstat(destination)) {
        return RestoreOutcome::of(Kind::destinationOccupied);
    }
    const FolderChain target = openFolderChain(FS::parentPath(destination));
    if (!target.isComplete()) {
        return isAbsentOnTheWay(target.error)
                   ? RestoreOutcome::of(Kind::parentMissing)
                   : RestoreOutcome::failed(trash_reason::unreadable(destination, target.error));
    }
    if (identityAt(target.last(), destinationName, error)) {
        return RestoreOutcome::of(Kind::destinationOccupied);
    }
    if (error != ENOENT) {
        return RestoreOutcome::failed(trash_reason::unreadable(destination, error));
    }

    if (calls.renameat2(source.last().get(), name.c_str(), target.last().get(), destinationName.c_str(),
                        RENAME_NOREPLACE) != 0) {
        switch (const int renameError = errno) {
            case EEXIST: return RestoreOutcome::of(Kind::destinationOccupied);
            case EXDEV: return RestoreOutcome::failed(trash_reason::restoreCrossDevice(destination));
            case ENOENT:
                return identityAt(source.last(), name, error) ? RestoreOutcome::of(Kind::parentMissing)
                                                              : RestoreOutcome::of(Kind::notInTrash);
            default: return RestoreOutcome::failed(trash_reason::restoreFailed(destination, renameError));
        }
    }

    // Another entry may have taken the trashed name between the check and the rename; only the
    // item that was examined may come back.
    if (identityAt(target.last(), destinationName, error) != examined) {
        (void)calls.renameat2(target.last().get(), destinationName.c_str(), source.last().get(), name.c_str(),
                              RENAME_NOREPLACE);
        return RestoreOutcome::of(Kind::identityChanged);
    }
    removeInfoFile(source, trashedPath, name);
    return RestoreOutcome::restored(destination);
}

}  // namespace tovra::TrashRestorer

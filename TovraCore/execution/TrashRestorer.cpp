#include "TovraCore/execution/TrashRestorer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/FolderWalk.hpp"
#include "TovraCore/platform/NoReplaceRename.hpp"
#include "TovraCore/platform/TrashLayout.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra::TrashRestorer {
namespace {

using Kind = RestoreOutcome::Kind;

bool isAbsentOnTheWay(int error) {
    return error == ENOENT || error == ENOTDIR;
}

/// Syncs the folder `folder` (held by a descriptor of any kind) through `calls`, reopened for reading
/// as fsync needs; a failure is not told: the move it follows is done either way.
void syncFolder(const FileDescriptor& folder, const FileSystemCalls& calls) {
    const FileDescriptor readable(Watched::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.isOpen()) {
        (void)calls.fsync(readable.get());
    }
}

/// The outcome of a record whose item is not one of ours to put back.
RestoreOutcome refusal(const TrashedItemCheck& check, const std::string& trashedPath) {
    switch (check.verdict) {
        case TrashedItemVerdict::identityChanged: return RestoreOutcome::of(Kind::identityChanged);
        case TrashedItemVerdict::unreadable:
            return RestoreOutcome::failed(trash_reason::unreadable(trashedPath, check.error));
        case TrashedItemVerdict::didNotAnswer:
        case TrashedItemVerdict::notAsked:
            return RestoreOutcome::failed(
                trash_reason::didNotAnswer(trashedPath, check.silentMountPoint.value_or(trashedPath)));
        case TrashedItemVerdict::ours:
        case TrashedItemVerdict::missing:
        case TrashedItemVerdict::notInUsersTrash:
        case TrashedItemVerdict::noInfoFile:
        case TrashedItemVerdict::infoNamesAnotherPlace: break;
    }
    return RestoreOutcome::of(Kind::notInTrash);
}

}  // namespace

RestoreOutcome restore(const TrashedItemRecord& record, const std::string& destination,
                       const std::string& dataHomePath, const FileSystemCalls& calls,
                       FileSystemAnswers* answers, const RecordClaim& recordClaim) {
    if (!isPlainAbsolutePath(record.trashedPath)) {
        return RestoreOutcome::failed(trash_reason::badPath(record.trashedPath));
    }
    if (!isPlainAbsolutePath(destination)) {
        return RestoreOutcome::failed(trash_reason::badPath(destination));
    }
    // Nothing on either way is looked at before every file system there has answered.
    std::shared_ptr<FileSystemAnswers> ownAnswers;
    if (answers == nullptr) {
        ownAnswers = FileSystemAnswers::forThisProcess();
        answers = ownAnswers.get();
    }
    // The put back's calls there are watched by them, unless a job of the caller's watches already.
    std::optional<WatchScope> watch;
    if (Watched::currentJob() == nullptr) {
        watch.emplace(*answers);
    }
    answers->askOnTheWays({record.trashedPath, destination});
    for (const std::string* path : {&record.trashedPath, &destination}) {
        if (!answers->mayAsk(*path)) {
            return RestoreOutcome::failed(
                trash_reason::didNotAnswer(*path, answers->silentOnTheWay(*path).value_or(*path)));
        }
    }
    auto opened = openTrashedItem(record, dataHomePath, answers);
    if (const auto* check = std::get_if<TrashedItemCheck>(&opened)) {
        return refusal(*check, record.trashedPath);
    }
    const OpenTrashedItem& item = std::get<OpenTrashedItem>(opened);
    const std::string destinationName = FS::lastPathComponent(destination);

    // Something at the destination is the first thing the user must hear of, even where its
    // folder is reached through a link (which alone would refuse the restore as parentMissing).
    if (FS::lstat(destination)) {
        return RestoreOutcome::of(Kind::destinationOccupied);
    }
    const FolderDescent target = FolderDescent::walk(FS::parentPath(destination));
    if (!target.isComplete()) {
        return isAbsentOnTheWay(target.error())
                   ? RestoreOutcome::of(Kind::parentMissing)
                   : RestoreOutcome::failed(trash_reason::unreadable(destination, target.error()));
    }
    int error = 0;
    if (identityAt(target.folder(), destinationName, error)) {
        return RestoreOutcome::of(Kind::destinationOccupied);
    }
    if (error != ENOENT) {
        return RestoreOutcome::failed(trash_reason::unreadable(destination, error));
    }

    const ClaimMade claimMade = [&](const NameClaim& claim) {
        if (recordClaim) {
            recordClaim(destination, claim);
        }
    };
    if (const int renameError =
            renameWithoutReplacing(item.files, item.name, target.folder(), destinationName,
                                   item.identity.kind, calls, nullptr, claimMade);
        renameError != 0) {
        switch (renameError) {
            case EEXIST: return RestoreOutcome::of(Kind::destinationOccupied);
            case EXDEV: return RestoreOutcome::failed(trash_reason::restoreCrossDevice(destination));
            case ENOENT:
                return identityAt(item.files, item.name, error) ? RestoreOutcome::of(Kind::parentMissing)
                                                                : RestoreOutcome::of(Kind::notInTrash);
            default: return RestoreOutcome::failed(trash_reason::restoreFailed(destination, renameError));
        }
    }

    // Another entry may have taken the trashed name between the check and the rename; only the
    // item that was examined may come back.
    if (const auto arrived = identityAt(target.folder(), destinationName, error); arrived != item.identity) {
        (void)renameWithoutReplacing(target.folder(), destinationName, item.files, item.name,
                                     arrived ? arrived->kind : item.identity.kind, calls);
        return RestoreOutcome::of(Kind::identityChanged);
    }
    // The item is on the disk in its place before its info file goes, as the move wrote the info file
    // before the item went: a power loss leaves at worst a stale info file, never an item in the Trash
    // that no Trash browser can put back, and the caller records the put back only after this.
    syncFolder(target.folder(), calls);
    syncFolder(item.files, calls);
    (void)Watched::unlinkat(item.info.get(), (item.name + std::string(kTrashInfoSuffix)).c_str(), 0);
    syncFolder(item.info, calls);
    return RestoreOutcome::restored(destination);
}

}  // namespace tovra::TrashRestorer

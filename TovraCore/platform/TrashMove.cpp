#include "TovraCore/platform/TrashMove.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/FolderWalk.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/MountTableWatch.hpp"
#include "TovraCore/platform/Placement.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

TrashResult refusedForWalk(int error, const std::string& path) {
    switch (error) {
        case ENOENT: return TrashResult::refused(trash_reason::missing(path));
        case ENOTDIR: return TrashResult::refused(trash_reason::parentChanged(path));
        default: return TrashResult::refused(trash_reason::unreadable(path, error));
    }
}

/// A folder opened by its canonical path (the user's own setting may lead through links, unlike the
/// items we move), and its place.
struct CanonicalFolder {
    std::string path;
    FileDescriptor folder;
    Placement placement;
};

/// The folder at the canonical form of `path`, found from the links' texts so that nothing `reach`
/// forbids is touched (`followLinkTexts`); absent when it cannot be looked at, with `forbidden` set
/// when finding it would have meant looking where `reach` forbids.
std::optional<CanonicalFolder> openCanonical(const std::string& path, MountTable::LazyTable& table,
                                             const AskRule& reach, bool& forbidden) {
    const auto followed = followLinkTexts(path, reach);
    if (!followed) {
        return std::nullopt;
    }
    if (followed->isUnread) {
        forbidden = true;
        return std::nullopt;
    }
    FileDescriptor folder(
        Watched::openat(AT_FDCWD, followed->path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    int error = 0;
    const auto placement =
        folder.isOpen() ? placementAt(folder, "", followed->path, table, error) : std::nullopt;
    if (!placement) {
        return std::nullopt;
    }
    return CanonicalFolder{followed->path, std::move(folder), *placement};
}

/// The data home, or the nearest folder of its path when the data home cannot be looked at.
struct DataHomeLook {
    CanonicalFolder nearest;
    bool isDataHome = false;
};

/// The data home when it can be looked at (`isDataHome`); otherwise the nearest folder of its path
/// that can, whose place is where the data home would be. Nothing is created. Absent when not even
/// "/" can be looked at, and, with `forbidden` set, when the data home or the way to it lies where
/// `reach` forbids a look: its Trash is then out of this item's reach.
std::optional<DataHomeLook> lookAtDataHome(std::string path, MountTable::LazyTable& table,
                                           const AskRule& reach, bool& forbidden) {
    for (bool isDataHome = true;; isDataHome = false) {
        if (auto opened = openCanonical(path, table, reach, forbidden)) {
            return DataHomeLook{std::move(*opened), isDataHome};
        }
        if (forbidden || path == "/" || !path.starts_with('/')) {
            return std::nullopt;
        }
        path = FS::parentPath(path);
    }
}

/// Why a folder must not be moved although it lies on one device with its parent: another file
/// system is mounted on it or somewhere inside it (by `mounts`), and emptying the Trash would then
/// delete that file system's files. Absent when no mount is in the way; unreadable, with `error`,
/// without a table.
std::optional<LocalizedText> mountInTheWay(const std::string& path,
                                           const std::vector<MountTable::MountEntry>* mounts, int error) {
    if (mounts == nullptr) {
        return trash_reason::unreadable(path, error);
    }
    if (MountTable::hasMountAtOrBelow(path, *mounts)) {
        return trash_reason::crossDevice(path);
    }
    return std::nullopt;
}

/// Why the item at `path` (walked without links), whose identity is `item`, must not be moved although
/// no folder on its way is one of `protectedFolders`: another mount of its file system shows it, or a
/// folder of its way, inside one (a bind mount of a folder of the protected one elsewhere, a folder
/// bind-mounted into it), whenever that mount was made. The Trash at the top of the item's mount
/// would then be made there too. Absent when no mount (of `mounts`) does; unreadable, with `error`, when
/// there are protected folders and no table. A way across a file system that did not answer is passed
/// over: a look at it could wait for good, and another file system mounted over it leads elsewhere.
std::optional<LocalizedText> shownInProtectedFolder(const std::string& path, const FileIdentity& item,
                                                    const FolderIdentities& protectedFolders,
                                                    const std::vector<MountTable::MountEntry>* mounts,
                                                    const AskRule& reach, int error) {
    if (protectedFolders.empty()) {
        return std::nullopt;
    }
    if (mounts == nullptr) {
        return trash_reason::unreadable(path, error);
    }
    for (const std::string& other : MountTable::pathsReaching(path, *mounts)) {
        if (other == path || !reach.allows(other)) {
            continue;
        }
        // A path below a folder that something else is mounted over leads elsewhere.
        const auto seen = FS::identity(other);
        if (seen && seen->device == item.device && seen->inode == item.inode &&
            protectedFolders.containsAny(FS::holdingFolders(other))) {
            return trash_reason::protectedFolder(path);
        }
    }
    return std::nullopt;
}

}  // namespace

TrashResult moveToTrash(const std::string& path, const FileIdentity& expected,
                        const FolderIdentities& protectedFolders, const std::string& dataHomePath,
                        const FileSystemCalls& calls, const TrashMoveHooks& hooks) {
    if (!isPlainAbsolutePath(path)) {
        return TrashResult::refused(trash_reason::badPath(path));
    }
    const std::string parentPath = FS::parentPath(path);
    const std::string name = FS::lastPathComponent(path);
    // The run's table and answers, else ones of this move's own.
    std::optional<MountTableWatch> ownMounts;
    MountTableWatch& mounts = hooks.mounts != nullptr ? *hooks.mounts : ownMounts.emplace();
    std::optional<FileSystemAnswers> ownAnswers;
    FileSystemAnswers& answers = hooks.answers != nullptr ? *hooks.answers : ownAnswers.emplace([&mounts] {
        int error = 0;
        return mounts.entries(error);
    });
    // Which paths the checks of this move may make system calls on: those whose way crosses no file
    // system that may not answer, or only such ones that answered when asked, the item's own among them.
    const AskRule reach = answers;
    // Nothing is asked of the item before every file system on its way has answered.
    if (!reach.allows(path)) {
        return TrashResult::refused(
            trash_reason::didNotAnswer(path, answers.silentOnTheWay(path).value_or(path)));
    }

    // Only the parent and the top folder of its mount stay open, however deep the item lies.
    FolderDescent descent = FolderDescent::walk(parentPath, 1, &mounts);
    if (!descent.isComplete()) {
        return refusedForWalk(descent.error(), path);
    }
    const FileDescriptor& parent = descent.folder();

    int error = 0;
    const auto status = statusAt(parent.get(), name.c_str(), error);
    if (!status) {
        return refusedForWalk(error, path);
    }
    const FileIdentity& found = status->identity;
    if (!isSameObject(expected, found)) {
        return TrashResult::refused(trash_reason::identityChanged(path));
    }
    // The folders of the way as they are now, whichever path leads to them.
    if (protectedFolders.contains(found) || protectedFolders.containsAny(descent.identities())) {
        return TrashResult::refused(trash_reason::protectedFolder(path));
    }
    int tableError = 0;
    const auto table = mounts.entries(tableError);
    if (auto refusal =
            shownInProtectedFolder(path, found, protectedFolders, table.get(), reach, tableError)) {
        return TrashResult::refused(std::move(*refusal));
    }
    const Placement itemPlacement = placementOf(*status, path, descent.mountTable());
    if (itemPlacement != descent.placement()) {
        // A mount point cannot be renamed; moving it would mean copying its contents.
        return TrashResult::refused(trash_reason::crossDevice(path));
    }

    const uid_t uid = ::geteuid();
    std::string infoPath = path;
    TrashDirectoryOpening opening = [&]() -> TrashDirectoryOpening {
        // The home Trash is made and used only for items on its own mount, so that an unusable one
        // never stands in the way of another mount's Trash, and a bind mount of its device gets a
        // Trash it can rename into.
        // A data home on a file system that did not answer is not looked at further: it cannot be the
        // item's mount, whose file systems all answered.
        bool forbidden = false;
        auto look = lookAtDataHome(dataHomePath, descent.mountTable(), reach, forbidden);
        if (!forbidden && (!look || look->nearest.placement == itemPlacement)) {
            std::optional<CanonicalFolder> dataHome;
            if (look && look->isDataHome) {
                dataHome = std::move(look->nearest);
            } else {
                ensurePrivateFolder(dataHomePath);
                dataHome = openCanonical(dataHomePath, descent.mountTable(), reach, forbidden);
            }
            if (!dataHome) {
                return trash_reason::trashNotMade(dataHomePath + "/Trash");
            }
            if (dataHome->placement == itemPlacement) {
                return TrashDirectory::openHome(dataHome->folder, dataHome->path, uid);
            }
        }
        // The top folder of the item's mount.
        const std::string topPath = leadingComponents(parentPath, descent.mountTopDepth());
        infoPath = path.substr(topPath == "/" ? 1 : topPath.size() + 1);
        return TrashDirectory::openOnDevice(descent.mountTop(), topPath, uid);
    }();
    if (const auto* failure = std::get_if<LocalizedText>(&opening)) {
        return TrashResult::refused(*failure);
    }
    const TrashDirectory& trash = std::get<TrashDirectory>(opening);
    TrashResult result = [&] {
        // Where the item goes is recorded in the history, which holds text only.
        if (!FS::isValidUtf8(trash.path())) {
            return TrashResult::refused(trash_reason::trashPathNotText(trash.path()));
        }
        // Mounts are looked at last, as close to the move as can be.
        if (found.kind == FileKind::directory) {
            const auto latest = mounts.entries(tableError);
            if (auto refusal = mountInTheWay(path, latest.get(), tableError)) {
                return TrashResult::refused(std::move(*refusal));
            }
        }
        return trash.moveIn(parent, name, path, infoPath, expected, std::chrono::system_clock::now(), calls,
                            hooks);
    }();
    // A move that failed leaves no empty Trash of its own making on the item's disk.
    if (!result.isMoved()) {
        trash.removeFoldersMadeIfEmpty();
    }
    return result;
}

}  // namespace tovra

#include "TovraCore/platform/TrashedItem.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/RegularFileRead.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "TovraCore/platform/TrashLayout.hpp"

namespace tovra {
namespace {

using Verdict = TrashedItemVerdict;

constexpr int kTrashedFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
/// An info file holds a path of at most PATH_MAX bytes, each written as at most three.
constexpr std::size_t kMaxInfoBytes = 64 * 1024;

TrashedItemCheck verdict(Verdict verdict, int error = 0) {
    return TrashedItemCheck{verdict, error};
}

/// The check that a walk or a look at an entry failing with `error` gives.
TrashedItemCheck failedLook(int error) {
    return error == ENOENT || error == ENOTDIR ? verdict(Verdict::missing)
                                               : verdict(Verdict::unreadable, error);
}

/// The status of `folder` itself, when it is a real folder of `uid`.
std::optional<EntryStatus> ownFolderStatus(const FileDescriptor& folder, uid_t uid) {
    int error = 0;
    auto status = statusAt(folder.get(), "", error);
    if (!status || !S_ISDIR(status->mode) || status->owner != uid) {
        return std::nullopt;
    }
    return status;
}

/// Whether `trash` (a folder of the user's) is the home Trash: the entry "Trash" of the data home,
/// itself not a link.
bool isHomeTrash(const FileIdentity& trash, const std::string& dataHomePath) {
    // The data home is the user's own setting and may lead through links; its "Trash" may not.
    const auto dataHome = FS::canonicalPath(dataHomePath);
    if (!dataHome) {
        return false;
    }
    const FileDescriptor folder(::open(dataHome->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    int error = 0;
    const auto home = folder.isOpen() ? identityAt(folder, "Trash", error) : std::nullopt;
    return home && home->device == trash.device && home->inode == trash.inode;
}

/// Where the Trash whose "files" folder `descent` reached (the path `filesPath`) lies, when it is one of
/// the user's: "" for the home Trash, else the top folder its info files' relative paths start from.
std::optional<std::string> usersTrashTop(const FolderDescent& descent, const std::string& filesPath,
                                         const std::string& dataHomePath, uid_t uid) {
    if (descent.depth() < 2 || FS::lastPathComponent(filesPath) != "files" ||
        !ownFolderStatus(descent.folder(0), uid)) {
        return std::nullopt;
    }
    const auto trash = ownFolderStatus(descent.folder(1), uid);
    if (!trash) {
        return std::nullopt;
    }
    if (isHomeTrash(trash->identity, dataHomePath)) {
        return std::string();
    }
    const std::string trashPath = FS::parentPath(filesPath);
    const std::string trashName = FS::lastPathComponent(trashPath);
    const std::string uidText = std::to_string(uid);
    // "$topdir/.Trash-$uid", or "$topdir/.Trash/$uid" in a sticky shared ".Trash"; $topdir is the top
    // folder of the mount that holds them.
    if (trashName == ".Trash-" + uidText && descent.mountTopDepth() == descent.depth() - 2) {
        return FS::parentPath(trashPath);
    }
    if (trashName != uidText || descent.depth() < 3 || descent.mountTopDepth() != descent.depth() - 3 ||
        FS::lastPathComponent(FS::parentPath(trashPath)) != ".Trash") {
        return std::nullopt;
    }
    int error = 0;
    const auto shared = statusAt(descent.folder(2).get(), "", error);
    if (!shared || !S_ISDIR(shared->mode) || (shared->mode & S_ISVTX) == 0) {
        return std::nullopt;
    }
    return FS::parentPath(FS::parentPath(trashPath));
}

/// The place an info file names, made absolute: a relative path starts at the Trash's top folder,
/// which the home Trash does not have.
std::optional<std::string> namedPlace(const std::string& infoText, const std::string& top) {
    auto path = trashInfoPath(infoText);
    if (!path || path->starts_with('/')) {
        return path;
    }
    if (top.empty() || path->empty()) {
        return std::nullopt;
    }
    return (top == "/" ? std::string() : top) + "/" + *path;
}

}  // namespace

std::variant<OpenTrashedItem, TrashedItemCheck> openTrashedItem(const TrashedItemRecord& record,
                                                                const std::string& dataHomePath) {
    if (!isPlainAbsolutePath(record.trashedPath)) {
        return verdict(Verdict::notInUsersTrash);
    }
    const std::string filesPath = FS::parentPath(record.trashedPath);
    const std::string name = FS::lastPathComponent(record.trashedPath);
    // The files folder, its Trash, and the one or two folders above that name the top folder.
    FolderDescent descent = FolderDescent::walk(filesPath, 4);
    if (!descent.isComplete()) {
        return failedLook(descent.error());
    }
    int error = 0;
    const auto found = identityAt(descent.folder(), name, error);
    if (!found) {
        return failedLook(error);
    }

    const uid_t uid = ::geteuid();
    const auto top = usersTrashTop(descent, filesPath, dataHomePath, uid);
    if (!top) {
        return verdict(Verdict::notInUsersTrash);
    }
    FileDescriptor info(::openat(descent.folder(1).get(), "info", kTrashedFolderFlags));
    if (!info.isOpen() || !ownFolderStatus(info, uid)) {
        return verdict(Verdict::noInfoFile);
    }
    const FileDescriptor infoFile(::openat(info.get(), (name + std::string(kTrashInfoSuffix)).c_str(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!infoFile.isOpen()) {
        const int infoError = errno;
        return infoError == ENOENT || infoError == ELOOP ? verdict(Verdict::noInfoFile)
                                                         : verdict(Verdict::unreadable, infoError);
    }
    const auto infoText = readRegularFile(infoFile.get(), kMaxInfoBytes);
    if (!infoText) {
        return verdict(Verdict::noInfoFile);
    }
    if (namedPlace(*infoText, *top) != record.originalPath) {
        return verdict(Verdict::infoNamesAnotherPlace);
    }

    if (record.identity && !isSameObjectOnAnyDevice(*record.identity, *found)) {
        return verdict(Verdict::identityChanged);
    }
    // Without a recorded identity nothing tells a planted link from what was moved: only the plain kinds.
    if (!record.identity && found->kind == FileKind::other) {
        return verdict(Verdict::identityChanged);
    }
    return OpenTrashedItem{descent.releaseLast(), name, std::move(info), *found};
}

TrashedItemCheck checkTrashedItem(const TrashedItemRecord& record, const std::string& dataHomePath) {
    auto opened = openTrashedItem(record, dataHomePath);
    if (const auto* check = std::get_if<TrashedItemCheck>(&opened)) {
        return *check;
    }
    return verdict(Verdict::ours);
}

}  // namespace tovra

#include "TovraCore/platform/TrashMove.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FolderWalk.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "TovraCore/platform/TrashReasons.hpp"

namespace tovra {
namespace {

TrashResult refusedForWalk(int error, const std::string& path) {
    switch (error) {
        case ENOENT: return TrashResult::refused(trash_reason::missing(path));
        case ENOTDIR: return TrashResult::refused(trash_reason::parentChanged(path));
        default: return TrashResult::refused(trash_reason::unreadable(path, error));
    }
}

/// The home Trash's parent folder, created when missing and opened by its canonical path (the
/// user's own setting may lead through links, unlike the items we move).
struct DataHome {
    std::string path;
    FileDescriptor folder;
    dev_t device = 0;
};

/// The device that holds the data home, or would hold it: that of the nearest folder of its path that
/// can be looked at. Nothing is created. Absent when not even "/" can be.
std::optional<dev_t> dataHomeDevice(std::string path) {
    while (true) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            return st.st_dev;
        }
        if (path == "/" || !path.starts_with('/')) {
            return std::nullopt;
        }
        path = FS::parentPath(path);
    }
}

/// Why a folder must not be moved although it lies on one device with its parent: another file
/// system is mounted on it or somewhere inside it, and emptying the Trash would then delete that file
/// system's files. Absent when no mount is in the way.
std::optional<LocalizedText> mountInTheWay(const std::string& path) {
    int error = 0;
    const auto mounts = MountTable::readMountTable(error);
    if (!mounts) {
        return trash_reason::unreadable(path, error);
    }
    if (MountTable::hasMountAtOrBelow(path, *mounts)) {
        return trash_reason::crossDevice(path);
    }
    return std::nullopt;
}

std::optional<DataHome> openDataHome(const std::string& configured) {
    ensurePrivateFolder(configured);
    auto canonical = FS::canonicalPath(configured);
    if (!canonical) {
        return std::nullopt;
    }
    FileDescriptor folder(::open(canonical->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!folder.isOpen() || ::fstat(folder.get(), &st) != 0) {
        return std::nullopt;
    }
    return DataHome{std::move(*canonical), std::move(folder), st.st_dev};
}

}  // namespace

TrashResult moveToTrash(const std::string& path, const FileIdentity& expected,
                        const std::string& dataHomePath, const FileSystemCalls& calls) {
    if (!isPlainAbsolutePath(path)) {
        return TrashResult::refused(trash_reason::badPath(path));
    }
    const std::string parentPath = FS::parentPath(path);
    const std::string name = FS::lastPathComponent(path);

    const FolderChain chain = openFolderChain(parentPath);
    if (!chain.isComplete()) {
        return refusedForWalk(chain.error, path);
    }
    const FileDescriptor& parent = chain.last();

    int error = 0;
    const auto found = identityAt(parent, name, error);
    if (!found) {
        return refusedForWalk(error, path);
    }
    if (*found != expected) {
        return TrashResult::refused(trash_reason::identityChanged(path));
    }

    const auto itemDevice = static_cast<dev_t>(found->device);
    std::vector<dev_t> devices;
    for (const auto& folder : chain.folders) {
        struct stat st {};
        if (::fstat(folder.get(), &st) != 0) {
            return TrashResult::refused(trash_reason::unreadable(path, errno));
        }
        devices.push_back(st.st_dev);
    }
    if (devices.back() != itemDevice) {
        // A mount point cannot be renamed; moving it would mean copying its contents.
        return TrashResult::refused(trash_reason::crossDevice(path));
    }

    const uid_t uid = ::geteuid();
    std::string infoPath = path;
    TrashDirectoryOpening opening = [&]() -> TrashDirectoryOpening {
        // The home Trash is made and used only for items on its own device, so that an unusable one
        // never stands in the way of another device's Trash.
        const auto homeDevice = dataHomeDevice(dataHomePath);
        if (!homeDevice || *homeDevice == itemDevice) {
            const auto dataHome = openDataHome(dataHomePath);
            if (!dataHome) {
                return trash_reason::trashNotMade(dataHomePath + "/Trash");
            }
            if (dataHome->device == itemDevice) {
                return TrashDirectory::openHome(dataHome->folder, dataHome->path, uid);
            }
        }
        // The top folder of the item's device: the highest folder above it on the same device.
        std::size_t top = devices.size() - 1;
        while (top > 0 && devices[top - 1] == itemDevice) {
            --top;
        }
        const std::string topPath = leadingComponents(parentPath, top);
        infoPath = path.substr(topPath == "/" ? 1 : topPath.size() + 1);
        return TrashDirectory::openOnDevice(chain.folders[top], topPath, uid);
    }();
    if (const auto* failure = std::get_if<LocalizedText>(&opening)) {
        return TrashResult::refused(*failure);
    }
    const TrashDirectory& trash = std::get<TrashDirectory>(opening);
    // Where the item goes is recorded in the history, which holds text only.
    if (!FS::isValidUtf8(trash.path())) {
        return TrashResult::refused(trash_reason::trashPathNotText(trash.path()));
    }
    // Mounts are looked at last, as close to the move as can be.
    if (found->kind == FileKind::directory) {
        if (auto refusal = mountInTheWay(path)) {
            return TrashResult::refused(std::move(*refusal));
        }
    }
    return trash.moveIn(parent, name, path, infoPath, expected, std::chrono::system_clock::now(), calls);
}

}  // namespace tovra

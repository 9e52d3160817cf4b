#include "TovraCore/platform/EntryStatus.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

/// Whether the file system of `found` may keep an inode generation that a program can read. Those
/// without a device of their own (network shares, FUSE, tmpfs) keep none, nor do those whose calls are
/// watched because they may not answer (a local disk through FUSE): the look would cost an open and a
/// request to a server that has nothing to give.
bool mayKeepGeneration(const struct statx& found) {
    return found.stx_dev_major != 0 && !Watched::isWatched(makedev(found.stx_dev_major, found.stx_dev_minor));
}

/// The inode generation of the entry `name` of `folder` (itself for an empty name), which statx found
/// to be `found`, a regular file or folder. The entry is opened without following a link and without
/// reading rights first (O_PATH, which has no effect on the object), compared with `found`, and only
/// then opened for reading through that descriptor, so that nothing else is ever opened; absent when
/// a step fails or the file system keeps no generation.
std::optional<std::uint32_t> generationOf(int folder, const char* name, const struct statx& found) {
    if (!mayKeepGeneration(found)) {
        return std::nullopt;
    }
    const FileDescriptor path(*name == '\0' ? -1 : ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const int object = *name == '\0' ? folder : path.get();
    struct statx again {};
    if (object < 0 ||
        ::statx(object, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &again) != 0 ||
        again.stx_ino != found.stx_ino || again.stx_dev_major != found.stx_dev_major ||
        again.stx_dev_minor != found.stx_dev_minor ||
        (again.stx_mode & S_IFMT) != (found.stx_mode & S_IFMT)) {
        return std::nullopt;
    }
    // O_NONBLOCK: an open never waits for another program's lease on the file.
    const std::string reopened = "/proc/self/fd/" + std::to_string(object);
    const FileDescriptor readable(::open(reopened.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The file systems write an int; room for a long in case one writes that.
    unsigned char buffer[sizeof(long)] = {};
    if (!readable.isOpen() || ::ioctl(readable.get(), FS_IOC_GETVERSION, buffer) != 0) {
        return std::nullopt;
    }
    std::uint32_t generation = 0;
    std::memcpy(&generation, buffer, sizeof generation);
    return generation;
}

std::optional<EntryStatus> statusWithFlags(int folder, const char* name, int flags, int& error) {
    // An empty path names nothing, as for lstat; only a descriptor stands for itself.
    if (*name == '\0' && folder == AT_FDCWD) {
        error = ENOENT;
        return std::nullopt;
    }
    struct statx st {};
    flags |= *name == '\0' ? AT_EMPTY_PATH : 0;
    if (Watched::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &st) != 0) {
        error = errno;
        return std::nullopt;
    }
    EntryStatus status;
    status.identity.device = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    status.identity.inode = st.stx_ino;
    status.identity.kind = fileKindOf(st.stx_mode);
    if ((st.stx_mask & STATX_BTIME) != 0) {
        status.identity.birthTime = BirthTime{st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
    } else if (status.identity.kind != FileKind::other) {
        status.identity.generation = generationOf(folder, name, st);
    }
    if ((st.stx_mask & STATX_MNT_ID) != 0) {
        status.mountID = st.stx_mnt_id;
    }
    status.owner = st.stx_uid;
    status.mode = st.stx_mode;
    return status;
}

}  // namespace

FileKind fileKindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR: return FileKind::directory;
        case S_IFREG: return FileKind::file;
        default: return FileKind::other;
    }
}

std::optional<EntryStatus> statusAt(int folder, const char* name, int& error) {
    return statusWithFlags(folder, name, AT_SYMLINK_NOFOLLOW, error);
}

std::optional<EntryStatus> statusThroughLinkAt(int folder, const char* name, int& error) {
    return statusWithFlags(folder, name, 0, error);
}

std::optional<FileIdentity> identityAt(const FileDescriptor& folder, const std::string& name, int& error) {
    const auto status = statusAt(folder.get(), name.c_str(), error);
    return status ? std::optional<FileIdentity>(status->identity) : std::nullopt;
}

namespace FS {

std::optional<FileIdentity> identity(const std::string& path) {
    int error = 0;
    const auto status = statusAt(AT_FDCWD, path.c_str(), error);
    return status ? std::optional<FileIdentity>(status->identity) : std::nullopt;
}

std::optional<FileIdentity> identityThroughLink(const std::string& path) {
    int error = 0;
    const auto status = statusThroughLinkAt(AT_FDCWD, path.c_str(), error);
    return status ? std::optional<FileIdentity>(status->identity) : std::nullopt;
}

std::vector<FileIdentity> holdingFolders(const std::string& path) {
    if (!path.starts_with('/') || path == "/") {
        return {};
    }
    // The folders above the path by its text while none of them is a link: only a path with a link
    // on its way, or one not in plain form, pays for resolving its parent.
    const bool isPlain = path.find("//") == std::string::npos && path.find("/./") == std::string::npos &&
                         path.find("/../") == std::string::npos && !path.ends_with("/.") &&
                         !path.ends_with("/..") && !path.ends_with('/');
    bool resolved = !isPlain;
    std::optional<std::string> parent = parentPath(path);
    if (resolved) {
        parent = canonicalPath(*parent);
    }
    while (parent) {
        std::vector<FileIdentity> folders;
        bool passesALink = false;
        for (std::string folder = *parent;; folder = parentPath(folder)) {
            const auto found = identity(folder);
            if (!found) {
                break;
            }
            if (found->kind != FileKind::directory) {
                passesALink = true;
                break;
            }
            folders.push_back(*found);
            if (folder == "/") {
                break;
            }
        }
        if (!passesALink || resolved) {
            return folders;
        }
        parent = canonicalPath(*parent);
        resolved = true;
    }
    return {};
}

}  // namespace FS

}  // namespace tovra

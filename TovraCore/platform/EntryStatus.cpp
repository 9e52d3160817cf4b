#include "TovraCore/platform/EntryStatus.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace tovra {
namespace {

std::optional<EntryStatus> statusWithFlags(int folder, const char* name, int flags, int& error) {
    // An empty path names nothing, as for lstat; only a descriptor stands for itself.
    if (*name == '\0' && folder == AT_FDCWD) {
        error = ENOENT;
        return std::nullopt;
    }
    struct statx st {};
    flags |= *name == '\0' ? AT_EMPTY_PATH : 0;
    if (::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &st) != 0) {
        error = errno;
        return std::nullopt;
    }
    EntryStatus status;
    status.identity.device = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    status.identity.inode = st.stx_ino;
    status.identity.kind = fileKindOf(st.stx_mode);
    if ((st.stx_mask & STATX_BTIME) != 0) {
        status.identity.birthTime = BirthTime{st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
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

}  // namespace tovra

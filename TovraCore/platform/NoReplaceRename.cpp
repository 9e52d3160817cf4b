#include "TovraCore/platform/NoReplaceRename.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace tovra {
namespace {

/// What tells one entry from any other made at its name since: its device, inode, type and (where
/// the file system keeps one) birth time; and its size, which a claim that is a file keeps at 0.
struct ClaimMark {
    std::uint32_t deviceMajor = 0;
    std::uint32_t deviceMinor = 0;
    std::uint64_t inode = 0;
    mode_t type = 0;
    std::optional<statx_timestamp> birth;
    std::uint64_t size = 0;
    statx_timestamp changed{};
};

/// The mark of the entry `name` of `folder` (with AT_EMPTY_PATH and "", of `folder` itself), asked of
/// the server itself on a network or FUSE file system, where another client may have changed it;
/// absent, with errno set, when it cannot be read.
std::optional<ClaimMark> readClaimMark(const FileSystemCalls& calls, int folder, const char* name,
                                       int flags) {
    struct statx seen {};
    if (calls.statx(folder, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
                    STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BTIME | STATX_CTIME, &seen) != 0) {
        return std::nullopt;
    }
    ClaimMark mark{
        seen.stx_dev_major, seen.stx_dev_minor, seen.stx_ino,  static_cast<mode_t>(seen.stx_mode & S_IFMT),
        std::nullopt,       seen.stx_size,      seen.stx_ctime};
    if ((seen.stx_mask & STATX_BTIME) != 0) {
        mark.birth = seen.stx_btime;
    }
    return mark;
}

FileKind kindOf(mode_t type) {
    return type == S_IFDIR ? FileKind::directory : type == S_IFREG ? FileKind::file : FileKind::other;
}

/// The claim as a caller records it.
NameClaim claimOf(const ClaimMark& mark) {
    std::optional<BirthTime> birth;
    if (mark.birth) {
        birth = BirthTime{mark.birth->tv_sec, mark.birth->tv_nsec};
    }
    return NameClaim{
        FileIdentity{makedev(mark.deviceMajor, mark.deviceMinor), mark.inode, kindOf(mark.type), birth},
        FileTime{mark.changed.tv_sec, mark.changed.tv_nsec}};
}

/// Whether `now` is still the claim `made`: the same entry, and a file still empty. (A folder needs no
/// look inside: the rename itself refuses to replace a folder that is not empty.)
bool isStillTheClaim(const ClaimMark& made, const ClaimMark& now) {
    const bool sameBirth =
        !made.birth || !now.birth ||
        (made.birth->tv_sec == now.birth->tv_sec && made.birth->tv_nsec == now.birth->tv_nsec);
    return now.deviceMajor == made.deviceMajor && now.deviceMinor == made.deviceMinor &&
           now.inode == made.inode && now.type == made.type && sameBirth &&
           (now.type != S_IFREG || now.size == 0);
}

/// Claims the name `name` in `folder` by making an empty entry there exclusively, never through a
/// link: a folder (mode 0700) for a folder item, else an empty file (mode 0600). 0 with its mark in
/// `mark`, else the errno (EEXIST: the name is taken).
int makeClaim(const FileSystemCalls& calls, int folder, const char* name, FileKind kind, ClaimMark& mark) {
    if (kind == FileKind::directory) {
        if (Watched::mkdirat(folder, name, 0700) != 0) {
            return errno;
        }
        // Read by its name: a folder cannot be made and opened in one call.
        const auto made = readClaimMark(calls, folder, name, 0);
        if (!made) {
            const int error = errno;
            (void)Watched::unlinkat(folder, name, AT_REMOVEDIR);
            return error;
        }
        mark = *made;
        return 0;
    }
    const FileDescriptor file(
        Watched::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        return errno;
    }
    const auto made = readClaimMark(calls, file.get(), "", AT_EMPTY_PATH);
    if (!made) {
        const int error = errno;
        (void)Watched::unlinkat(folder, name, 0);
        return error;
    }
    mark = *made;
    return 0;
}

/// Takes the claim away again, provided the entry at its name is still the claim and still empty.
void dropClaim(const FileSystemCalls& calls, int folder, const char* name, const ClaimMark& made) {
    const auto now = readClaimMark(calls, folder, name, 0);
    if (now && isStillTheClaim(made, *now)) {
        // A folder is removed only while empty, whatever was put in it since the look.
        (void)Watched::unlinkat(folder, name, now->type == S_IFDIR ? AT_REMOVEDIR : 0);
    }
}

}  // namespace

bool NoReplaceRefusals::refuses(std::uint64_t device) const {
    return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

void NoReplaceRefusals::note(std::uint64_t device) {
    if (!refuses(device)) {
        devices_.push_back(device);
    }
}

bool refusesNoReplace(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

int renameWithoutReplacing(const FileDescriptor& fromFolder, const std::string& from,
                           const FileDescriptor& toFolder, const std::string& to, FileKind kind,
                           const FileSystemCalls& calls, NoReplaceRefusals* refusals,
                           const ClaimMade& claimMade) {
    std::optional<std::uint64_t> device;
    if (struct stat folder{};
        refusals != nullptr && Watched::fstatat(toFolder.get(), "", &folder, AT_EMPTY_PATH) == 0) {
        device = folder.st_dev;
    }
    const bool knownToRefuse = device && refusals->refuses(*device);
    if (!knownToRefuse) {
        if (calls.renameat2(fromFolder.get(), from.c_str(), toFolder.get(), to.c_str(), RENAME_NOREPLACE) ==
            0) {
            return 0;
        }
        if (const int error = errno; !refusesNoReplace(error)) {
            return error;
        }
    }

    ClaimMark claim;
    if (const int error = makeClaim(calls, toFolder.get(), to.c_str(), kind, claim); error != 0) {
        return error;
    }
    if (claimMade) {
        claimMade(claimOf(claim));
    }
    // The one window left lies between this look and the rename, the next system call (microseconds
    // on a local disk; on a network or FUSE file system one request to its server): another program
    // that removed the claim and made an entry of its own at the name in that moment would have that
    // entry replaced by the plain rename. Nothing that lay at the name before the move can be: the
    // name was free when the claim was made, exclusively. A folder that is not empty is never replaced
    // (the rename refuses), so what can be lost is a file, or an empty folder, made in that moment at
    // a name this move had just claimed. The removal of the claim after a failed rename has the same
    // window.
    const auto now = readClaimMark(calls, toFolder.get(), to.c_str(), 0);
    if (!now) {
        // A claim that went since is not ours to move over. One that could not be read is taken away
        // like any other, by a look of its own that finds it still ours: left, it would stand at the
        // destination with nothing to tell what it is.
        const int error = errno;
        if (error == ENOENT) {
            return EEXIST;
        }
        dropClaim(calls, toFolder.get(), to.c_str(), claim);
        return error;
    }
    if (!isStillTheClaim(claim, *now)) {
        // Someone else's entry holds the name now.
        return EEXIST;
    }
    if (calls.renameat2(fromFolder.get(), from.c_str(), toFolder.get(), to.c_str(), 0) == 0) {
        if (device && !knownToRefuse) {
            refusals->note(*device);
        }
        return 0;
    }
    const int error = errno;
    // A rename its file system did not answer in time (or that a stop gave up on while it was out) may
    // still happen, over this very claim.
    if (error != ETIMEDOUT && error != ECANCELED) {
        dropClaim(calls, toFolder.get(), to.c_str(), claim);
    }
    return error;
}

LeftClaim removeLeftClaim(const FileDescriptor& folder, const std::string& name, const NameClaim& claim,
                          const FileSystemCalls& calls) {
    const auto now = readClaimMark(calls, folder.get(), name.c_str(), 0);
    if (!now) {
        return errno == ENOENT ? LeftClaim::gone : LeftClaim::unreadable;
    }
    const NameClaim seen = claimOf(*now);
    if (seen.identity.device != claim.identity.device || seen.identity.inode != claim.identity.inode ||
        seen.identity.kind != claim.identity.kind ||
        !birthTimesAgree(seen.identity.birthTime, claim.identity.birthTime) ||
        seen.changed != claim.changed || (now->type == S_IFREG && now->size != 0) ||
        (now->type != S_IFREG && now->type != S_IFDIR)) {
        return LeftClaim::notTheClaim;
    }
    // A folder is removed only while empty, whatever was put in it since the look. Between the look and
    // the removal lies the window of the removal of a claim after a failed rename (above).
    if (Watched::unlinkat(folder.get(), name.c_str(), now->type == S_IFDIR ? AT_REMOVEDIR : 0) != 0) {
        return errno == ENOENT                         ? LeftClaim::gone
               : errno == ENOTEMPTY || errno == EEXIST ? LeftClaim::notTheClaim
                                                       : LeftClaim::unreadable;
    }
    return LeftClaim::removed;
}

}  // namespace tovra

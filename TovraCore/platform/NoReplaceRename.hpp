#pragma once

// A rename that never replaces what lies at its destination, on every file system. Where the system
// takes the no-replace rename (renameat2 with RENAME_NOREPLACE) that is all; FUSE file systems without
// the newer rename request (ntfs-3g, exfat-fuse, bindfs, sshfs) and NFS refuse the flag, and there the
// destination's name is first claimed by an empty entry made exclusively, and the plain rename moves
// over that claim alone.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"

namespace tovra {

/// The devices found, during one run, to refuse the no-replace rename for its flag, so that later
/// renames there go to the claim at once instead of asking again.
class NoReplaceRefusals {
public:
    [[nodiscard]] bool refuses(std::uint64_t device) const;
    void note(std::uint64_t device);

private:
    std::vector<std::uint64_t> devices_;
};

/// A time a file system keeps to the nanosecond.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const FileTime&, const FileTime&) = default;
};

/// The empty entry that a rename made to claim its destination's name, as it was made: what tells it
/// from every other entry made at that name since.
struct NameClaim {
    /// Its device, inode and kind, and its birth time where the file system keeps one.
    FileIdentity identity;
    /// When its status last changed, which no later object in its inode shares (the kernel sets it at
    /// every change, and nothing sets it back).
    FileTime changed;

    friend bool operator==(const NameClaim&, const NameClaim&) = default;
};

/// Told of a claim once it is made, before anything is renamed over it, so that the caller can record
/// it: a process killed in between leaves the claim behind, which only such a record proves to be one.
using ClaimMade = std::function<void(const NameClaim& claim)>;

/// Whether `error`, the answer to a no-replace rename, refuses the flag itself rather than the move:
/// EINVAL (FUSE without the newer rename request, NFS), ENOSYS or EOPNOTSUPP.
[[nodiscard]] bool refusesNoReplace(int error);

/// Renames the entry `from` of the folder `fromFolder` to the name `to` in the folder `toFolder`
/// without ever replacing an entry there. 0 when it moved, else the errno of what failed, as the
/// no-replace rename gives them: EEXIST when `to` is taken, ENOENT when `from` is gone, EXDEV, ...
///
/// First the no-replace rename, through `calls`. When the file system refuses the flag
/// (`refusesNoReplace`), or `refusals` already knows that `toFolder`'s device does: `to` is claimed
/// by an empty entry of the kind `kind` (a folder for a folder, an empty file for anything else)
/// made exclusively and without following a link; right before the plain rename (through `calls`)
/// the claim is read again through `toFolder` and must still be that very entry, and a file still
/// empty (else EEXIST); a rename that fails then, or a look at the claim that fails (other than for
/// a claim gone), takes the claim away again while it is still ours and empty. The looks at the claim
/// go through `calls` too. `claimMade`, when given, is told of the claim right after it is made. A
/// device is noted in `refusals` (when given) only once a plain rename over a claim succeeded there
/// after the flag was refused, so that an EINVAL the move itself earned (a folder into itself) notes
/// nothing.
[[nodiscard]] int renameWithoutReplacing(const FileDescriptor& fromFolder, const std::string& from,
                                         const FileDescriptor& toFolder, const std::string& to, FileKind kind,
                                         const FileSystemCalls& calls, NoReplaceRefusals* refusals = nullptr,
                                         const ClaimMade& claimMade = {});

/// What `removeLeftClaim` found at the claim's name.
enum class LeftClaim {
    /// The claim, still as made and empty: removed.
    removed,
    /// Nothing is there any more.
    gone,
    /// Something else is there (the item that was moved over the claim, an entry made since), or the
    /// claim is no longer empty or was changed: left as it is.
    notTheClaim,
    /// It could not be looked at: left as it is.
    unreadable,
};

/// Removes the entry `name` of the folder `folder` when it is still the claim `claim` as made (the same
/// device, inode, kind, birth time where kept, and status change time) and still empty: a claim left by
/// a process killed between the claim and its rename. Anything else is left as it is. Looks through
/// `calls`, asking the server itself on a network or FUSE file system.
[[nodiscard]] LeftClaim removeLeftClaim(const FileDescriptor& folder, const std::string& name,
                                        const NameClaim& claim,
                                        const FileSystemCalls& calls = FileSystemCalls::system());

}  // namespace tovra

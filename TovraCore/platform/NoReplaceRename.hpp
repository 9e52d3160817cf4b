#pragma once

// A rename that never replaces what lies at its destination, on every file system. Where the system
// takes the no-replace rename (renameat2 with RENAME_NOREPLACE) that is all; FUSE file systems without
// the newer rename request (ntfs-3g, exfat-fuse, bindfs, sshfs) and NFS refuse the flag, and there the
// destination's name is first claimed by an empty entry made exclusively, and the plain rename moves
// over that claim alone.

#include <cstdint>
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
/// empty (else EEXIST); a rename that fails then takes the claim away again while it is still ours
/// and empty. A device is noted in `refusals` (when given) only once a plain rename over a claim
/// succeeded there after the flag was refused, so that an EINVAL the move itself earned (a folder
/// into itself) notes nothing.
[[nodiscard]] int renameWithoutReplacing(const FileDescriptor& fromFolder, const std::string& from,
                                         const FileDescriptor& toFolder, const std::string& to, FileKind kind,
                                         const FileSystemCalls& calls, NoReplaceRefusals* refusals = nullptr);

}  // namespace tovra

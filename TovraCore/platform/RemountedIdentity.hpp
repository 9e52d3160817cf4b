#pragma once

// An item recorded on a file system that an automount point mounts (a share under /net/<server>,
// autofs's maps) may be looked at again after the automount expired and was mounted anew: the same
// share, its objects the same, but on a new superblock, which the kernel gives a new device number.
// Its recorded identity then no longer matches by device alone.

#include <string_view>
#include <vector>

#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/MountTable.hpp"

namespace tovra {

/// The identity the object recorded as `recorded` at `path` (absolute, as written) is to have now, by
/// the mount table `entries`: `recorded` with the device of the file system that now holds the path
/// (`MountTable::entryHolding`), when that file system lies at or below an automount point (autofs)
/// holding the path, and the recorded device is that of no file system of the table any more (the one
/// seen then is gone, as after the automount expired). Otherwise `recorded` unchanged: the device is
/// compared as recorded everywhere else. Inode, kind, birth time and generation are always compared as
/// recorded. Decided from the table alone.
[[nodiscard]] FileIdentity identityAfterRemount(const FileIdentity& recorded, std::string_view path,
                                                const std::vector<MountTable::MountEntry>& entries);

}  // namespace tovra

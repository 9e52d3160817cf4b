#pragma once

// What a walk of a file tree reports for each entry (see DirectoryWalk).

#include <sys/stat.h>

#include <string_view>

namespace tovra {

/// What kind of entry the walk reports.
enum class WalkInfo {
    /// A directory on the way in.
    directoryPre,
    /// A directory on the way out; also right after a skip, and for a mount point that is not entered.
    directoryPost,
    file,
    /// A symbolic link, with or without a target.
    symlink,
    /// Devices, sockets, FIFOs, cycles and everything else.
    other,
    /// A directory that cannot be listed (reported after its `directoryPre`, with no `directoryPost`), a
    /// directory whose listing failed partway (reported in place of its `directoryPost`), or an entry
    /// without status (all-zero `stat`).
    unreadable,
};

/// One reported entry. `path` and `name` point into the walk's own buffers: they are valid only during
/// the visit, so copy them to keep them.
struct WalkEntry {
    std::string_view path;
    /// The last path component of `path` (for the root, the last component of the root path).
    std::string_view name;
    /// 0 for the root.
    int level = 0;
    WalkInfo info = WalkInfo::other;
    /// The entry's `lstat` record; all zeros when the walk has none.
    struct stat stat {};
};

}  // namespace tovra

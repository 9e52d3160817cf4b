#pragma once

// A callback-driven walk over a file tree with the events of fts: physical (links are reported, never
// followed), without changing the working directory, in the order the directories list their entries.
// The walk itself is TovraCore/platform/DirectoryWalk, which works relative to directory descriptors.

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

namespace tovra::FTSWalker {

/// What kind of entry the walk reports.
enum class Info {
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

/// The visitor's answer. `skip` keeps the walk out of a directory reported as `directoryPre`.
enum class Decision { continueWalk, skip, stop };

/// One reported entry. `path` and `name` point into the walk's own buffers: they are valid only during
/// the visit, so copy them to keep them.
struct Entry {
    std::string_view path;
    /// The last path component of `path` (for the root, the last component of the root path).
    std::string_view name;
    /// 0 for the root.
    int level = 0;
    Info info = Info::other;
    /// The entry's `lstat` record; all zeros when the walk has none.
    struct stat stat {};
};

/// The entry kind for a value of `fts_info`.
[[nodiscard]] Info infoFor(int ftsInfo);

/// Walks the tree under `root`, calling `visit` for every entry, the root included. Crosses onto other
/// devices only when `crossDevices` is true. Returns false only when the walk cannot start (an empty
/// root, or one with a NUL byte); stopping from `visit` is a normal end.
bool walk(const std::string& root, bool crossDevices, const std::function<Decision(const Entry&)>& visit);

}  // namespace tovra::FTSWalker

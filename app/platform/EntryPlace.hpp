#pragma once

// The place of a file that is about to be written, reached by descriptors, so that the folder checked
// is the folder written: each folder on the way is opened where it is, never through a link that
// appears in its place later. A symbolic link on the way is followed only where the user running this
// program may trust it, as the kernel's protected links (fs.protected_symlinks) are, but stricter: a
// link of the path's last name, and each link it leads through at that place, is followed only when
// the link and its folder belong to the effective user, and then only to a regular file of that user,
// or to a missing name in a folder of that user. Run as root with another user's folders (sudo -E),
// that user's links therefore never make root write into root's files or folders.

#include <sys/stat.h>

#include <optional>
#include <string>

#include "TovraCore/platform/FileDescriptor.hpp"

namespace tovra::app {

struct EntryPlace {
    /// The folder that holds the entry, open for reading.
    FileDescriptor folder;
    /// The entry's name in that folder.
    std::string name;
    /// The entry's own status (never a link's: a link there was followed); absent when there is none.
    std::optional<struct stat> status;
    /// Whether the path's last name is a link that led here.
    bool isLinked = false;
};

/// The place of the entry at the absolute `path` (walked as PathWalk.hpp says, each folder held), or
/// absent where the way cannot be opened or is not trusted. A link among the folders on the way is
/// followed when it and its folder belong to one owner, the effective user or root (a system's own
/// layout, such as /home leading to /var/home); the last name's links as said above. With
/// `makeFolders`, missing folders on the way are made (mode 0700), also where a link among the folders
/// leads, but never where the last name's link leads.
[[nodiscard]] std::optional<EntryPlace> openEntryPlace(const std::string& path, bool makeFolders);

}  // namespace tovra::app

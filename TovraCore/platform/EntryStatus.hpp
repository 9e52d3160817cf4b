#pragma once

// What statx tells of one file-system entry, read without following a symbolic link: its identity
// (birth time included where the file system records one, else the inode's generation of a regular
// file or folder where the file system gives one), the mount that holds it, its owner and mode.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileIdentity.hpp"

namespace tovra {

struct EntryStatus {
    FileIdentity identity;
    /// The id of the mount that holds the entry, as /proc/self/mountinfo numbers mounts; absent where
    /// the kernel does not tell it (before Linux 5.8).
    std::optional<std::uint64_t> mountID;
    uid_t owner = 0;
    mode_t mode = 0;
};

/// The kind of an object from its mode: directory, regular file, or other (links included).
[[nodiscard]] FileKind fileKindOf(mode_t mode);

/// The status of the entry `name` of the folder `folder` (an open descriptor, or AT_FDCWD with a
/// path); with an empty `name`, of `folder` itself. Absent when statx fails, with its errno in
/// `error`.
[[nodiscard]] std::optional<EntryStatus> statusAt(int folder, const char* name, int& error);

/// The same for what `name` leads to: a final symbolic link is followed.
[[nodiscard]] std::optional<EntryStatus> statusThroughLinkAt(int folder, const char* name, int& error);

/// The identity of the entry `name` of `folder` (see `statusAt`), read without following a link;
/// absent when statx fails, with its errno in `error`.
[[nodiscard]] std::optional<FileIdentity> identityAt(const FileDescriptor& folder, const std::string& name,
                                                     int& error);

}  // namespace tovra

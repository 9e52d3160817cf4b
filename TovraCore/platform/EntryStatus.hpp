#pragma once

// What statx tells of one file-system entry, read without following a symbolic link: its identity
// (birth time included where the file system records one, else the inode's generation of a regular
// file or folder where the file system gives one), the mount that holds it, its owner and mode. Every
// reader of identities is here: of an entry of an open folder, of a path, and of the folders that
// hold a path.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
/// `error`. Where the file system records no birth time, a regular file or folder is opened to read
/// its generation: without following a link and checked against the status first, then for reading
/// without blocking (no other object is ever opened, and a FIFO never is); the generation stays
/// absent when that fails.
[[nodiscard]] std::optional<EntryStatus> statusAt(int folder, const char* name, int& error);

/// The same for what `name` leads to: a final symbolic link is followed.
[[nodiscard]] std::optional<EntryStatus> statusThroughLinkAt(int folder, const char* name, int& error);

/// The identity of the entry `name` of `folder` (see `statusAt`), read without following a link;
/// absent when statx fails, with its errno in `error`.
[[nodiscard]] std::optional<FileIdentity> identityAt(const FileDescriptor& folder, const std::string& name,
                                                     int& error);

namespace FS {

/// Device, inode, kind and (where the file system records one) birth time, else generation (see
/// `FileIdentity` and `statusAt`), read without following a link; absent when that fails. The device
/// keeps all 64 bits.
[[nodiscard]] std::optional<FileIdentity> identity(const std::string& path);

/// The same for what `path` leads to, a final symbolic link followed.
[[nodiscard]] std::optional<FileIdentity> identityThroughLink(const std::string& path);

/// The identities of the folders that hold the absolute `path`, nearest first, up to "/": the folders it
/// really lies in, so that a symbolic link on the way stands for the folder it leads to (its parent is
/// then resolved). Empty when the parent cannot be found; it ends early at a folder that cannot be
/// looked at.
[[nodiscard]] std::vector<FileIdentity> holdingFolders(const std::string& path);

}  // namespace FS

}  // namespace tovra

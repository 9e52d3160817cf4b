#pragma once

// Where an entry lies: the mount that holds it and its device.

#include <cstdint>
#include <optional>
#include <string>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/MountTable.hpp"

namespace tovra {

/// Where an entry lies: the mount that holds it and its device. Two entries with one place can be
/// renamed into each other's folders; a folder whose place differs from its parent's is the top of
/// a mount (or of a file system inside one).
struct Placement {
    /// statx's mount id, else that of the mount /proc/self/mountinfo lists for the entry's path;
    /// absent when neither tells.
    std::optional<std::uint64_t> mountID;
    std::uint64_t device = 0;

    friend bool operator==(const Placement&, const Placement&) = default;
};

/// The place of an entry whose status is `status` and whose path is `path` (canonical); `table` is
/// asked only when the status gives no mount id.
[[nodiscard]] Placement placementOf(const EntryStatus& status, const std::string& path,
                                    MountTable::LazyTable& table);

/// The place of the entry `name` of `folder` (the folder itself for an empty name), whose path is
/// `path` (canonical); `table` is asked only when statx gives no mount id. Absent when statx fails,
/// with its errno in `error`.
[[nodiscard]] std::optional<Placement> placementAt(const FileDescriptor& folder, const std::string& name,
                                                   const std::string& path, MountTable::LazyTable& table,
                                                   int& error);

}  // namespace tovra

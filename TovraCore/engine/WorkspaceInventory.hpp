#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "TovraCore/engine/ProjectRef.hpp"
#include "TovraCore/engine/ScanOptions.hpp"
#include "TovraCore/engine/WalkPool.hpp"
#include "TovraCore/platform/Date.hpp"
#include "TovraCore/platform/DirectoryWalk.hpp"
#include "TovraCore/platform/UserFolders.hpp"

namespace tovra {

/// A large file or an installer found in the scan folders.
struct LargeFileRef {
    std::string path;
    /// Logical size in bytes.
    std::int64_t size = 0;
    /// Allocated bytes: the file's 512-byte blocks.
    std::int64_t allocated = 0;
    /// Whole seconds of the modification time.
    Date modified{};
    /// The content is not on the disk; never true on Linux.
    bool dataless = false;

    friend bool operator==(const LargeFileRef&, const LargeFileRef&) = default;
};

/// A folder the walks entered, some of whose entries have names that are not valid UTF-8: those were
/// skipped (a folder of such a name is not entered), the rest of the folder was walked.
struct SkippedNames {
    std::string folder;
    std::int64_t count = 0;

    friend bool operator==(const SkippedNames&, const SkippedNames&) = default;
};

/// What one walk of the scan folders found for the adapters. Every path in it is valid UTF-8 and
/// shorter than the system's limit (PATH_MAX), so that each one can be named to the system.
struct WorkspaceInventory {
    /// At most this many folders are recorded from the walks in each of the lists of what could not be
    /// walked (roots that cannot be opened are always recorded).
    static constexpr std::size_t kMaxUnreadableFromWalks = 200;

    /// In the order found; each project once.
    std::vector<ProjectRef> projects;
    std::vector<LargeFileRef> largeFiles;
    std::vector<LargeFileRef> installers;
    /// Roots that cannot be opened, and entries the walks could not read.
    std::vector<std::string> unreadable;
    /// The folders holding names that are not valid UTF-8, each once, with how many such names it holds.
    std::vector<SkippedNames> skippedNames;
    /// The folders holding entries whose paths are too long to name to the system (PATH_MAX bytes or
    /// more), each once: those entries were neither recorded nor entered.
    std::vector<std::string> pathsTooLong;
    /// The folders inside the roots that lie on another file system (a disk mounted there), which the
    /// walks passed over because other volumes are not entered, each once.
    std::vector<std::string> otherFileSystems;
    /// The walk stopped because the scan was cancelled; the lists hold what was found before.
    bool cancelled = false;

    /// Walks each root in order (a root listed twice is walked twice). A root that is missing or is not a
    /// directory (a link to one included) is ignored. Uses the options' thresholds and whether other
    /// volumes may be entered. Installers are looked for below the Download folder of `folders` only (in
    /// either form). Version-control, dependency and build-output folders, bundles, Xcode project
    /// packages, Unity output folders, Trash folders (".Trash", ".Trash-<uid>") and the home Trash of
    /// `folders` (in either form) are not entered, and the mount points of `neverTouched` not even
    /// looked at unless their file systems answered. `stop` is checked at every entry. With a pool, each
    /// root's tree is spread over its workers; the lists are the same as without one.
    [[nodiscard]] static WorkspaceInventory build(const std::vector<std::string>& roots,
                                                  const ScanOptions& options, const UserFolders& folders,
                                                  std::stop_token stop = {}, WalkPool* pool = nullptr,
                                                  MountPointsNeverTouched neverTouched = {});

    friend bool operator==(const WorkspaceInventory&, const WorkspaceInventory&) = default;
};

}  // namespace tovra

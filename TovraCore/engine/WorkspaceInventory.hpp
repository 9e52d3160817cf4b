#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "TovraCore/engine/ProjectRef.hpp"
#include "TovraCore/engine/ScanOptions.hpp"
#include "TovraCore/engine/WalkPool.hpp"
#include "TovraCore/platform/Date.hpp"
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

/// What one walk of the scan folders found for the adapters. Every path in it is valid UTF-8: an entry
/// whose name is not is recorded as an unreadable entry of its folder, and a folder of such a name is not
/// entered (nothing below it could be recorded).
struct WorkspaceInventory {
    /// At most this many unreadable paths are recorded from the walks (roots that cannot be opened are
    /// always recorded).
    static constexpr std::size_t kMaxUnreadableFromWalks = 200;

    /// In the order found; each project once.
    std::vector<ProjectRef> projects;
    std::vector<LargeFileRef> largeFiles;
    std::vector<LargeFileRef> installers;
    /// Roots that cannot be opened, and entries the walks could not read.
    std::vector<std::string> unreadable;
    /// The walk stopped because the scan was cancelled; the lists hold what was found before.
    bool cancelled = false;

    /// Walks each root in order (a root listed twice is walked twice). A root that is missing or is not a
    /// directory (a link to one included) is ignored. Uses the options' thresholds and whether other
    /// volumes may be entered. Installers are looked for below the Download folder of `folders` only (in
    /// either form). Version-control, dependency and build-output folders, bundles, Xcode project
    /// packages, Unity output folders, Trash folders (".Trash", ".Trash-<uid>") and the home Trash of
    /// `folders` (in either form) are not entered. `stop` is checked at every entry. With a pool, each
    /// root's tree is spread over its workers; the lists are the same as without one.
    [[nodiscard]] static WorkspaceInventory build(const std::vector<std::string>& roots,
                                                  const ScanOptions& options, const UserFolders& folders,
                                                  std::stop_token stop = {}, WalkPool* pool = nullptr);

    friend bool operator==(const WorkspaceInventory&, const WorkspaceInventory&) = default;
};

}  // namespace tovra

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

/// The inputs of one scan.
struct ScanOptions {
    /// The scan folders, already resolved to real paths by the caller.
    std::vector<std::string> selectedRoots;
    /// Minimum size in bytes of a large file.
    std::int64_t largeFileThreshold = 0;
    /// Minimum size in bytes of an installer in the Downloads folder.
    std::int64_t installerThreshold = 0;
    /// Whether the walk of the scan folders may cross into other volumes.
    bool includeExternalVolumes = false;
    /// How many worker threads walk the file trees of the scan side by side; absent: one per core.
    /// Values below 1 count as 1, values above the number of cores as that number. The results of a scan
    /// are the same whatever the number.
    std::optional<int> poolSize{};

    friend bool operator==(const ScanOptions&, const ScanOptions&) = default;
};

}  // namespace tovra

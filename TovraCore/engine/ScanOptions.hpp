#pragma once

#include <cstdint>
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

    friend bool operator==(const ScanOptions&, const ScanOptions&) = default;
};

}  // namespace tovra

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/platform/FileSystemAnswers.hpp"

namespace tovra {

/// The inputs of one scan.
struct ScanOptions {
    /// The scan folders as the user chose them; the scan resolves them to their real paths.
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
    /// How long a file system that may not answer (a network share, FUSE, an automount point, a virtual
    /// machine's share) is given to answer the scan's question, by its type; one that misses it is not
    /// scanned.
    AnswerDeadlines answerDeadline{};

    friend bool operator==(const ScanOptions&, const ScanOptions&) = default;
};

}  // namespace tovra

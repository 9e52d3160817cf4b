#pragma once

// What the core's command-line benchmarks share: the peak memory of the process so far, a small file
// written in one go, and putting back every item a run moved to the Trash.

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "TovraCore/execution/ExecutionReport.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"

namespace tovra::bench {

/// The peak resident memory of this process so far, in KiB.
inline long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Writes `content` as the whole file at `path`; false when that failed.
inline bool writeFile(const std::string& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    return std::fclose(file) == 0 && written;
}

/// Puts every item of `report` that went to the Trash back where it came from, with the home Trash in
/// `dataHome`; how many came back.
inline long restoreEveryItem(const ExecutionReport& report, const std::string& dataHome) {
    long restored = 0;
    for (const auto& result : report.items) {
        if (result.trashedPath && result.item.target.path) {
            const auto outcome = TrashRestorer::restore(
                {*result.trashedPath, *result.item.target.path, result.originalIdentity}, *result.item.target.path,
                dataHome);
            restored += outcome.kind == RestoreOutcome::Kind::restored ? 1 : 0;
        }
    }
    return restored;
}

}  // namespace tovra::bench

#pragma once

// What the core's command-line benchmarks share: the peak memory of the process so far, and a small
// file written in one go.

#include <sys/resource.h>

#include <cstdio>
#include <string>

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

}  // namespace tovra::bench

#pragma once

// A scan set up the way the application sets it up, for the command-line tools that run one.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/engine/DiskScanner.hpp"
#include "TovraCore/model/Saturating.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra::bench {

inline constexpr std::int64_t kCommandOutputLimit = 4 * 1024 * 1024;
inline constexpr std::int64_t kInstallerThreshold = 50'000'000;
inline constexpr int kMaxConcurrentAdapters = 3;

/// The options of a scan of `folders`, each resolved to its real path; a folder that does not resolve
/// is left out. The large-file threshold is given in megabytes of 1,000,000 bytes.
[[nodiscard]] inline ScanOptions appScanOptions(const std::vector<std::string>& folders,
                                                std::int64_t largeFileMB) {
    ScanOptions options;
    for (const auto& folder : folders) {
        if (auto resolved = FS::canonicalPath(folder)) {
            options.selectedRoots.push_back(std::move(*resolved));
        }
    }
    options.largeFileThreshold = saturatingMul(largeFileMB, 1'000'000);
    options.installerThreshold = kInstallerThreshold;
    options.includeExternalVolumes = false;
    return options;
}

/// The scanner of `home` with the shipped rules, the allow-listed command runner and the adapter limit
/// of the application.
[[nodiscard]] inline DiskScanner appScanner(std::vector<std::shared_ptr<const ScannerAdapter>> adapters,
                                            std::shared_ptr<const ProcessListing> processListing,
                                            std::string home) {
    return DiskScanner{std::move(adapters),
                       RuleBook::load(),
                       std::make_shared<ProcessCommandRunner>(kCommandOutputLimit),
                       std::move(processListing),
                       std::move(home),
                       kMaxConcurrentAdapters};
}

}  // namespace tovra::bench

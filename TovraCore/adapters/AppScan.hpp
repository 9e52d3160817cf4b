#pragma once

// A scan set up the way the application sets it up: the scan folders as chosen (the scan resolves
// them), decimal megabytes for the large-file threshold, the allow-listed command runner with its output cap
// and at most three adapters at a time. The application and the command-line tools build their scans here.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TovraCore/engine/DiskScanner.hpp"

namespace tovra {

/// The most bytes kept of each output stream of a tool the scan runs (4 MiB).
inline constexpr std::int64_t kAppCommandOutputLimit = 4 * 1024 * 1024;
/// The smallest installer the scan reports, in bytes; no setting changes it.
inline constexpr std::int64_t kAppInstallerThreshold = 50'000'000;
inline constexpr int kAppMaxConcurrentAdapters = 3;

/// The options of a scan of `folders`, in their order, taken as they are: nothing is looked at here,
/// so that the window's thread may build them however the folders' disks answer (the scanner resolves
/// them, leaving out a folder that does not resolve). The large-file threshold is `largeFileMB`
/// megabytes of 1,000,000 bytes, saturating at the largest byte count. External volumes are never
/// crossed. The file trees are walked by the scanner's default pool, one walker per core: the stored
/// settings have no field for its size.
[[nodiscard]] ScanOptions appScanOptions(const std::vector<std::string>& folders, std::int64_t largeFileMB);

/// The scanner of `home` over `adapters` and `rules`, with the allow-listed command runner and the
/// application's adapter limit.
[[nodiscard]] DiskScanner appScanner(std::vector<std::shared_ptr<const ScannerAdapter>> adapters,
                                     RuleBook rules, std::shared_ptr<const ProcessListing> processListing,
                                     std::string home);

}  // namespace tovra

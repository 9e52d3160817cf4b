/*
 * Builds the scan options and the scanner that the application and the tools share, filling in the
 * header's fixed installer threshold, output cap and adapter limit.
 */
#include "TovraCore/adapters/AppScan.hpp"

#include <utility>

#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/model/Saturating.hpp"

namespace tovra {

ScanOptions appScanOptions(const std::vector<std::string>& folders, std::int64_t largeFileMB) {
    ScanOptions options;
    options.selectedRoots = folders;
    // Megabytes are decimal and saturating: 500 becomes 500,000,000 bytes, and a product that
    // would overflow stays at the largest byte count.
    options.largeFileThreshold = saturatingMul(largeFileMB, 1'000'000);
    options.installerThreshold = kAppInstallerThreshold;
    options.includeExternalVolumes = false;
    return options;
}

DiskScanner appScanner(std::vector<std::shared_ptr<const ScannerAdapter>> adapters, RuleBook rules,
                       std::shared_ptr<const ProcessListing> processListing, std::string home) {
    return DiskScanner{std::move(adapters),
                       std::move(rules),
                       std::make_shared<ProcessCommandRunner>(kAppCommandOutputLimit),
                       std::move(processListing),
                       std::move(home),
                       kAppMaxConcurrentAdapters};
}

}  // namespace tovra

#include "app/platform/DiskScanRunner.hpp"

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/engine/SystemProcessListing.hpp"

namespace tovra::app {

DiskScanRunner::DiskScanRunner() : adapters_(DefaultAdapters::all()) {
}

std::int64_t DiskScanRunner::adapterCount() const {
    return static_cast<std::int64_t>(adapters_.size());
}

ScanSession DiskScanRunner::run(const ScanRequest& request, const Progress& progress, std::stop_token stop) {
    const DiskScanner scanner =
        appScanner(adapters_, request.rules, std::make_shared<SystemProcessListing>(), request.home);
    return scanner.scan(request.options, request.protectedEntries, progress, std::move(stop));
}

}  // namespace tovra::app

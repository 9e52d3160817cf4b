/*
 * Runs a disk scan by building the core scanner anew for each request and giving it this runner's
 * command runner. The default constructor supplies a process-based runner with the application's
 * output limit and the system process listing. The other constructor takes both as given, while
 * the adapters come from DefaultAdapters::all() in either case. The request's options, protected
 * entries, progress and stop token pass straight to the scan.
 */
#include "app/platform/DiskScanRunner.hpp"

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/engine/SystemProcessListing.hpp"

namespace tovra::app {

DiskScanRunner::DiskScanRunner()
    : DiskScanRunner(std::make_shared<ProcessCommandRunner>(kAppCommandOutputLimit),
                     std::make_shared<SystemProcessListing>()) {
}

DiskScanRunner::DiskScanRunner(std::shared_ptr<const CommandRunning> runner,
                               std::shared_ptr<const ProcessListing> processes)
    : adapters_(DefaultAdapters::all()), runner_(std::move(runner)), processes_(std::move(processes)) {
}

std::int64_t DiskScanRunner::adapterCount() const {
    return static_cast<std::int64_t>(adapters_.size());
}

ScanSession DiskScanRunner::run(const ScanRequest& request, const Progress& progress, std::stop_token stop) {
    DiskScanner scanner = appScanner(adapters_, request.rules, processes_, request.home);
    // The application's scanner settings, with this runner's tools.
    scanner.runner = runner_;
    return scanner.scan(request.options, request.protectedEntries, progress, std::move(stop));
}

}  // namespace tovra::app

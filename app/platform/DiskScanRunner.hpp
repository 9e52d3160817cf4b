#pragma once

#include <memory>
#include <vector>

#include "TovraCore/engine/CommandRunning.hpp"
#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/ScannerAdapter.hpp"
#include "app/model/ScanRunner.hpp"

namespace tovra::app {

/// The application's scan: the core scanner over the eleven adapters, with the allow-listed command
/// runner and the system's process listing.
class DiskScanRunner final : public ScanRunner {
public:
    DiskScanRunner();
    /// The same scan with the given tools and process table, so that it need not depend on what the
    /// machine has installed or running.
    DiskScanRunner(std::shared_ptr<const CommandRunning> runner,
                   std::shared_ptr<const ProcessListing> processes);

    [[nodiscard]] std::int64_t adapterCount() const override;
    [[nodiscard]] ScanSession run(const ScanRequest& request, const Progress& progress,
                                  std::stop_token stop) override;

private:
    std::vector<std::shared_ptr<const ScannerAdapter>> adapters_;
    std::shared_ptr<const CommandRunning> runner_;
    std::shared_ptr<const ProcessListing> processes_;
};

}  // namespace tovra::app

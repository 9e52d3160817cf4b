// The scanning road: a request becomes a scan on the model's thread, its progress moves the scan
// state, and its session replaces the previous one and carries the selection over.

#include <utility>

#include "TovraCore/adapters/AppScan.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/QueuedCall.hpp"

namespace tovra::app {

void AppModel::startScan() {
    assertMainThread();
    if (isScanning(scanState_) || quitting_ || !environment_.makeScanRunner) {
        return;
    }
    ScanRequest request{appScanOptions(settings_.selectedRoots, settings_.largeFileThresholdMB),
                        settings_.protectedEntries, rules_, environment_.home};
    std::unique_ptr<ScanRunner> runner = environment_.makeScanRunner();
    assignScanState(ScanScanning{0, runner->adapterCount()});

    // The last scan's thread has already handed over its session; only its end is waited for.
    if (scanTask_.joinable()) {
        scanTask_.join();
    }
    scanTask_ = std::jthread([this, runner = std::move(runner),
                              request = std::move(request)](std::stop_token stop) {
        // Both hand-overs are queued to the model, which drops them if it is gone by then.
        const ScanRunner::Progress progress = [this](const ScanProgress& report) {
            queueCall(this, [this, report] { applyScanProgress(report); });
        };
        std::optional<ScanSession> session;
        try {
            session = runner->run(request, progress, stop);
        } catch (...) {
            // A runner never throws; should one, the scan ends without replacing the session.
        }
        queueCall(this, [this, session = std::move(session)]() mutable { finishScan(std::move(session)); });
    });
}

void AppModel::cancelScan() {
    assertMainThread();
    if (isScanning(scanState_)) {
        scanTask_.request_stop();
    }
}

void AppModel::applyScanProgress(const ScanProgress& progress) {
    // A report that arrives after the finish changes nothing.
    if (isScanning(scanState_)) {
        assignScanState(ScanScanning{progress.completedAdapters, progress.totalAdapters});
    }
}

void AppModel::finishScan(std::optional<ScanSession> session) {
    if (!session) {
        assignScanState(ScanIdle{});
        return;
    }
    // A cancelled scan's session replaces the previous one too.
    assignSession(std::move(session));
    stores_.session->save(*session_);
    assignManualOverrides(reducedOverrides(session_->findings, manualOverrides_));
    assignSelection(reducedSelection(session_->findings, selection_, manualOverrides_));
    assignScanState(ScanIdle{});
    if (session_->disk) {
        assignDisk(session_->disk);
    }
}

}  // namespace tovra::app

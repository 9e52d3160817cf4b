// The scanning road: a request becomes a scan on the model's thread, its progress moves the scan
// state, and its session replaces the previous one and carries the selection over.

#include <QTimer>

#include <utility>

#include "TovraCore/adapters/AppScan.hpp"
#include "app/model/AppModel.hpp"

namespace tovra::app {

void AppModel::startScan() {
    assertMainThread();
    if (isScanning(scanState_) || quitting_ || !environment_.makeScanRunner) {
        return;
    }
    if (rootsUnread_ && settings_.selectedRoots.empty()) {
        // The first scan folders could not be read for want of a thread: they are asked again.
        readDefaultRootsOffThread();
    }
    if (rootsLook_.isPending()) {
        // The first scan folders are still being read: the scan starts with them.
        scanAfterRoots_ = true;
        return;
    }
    std::unique_ptr<ScanRunner> runner = environment_.makeScanRunner();
    assignScanState(ScanScanning{0, runner->adapterCount()});

    // The last scan's thread has handed over its session and is about to end, unless the scan ended in
    // the user's view: a thread held by a share that does not answer is left to end alone.
    if (!std::exchange(scanEndedInView_, false)) {
        scanWorker_.waitUntil(std::chrono::steady_clock::now() + kStopPatience);
    }
    const std::uint64_t scan = ++scanNumber_;
    // The folders are resolved on the scan's thread: one may lead onto a share that does not answer.
    const bool started = scanWorker_.start([this, link = link_, runner = std::move(runner), scan,
                                            roots = settings_.selectedRoots,
                                            largeFileMB = settings_.largeFileThresholdMB,
                                            protectedEntries = settings_.protectedEntries, rules = rules_,
                                            home = environment_.home](std::stop_token stop) mutable {
        // Both hand-overs go through the link, which drops them once the model is gone; `this` is
        // used only on the model's thread. The progress holds the link itself: a runner may report
        // after this function, and all it holds, is gone.
        const ScanRunner::Progress progress = [this, link, scan](const ScanProgress& report) {
            link->queue([this, scan, report] { applyScanProgress(scan, report); });
        };
        std::optional<ScanSession> session;
        try {
            const ScanRequest request{appScanOptions(roots, largeFileMB), std::move(protectedEntries),
                                      std::move(rules), std::move(home)};
            session = runner->run(request, progress, stop);
        } catch (...) {
            // A runner never throws; should one, the scan ends without replacing the session.
        }
        link->queue(
            [this, scan, session = std::move(session)]() mutable { finishScan(scan, std::move(session)); });
    });
    ThreadRefusals refusals = threadRefusals_;
    refusals.scan = !started;
    noteThreadRefusals(refusals);
    if (!started) {
        // No thread for the scan: it never began, and the summary says why.
        assignScanState(ScanIdle{});
    }
}

void AppModel::cancelScan() {
    assertMainThread();
    if (!isScanning(scanState_)) {
        return;
    }
    scanWorker_.requestStop();
    // A scan held by a share that stopped answering never notices the stop: it ends in the view.
    QTimer::singleShot(kStopPatience, this, [this, scan = scanNumber_] {
        if (scan == scanNumber_ && isScanning(scanState_) && scanWorker_.isRunning()) {
            ++scanNumber_;
            scanEndedInView_ = true;
            assignScanState(ScanIdle{});
        }
    });
}

void AppModel::applyScanProgress(std::uint64_t scan, const ScanProgress& progress) {
    // A report that arrives after the finish, or from a scan that ended in the view, changes nothing.
    if (scan == scanNumber_ && isScanning(scanState_)) {
        assignScanState(ScanScanning{progress.completedAdapters, progress.totalAdapters});
    }
}

void AppModel::finishScan(std::uint64_t scan, std::optional<ScanSession> session) {
    if (scan != scanNumber_) {
        return;
    }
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

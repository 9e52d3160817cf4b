// The disk monitor: a repeating tick that reads the disk that holds the home folder, keeps the low-disk
// alert's state, posts the alert, and starts the daily scan.

#include <utility>

#include "TovraCore/model/DiskAlert.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/DiskMonitor.hpp"

namespace tovra::app {

void AppModel::startMonitor() {
    if (monitorTimer_ == nullptr) {
        monitorTimer_ = new QTimer(this);
        connect(monitorTimer_, &QTimer::timeout, this, &AppModel::monitorTick);
    }
    monitorTimer_->start(environment_.monitorInterval);
    // The first tick takes the reading start-up has just made rather than reading the disk twice.
    if (disk_) {
        applyMonitorReading(*disk_);
    }
}

void AppModel::monitorTick() {
    assertMainThread();
    readDiskThen([this](std::optional<DiskMetrics> reading) {
        if (reading) {
            applyMonitorReading(std::move(*reading));
        }
    });
}

bool AppModel::isDiskLow() const {
    return disk_ && DiskAlertEvaluator::isLow(*disk_, settings_.alertPolicy());
}

void AppModel::applyMonitorReading(DiskMetrics reading) {
    assignDisk(reading);
    const Date now = environment_.now();

    const DiskAlertDecision decision =
        DiskAlertEvaluator::evaluate(reading, settings_.alertPolicy(), settings_.alertState, now);
    if (decision.state != settings_.alertState) {
        AppSettings settings = settings_;
        settings.alertState = decision.state;
        setSettings(std::move(settings));
    }
    // With notifications off the alert still counts: the state above is already disarmed and stamped.
    if (decision.alert && settings_.notificationsEnabled && environment_.notifier) {
        environment_.notifier->post(lowDiskNotification(reading));
    }

    if (isDailyScanDue(settings_, !isScanning(scanState_) && !quitting_, now)) {
        // Stored when the scan starts, so a scan that is cancelled still counts as today's.
        AppSettings settings = settings_;
        settings.lastDailyScan = now;
        setSettings(std::move(settings));
        startScan();
    }
}

}  // namespace tovra::app

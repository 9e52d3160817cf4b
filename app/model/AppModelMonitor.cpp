// The disk monitor: a repeating tick that reads the disk that holds the home folder.

#include "app/model/AppModel.hpp"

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
    if (auto reading = environment_.readDisk()) {
        applyMonitorReading(std::move(*reading));
    }
}

void AppModel::applyMonitorReading(DiskMetrics reading) {
    assignDisk(std::move(reading));
}

}  // namespace tovra::app

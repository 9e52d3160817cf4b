/*
 * Implements both sides of ScanControl, which meet under one mutex and one condition variable.
 * `run` records the request, stores the progress callback and marks itself running, then waits
 * until the test releases it, asks for a report or triggers the stop token. `report` queues a
 * progress value and blocks until the scan thread has delivered it. `release` or `finishAtOnce`
 * let the scan return a copy of the prepared session, or a cancelled one after a stop.
 */
#include "app/support/FakeScanRunner.hpp"

#include <chrono>

namespace tovra::test {

void ScanControl::prepareSession(ScanSession session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
}

void ScanControl::finishAtOnce(bool atOnce) {
    std::lock_guard lock(mutex_);
    atOnce_ = atOnce;
}

void ScanControl::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

bool ScanControl::waitUntilRunning(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return running_; });
}

bool ScanControl::report(std::int64_t completed, std::int64_t total) {
    std::unique_lock lock(mutex_);
    if (!running_) {
        return false;
    }
    ScanProgress progress;
    progress.completedAdapters = static_cast<int>(completed);
    progress.totalAdapters = static_cast<int>(total);
    pending_.push_back(progress);
    // Tickets count up with each request, and `reportsDone_` counts deliveries in the same FIFO
    // order. So the second of two reports (ticket 2) returns once `reportsDone_` reaches 2, or
    // false after five seconds without delivery.
    const std::uint64_t ticket = ++reportsAsked_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(5),
                             [this, ticket] { return reportsDone_ >= ticket; });
}

// A scan must have started first, because the callback called here is the one the last `run`
// stored; it is copied under the lock and called outside it.
void ScanControl::reportLate(std::int64_t completed, std::int64_t total) {
    app::ScanRunner::Progress progress;
    {
        std::lock_guard lock(mutex_);
        progress = lastProgress_;
    }
    ScanProgress report;
    report.completedAdapters = static_cast<int>(completed);
    report.totalAdapters = static_cast<int>(total);
    progress(report);
}

int ScanControl::runs() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

std::vector<app::ScanRequest> ScanControl::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool ScanControl::lastScanStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

ScanSession ScanControl::run(const app::ScanRequest& request, const app::ScanRunner::Progress& progress,
                             std::stop_token stop) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    lastProgress_ = progress;
    running_ = true;
    // Cleared at each start, so `lastScanStopped` speaks only of the latest scan.
    stopped_ = false;
    changed_.notify_all();
    while (!atOnce_ && !released_) {
        // The stop-token overload also wakes when the token is triggered, so a stop does not wait
        // for a release.
        changed_.wait(lock, stop, [this] { return released_ || !pending_.empty(); });
        while (!pending_.empty()) {
            const ScanProgress report = pending_.front();
            pending_.pop_front();
            // The callback runs unlocked so that it may call back into this control (`runs`,
            // `requests`) without deadlocking on `mutex_`.
            lock.unlock();
            progress(report);
            lock.lock();
            ++reportsDone_;
            changed_.notify_all();
        }
        if (stop.stop_requested()) {
            stopped_ = true;
            break;
        }
    }
    // Reset so that a release used by this scan does not let the next scan return at once.
    released_ = false;
    running_ = false;
    ScanSession session = session_.value_or(ScanSession{});
    if (stopped_) {
        session.cancelled = true;
        session.issues.push_back(ScanIssue{"scanner", ScanIssueKind::cancelled, std::nullopt,
                                           LocalizedText{"issue.cancelled", {}}});
    }
    return session;
}

}  // namespace tovra::test

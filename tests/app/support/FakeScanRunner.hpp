#pragma once

// A scan runner for model tests, steered by the test through a `ScanControl` it shares: each scan
// records its request, says it is running, sends the progress reports the test asks for, and returns
// the prepared session once the test releases it, or a cancelled one as soon as its token is triggered.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/model/ScanRunner.hpp"

namespace tovra::test {

class ScanControl {
public:
    /// The adapter count every runner reports.
    std::int64_t adapterCount = 11;

    /// The session the next scans return (a copy each); without one they return an empty session.
    void prepareSession(ScanSession session);
    /// Scans return as soon as they start, without waiting for `release`.
    void finishAtOnce(bool atOnce);

    /// Lets the running scan (or the next one) return its session.
    void release();
    /// Waits until a scan is running; false after `timeoutMs`.
    [[nodiscard]] bool waitUntilRunning(int timeoutMs = 5'000);
    /// Has the running scan report `completed` of `total` from its thread; returns once reported.
    /// False when no scan runs.
    bool report(std::int64_t completed, std::int64_t total);
    /// Calls the last scan's progress callback from this thread, as a report that arrives late would.
    void reportLate(std::int64_t completed, std::int64_t total);

    /// How many scans were started, and what each was given.
    [[nodiscard]] int runs() const;
    [[nodiscard]] std::vector<app::ScanRequest> requests() const;
    /// Whether the last scan saw its stop token triggered.
    [[nodiscard]] bool lastScanStopped() const;

    /// The runner's side.
    ScanSession run(const app::ScanRequest& request, const app::ScanRunner::Progress& progress,
                    std::stop_token stop);

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<ScanSession> session_;
    bool atOnce_ = false;
    bool released_ = false;
    bool running_ = false;
    bool stopped_ = false;
    std::deque<ScanProgress> pending_;
    std::uint64_t reportsDone_ = 0;
    std::uint64_t reportsAsked_ = 0;
    app::ScanRunner::Progress lastProgress_;
    std::vector<app::ScanRequest> requests_;
};

/// One scan through `control`.
class FakeScanRunner final : public app::ScanRunner {
public:
    explicit FakeScanRunner(std::shared_ptr<ScanControl> control) : control_(std::move(control)) {}

    [[nodiscard]] std::int64_t adapterCount() const override { return control_->adapterCount; }
    [[nodiscard]] ScanSession run(const app::ScanRequest& request, const Progress& progress,
                                  std::stop_token stop) override {
        return control_->run(request, progress, std::move(stop));
    }

private:
    std::shared_ptr<ScanControl> control_;
};

}  // namespace tovra::test

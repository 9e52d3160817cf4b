/*
 * Tracks each worker thread by a State it shares with its ModelWorker: the thread sets `hasEnded`
 * as its last step, and the worker joins it only once that is set, else detaches it and counts it
 * process-wide until it ends.
 */
#include "app/model/ModelWorker.hpp"

#include <atomic>
#include <utility>

namespace tovra::app {
namespace {

/// Trivially destructible, so that a thread left behind that ends while the process exits finds it.
std::atomic<int> gLeftBehind{0};

constexpr std::chrono::milliseconds kLeftBehindLook{10};

}  // namespace

ModelWorker::~ModelWorker() {
    leave();
}

void ModelWorker::markEnded(State& state) {
    const std::lock_guard lock(state.mutex);
    state.hasEnded = true;
    // Only a detached thread was counted, so only it lowers the count; `leave` sets `isLeft` under
    // this same mutex, so the two never miss each other.
    if (state.isLeft) {
        --gLeftBehind;
    }
    state.changed.notify_all();
}

void ModelWorker::requestStop() {
    thread_.request_stop();
}

bool ModelWorker::isRunning() const {
    if (!state_) {
        return false;
    }
    const std::lock_guard lock(state_->mutex);
    return !state_->hasEnded;
}

bool ModelWorker::waitUntil(std::chrono::steady_clock::time_point deadline) {
    if (!thread_.joinable()) {
        return !isRunning();
    }
    {
        std::unique_lock lock(state_->mutex);
        if (!state_->changed.wait_until(lock, deadline, [this] { return state_->hasEnded; })) {
            return false;
        }
    }
    thread_.join();
    return true;
}

void ModelWorker::leave() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(state_->mutex);
        // Checked under the lock, so the thread cannot mark itself ended between this check and
        // the count.
        if (!state_->hasEnded) {
            state_->isLeft = true;
            ++gLeftBehind;
            thread_.detach();
            return;
        }
    }
    thread_.join();
}

int ModelWorker::leftBehind() {
    return gLeftBehind.load();
}

bool ModelWorker::waitForLeftBehind(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Polled every 10 ms, since detached threads give nothing to wait on.
    while (gLeftBehind.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLeftBehindLook);
    }
    return true;
}

}  // namespace tovra::app

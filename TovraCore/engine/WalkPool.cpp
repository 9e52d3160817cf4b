/*
 * Runs tasks on a fixed set of jthread workers fed from two queues: submitted tasks such as tree
 * roots, and tasks handed on by walks under way, which workers take first. Under one mutex, idle_
 * and the two queue sizes feed wanted_, the idle workers minus the waiting tasks. takeBack lets an
 * owner reclaim its submitted task before any worker pops it.
 */
#include "TovraCore/engine/WalkPool.hpp"

#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

namespace tovra {

WalkPool::WalkPool(int threads, HandOff handOff, std::shared_ptr<FileSystemAnswers> answers)
    : handOff_(handOff), answers_(std::move(answers)) {
    // A zero or negative count still gives one worker; fewer start when the system refuses a
    // thread.
    const auto count = static_cast<std::size_t>(std::max(threads, 1));
    workers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            workers_.emplace_back([this](const std::stop_token& stop) {
                // Each worker holds a WatchScope on the scan's answers for its whole life, only
                // when answers were given.
                std::optional<WatchScope> watch;
                if (answers_) {
                    watch.emplace(*answers_);
                }
                work(stop);
            });
        } catch (const std::system_error&) {
            break;  // the system gives no more threads: make do with those there are
        }
    }
}

WalkPool::~WalkPool() {
    // Every worker is asked to stop first and clear then joins each jthread, so waiting workers
    // all wake at once instead of one join at a time.
    for (auto& worker : workers_) {
        worker.request_stop();
    }
    workers_.clear();
}

int WalkPool::defaultSize() {
    // hardware_concurrency may report 0, so at least 1 is returned.
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1U));
}

void WalkPool::submit(std::unique_ptr<Task> task) {
    {
        const std::lock_guard lock(mutex_);
        submitted_.push_back(std::move(task));
        updateWanted();
    }
    queued_.notify_one();
}

void WalkPool::handOn(std::unique_ptr<Task> task) {
    {
        const std::lock_guard lock(mutex_);
        handedOn_.push_back(std::move(task));
        updateWanted();
    }
    queued_.notify_one();
}

// Only the submitted queue is searched: a handed-on slice cannot be taken back.
std::unique_ptr<WalkPool::Task> WalkPool::takeBack(const void* owner) {
    const std::lock_guard lock(mutex_);
    const auto queued = std::find_if(submitted_.begin(), submitted_.end(),
                                     [owner](const auto& task) { return task->owner() == owner; });
    if (queued == submitted_.end()) {
        return nullptr;
    }
    std::unique_ptr<Task> task = std::move(*queued);
    submitted_.erase(queued);
    updateWanted();
    return task;
}

void WalkPool::updateWanted() {
    const auto waiting = static_cast<std::ptrdiff_t>(handedOn_.size() + submitted_.size());
    // Three idle workers and one waiting task give 2; the value is always written under the mutex.
    wanted_.store(static_cast<std::ptrdiff_t>(idle_) - waiting, std::memory_order_relaxed);
}

void WalkPool::work(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A worker counts as idle only while it waits, so wanted_ sees it as able to take a task.
        ++idle_;
        updateWanted();
        const bool hasTask =
            queued_.wait(lock, stop, [this] { return !handedOn_.empty() || !submitted_.empty(); });
        --idle_;
        // A stop ends the worker even when tasks still wait; those tasks are not run by it.
        if (!hasTask || stop.stop_requested()) {
            updateWanted();
            return;
        }
        // Parts of trees under way first: they hold descriptors and finish measurements sooner.
        auto& queue = handedOn_.empty() ? submitted_ : handedOn_;
        std::unique_ptr<Task> task = std::move(queue.front());
        queue.pop_front();
        updateWanted();
        // The lock is released while a task runs so others can queue and pop, and the task is
        // destroyed before relocking, dropping its job reference outside the lock.
        lock.unlock();
        task->run();
        task.reset();
        lock.lock();
    }
}

}  // namespace tovra

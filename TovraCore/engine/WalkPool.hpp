#pragma once

// Worker threads that walk file trees for the measurements of one scan, side by side.
//
// A measurement queues its walk here and is walked by whichever worker is free; a walk that is running
// hands part of its tree on (a slice of a directory's entries) whenever a worker has nothing to do, so one
// large tree is spread over every worker. Parts handed on run before walks not yet begun, which keeps the
// number of open descriptors and of measurements under way small.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tovra {

class FileSystemAnswers;

class WalkPool {
public:
    /// One piece of work: the walk of a tree or of part of one.
    class Task {
    public:
        virtual ~Task() = default;
        /// Runs on a worker, or on the thread that takes it back; never throws.
        virtual void run() noexcept = 0;
        /// Tells the tasks of one measurement from those of another (see `takeBack`).
        [[nodiscard]] virtual const void* owner() const noexcept = 0;
    };

    /// When running walks hand part of their tree on.
    enum class HandOff {
        /// Only while a worker waits for work: the default.
        whenIdle,
        /// At every chance, so that every part of a tree may be walked by another thread.
        always,
    };

    /// Starts `threads` workers (at least one). When the system cannot give that many threads, the pool
    /// has those it could get (possibly none: queued walks are then taken back by their callers). With
    /// `answers` (the scan's), the workers' calls are watched by them (WatchedCalls.hpp).
    explicit WalkPool(int threads, HandOff handOff = HandOff::whenIdle,
                      std::shared_ptr<FileSystemAnswers> answers = nullptr);
    /// Stops the workers once their current task returns and joins them; tasks still queued are dropped.
    ~WalkPool();
    WalkPool(const WalkPool&) = delete;
    WalkPool& operator=(const WalkPool&) = delete;

    /// How many workers run.
    [[nodiscard]] std::size_t size() const { return workers_.size(); }

    /// The number of workers a pool gets by default: one per core.
    [[nodiscard]] static int defaultSize();

    /// Queues the walk of a new tree, behind those queued before it.
    void submit(std::unique_ptr<Task> task);

    /// Queues a part that a running walk hands on; it runs before any new tree.
    void handOn(std::unique_ptr<Task> task);

    /// Whether a running walk should hand part of its tree on now. Cheap enough to ask at every entry.
    [[nodiscard]] bool wantsWork() const {
        return handOff_ == HandOff::always || wanted_.load(std::memory_order_relaxed) > 0;
    }

    /// Removes the queued walk of a new tree that `owner` submitted and returns it, so that the caller
    /// can run it itself instead of waiting for a worker; null when a worker has taken it already.
    [[nodiscard]] std::unique_ptr<Task> takeBack(const void* owner);

private:
    void work(const std::stop_token& stop);
    /// Keeps `wanted_` at the number of idle workers that no queued task will feed. Under `mutex_`.
    void updateWanted();

    const HandOff handOff_;
    std::mutex mutex_;
    std::condition_variable_any queued_;
    std::deque<std::unique_ptr<Task>> handedOn_;
    std::deque<std::unique_ptr<Task>> submitted_;
    std::size_t idle_ = 0;
    std::atomic<std::ptrdiff_t> wanted_ = 0;
    const std::shared_ptr<FileSystemAnswers> answers_;
    /// Last: the workers start once everything above exists, and are joined first.
    std::vector<std::jthread> workers_;
};

}  // namespace tovra

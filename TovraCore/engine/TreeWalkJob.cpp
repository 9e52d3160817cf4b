/*
 * Drives one tree's walk across the pool: the root runs as a RootTask, either queued for a worker
 * or on the caller's thread, and a part under way hands slices to idle workers as SliceTasks. Each
 * task holds the job by shared pointer, so the job lives until its last task has run. parts_
 * counts every begun or queued part under mutex_. endPart joins each part's result and wakes
 * awaitParts when the count reaches zero. Both the caller's token and abandon stop every part
 * through the one stop_ source.
 */
#include "TovraCore/engine/TreeWalkJob.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace tovra {

class TreeWalkJob::RootTask final : public WalkPool::Task {
public:
    explicit RootTask(std::shared_ptr<TreeWalkJob> job) : job_(std::move(job)) {}

    void run() noexcept override { job_->walk(job_->root_, job_->crossDevices_, job_->neverTouched_); }
    // The raw job pointer is the key by which takeBack finds this job's root task in the pool's
    // submitted queue.
    [[nodiscard]] const void* owner() const noexcept override { return job_.get(); }

private:
    std::shared_ptr<TreeWalkJob> job_;
};

class TreeWalkJob::SliceTask final : public WalkPool::Task {
public:
    SliceTask(std::shared_ptr<TreeWalkJob> job, DirectorySlice slice)
        : job_(std::move(job)), slice_(std::move(slice)) {}

    void run() noexcept override {
        // A slice popped after a stop is never walked, but its part was already counted in handOn
        // and must still end, or awaitParts would wait forever.
        if (job_->isStopped()) {
            job_->endPart(nullptr, PartEnd::stopped);
            return;
        }
        job_->walk(std::move(slice_));
    }
    [[nodiscard]] const void* owner() const noexcept override { return job_.get(); }

private:
    std::shared_ptr<TreeWalkJob> job_;
    DirectorySlice slice_;
};

// The stop callback forwards the caller's token into stop_, so isStopped and every part watch one
// token whether the stop came from the caller or from abandon.
TreeWalkJob::TreeWalkJob(std::string root, bool crossDevices, WalkPool* pool, const std::stop_token& stop,
                         std::vector<std::string> neverEntered, MountPointsNeverTouched neverTouched)
    : root_(std::move(root)),
      crossDevices_(crossDevices),
      neverEntered_(std::move(neverEntered)),
      neverTouched_(std::move(neverTouched)),
      pool_(pool),
      forwardStop_(stop, StopForward{&stop_}) {
}

void TreeWalkJob::queueRoot() {
    rootQueued_ = true;
    pool_->submit(std::make_unique<RootTask>(shared_from_this()));
}

void TreeWalkJob::walkRootHere() noexcept {
    // The exchange lets the root be taken once only: a second call, or a call after abandon took
    // it, returns at once.
    if (std::exchange(rootTaken_, true)) {
        return;
    }
    if (!rootQueued_) {
        walk(root_, crossDevices_, neverTouched_);
    } else if (std::unique_ptr<WalkPool::Task> queued = pool_->takeBack(this)) {
        queued->run();
    }
}

void TreeWalkJob::awaitParts() {
    std::unique_lock lock(mutex_);
    // Waiting on the count rather than on the root's walk also covers every slice handed on from
    // it.
    partsEnded_.wait(lock, [this] { return parts_ == 0; });
}

void TreeWalkJob::abandon() noexcept {
    stop_.request_stop();
    // Dropping the untaken root task must end the root's part, which parts_ counts from the start,
    // as stopped; a root already popped by a worker ends its own part.
    if (rootQueued_ && !std::exchange(rootTaken_, true)) {
        if (std::unique_ptr<WalkPool::Task> queued = pool_->takeBack(this)) {
            queued.reset();
            endPart(nullptr, PartEnd::stopped);
        }
    }
}

/// Walks the part that a `DirectoryWalk` made of `arguments` reports, in a new part.
template <typename... Arguments>
void TreeWalkJob::walk(Arguments&&... arguments) noexcept {
    std::optional<DirectoryWalk> walk;
    std::unique_ptr<Part> part;
    try {
        walk.emplace(std::forward<Arguments>(arguments)...);
        // A walk or part that cannot be built still ends its counted part as failed, with a null
        // part when newPart never returned.
        part = newPart();
    } catch (...) {
        endPart(part.get(), PartEnd::failed);
        return;
    }
    walkPart(*walk, *part);
}

void TreeWalkJob::walkPart(DirectoryWalk& walk, Part& part) noexcept {
    PartEnd end = PartEnd::complete;
    try {
        const std::stop_token stop = stop_.get_token();
        // A slice can only come from what a listing added: after a failed try, wait for the next one.
        std::size_t triedAfter = std::numeric_limits<std::size_t>::max();
        while (const WalkEntry* entry = walk.next()) {
            if (stop.stop_requested()) {
                end = PartEnd::stopped;
                break;
            }
            // Both ways of skipping still leave the directory's on-the-way-in visit, since the
            // check runs after the entry is reported.
            if (part.visit(*entry, walk) || isNeverEntered(*entry)) {
                walk.skipDirectory();
            }
            // Slicing is tried only while the pool wants work, and after a failed detach only once
            // listingCount has moved: with triedAfter at 3, no try is made until the count
            // changes.
            if (pool_ != nullptr && walk.listingCount() != triedAfter && pool_->wantsWork()) {
                if (auto slice = walk.detachSlice()) {
                    handOn(std::move(*slice));
                } else {
                    triedAfter = walk.listingCount();
                }
            }
        }
    } catch (...) {
        end = PartEnd::failed;
    }
    endPart(&part, end);
}

bool TreeWalkJob::isNeverEntered(const WalkEntry& entry) const {
    return entry.info == WalkInfo::directoryPre && entry.level > 0 &&
           std::find(neverEntered_.begin(), neverEntered_.end(), entry.path) != neverEntered_.end();
}

void TreeWalkJob::handOn(DirectorySlice slice) {
    {
        const std::lock_guard lock(mutex_);
        // The count rises before submission, so the handing part ending first cannot bring parts_
        // to zero while the slice is still waiting to run.
        ++parts_;
    }
    try {
        pool_->handOn(std::make_unique<SliceTask>(shared_from_this(), std::move(slice)));
    } catch (...) {
        // The slice is lost with the task: its part ends unwalked.
        endPart(nullptr, PartEnd::failed);
    }
}

// Every part ends here, including slices never walked and parts never made; joinPart runs under
// the lock, so parts are joined one at a time.
void TreeWalkJob::endPart(Part* part, PartEnd end) noexcept {
    const std::lock_guard lock(mutex_);
    joinPart(part, end);
    if (--parts_ == 0) {
        partsEnded_.notify_all();
    }
}

}  // namespace tovra

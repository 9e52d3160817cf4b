#pragma once

// The walk of one tree, shared by the threads of a walk pool.
//
// The root's walk runs on the caller's thread or on a worker. Whenever the pool has an idle worker, a
// thread walking part of the tree hands the later half of the entries of a listed folder on, and that
// worker walks them and everything below them. Each thread keeps what it finds in a part of its own,
// which is joined to the job's result when its walk ends; the job is done when the last part has ended.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "TovraCore/engine/WalkPool.hpp"
#include "TovraCore/platform/DirectoryWalk.hpp"

namespace tovra {

class TreeWalkJob : public std::enable_shared_from_this<TreeWalkJob> {
public:
    /// What one thread's walk of part of the tree finds.
    class Part {
    public:
        virtual ~Part() = default;
        /// Looks at one entry; true keeps the walk out of a directory reported on the way in. May throw
        /// only on a failed allocation.
        virtual bool visit(const WalkEntry& entry, const DirectoryWalk& walk) = 0;
    };

    /// How a part's walk ended.
    enum class PartEnd {
        /// Every entry of the part was visited.
        complete,
        /// It stopped at a stop request (or never began after one).
        stopped,
        /// An allocation failed: what the part had still to walk is not visited.
        failed,
    };

    /// The walk of `root`, onto other devices only when `crossDevices`; `pool` (may be null: the caller
    /// walks it all) must outlive the job's walks. `stop` ends every part at its next entry. A folder
    /// below the root whose path is one of `neverEntered` is visited on the way in and out but not
    /// entered, whatever the part says; one of `neverTouched` is not even looked at (see DirectoryWalk).
    TreeWalkJob(std::string root, bool crossDevices, WalkPool* pool, const std::stop_token& stop,
                std::vector<std::string> neverEntered = {}, MountPointsNeverTouched neverTouched = {});
    virtual ~TreeWalkJob() = default;
    TreeWalkJob(const TreeWalkJob&) = delete;
    TreeWalkJob& operator=(const TreeWalkJob&) = delete;

    /// Queues the root's walk on the pool (which must exist), for a worker or for `walkRootHere`.
    void queueRoot();

    /// Walks the root on the calling thread, unless it was queued and a worker has begun it. Once only.
    void walkRootHere() noexcept;

    /// Waits until every part has ended.
    void awaitParts();

    /// Nobody waits for the result any more: stops every part at its next entry and drops the root's
    /// walk when no worker has begun it.
    void abandon() noexcept;

    /// Whether a stop was asked for (by the caller's token or by `abandon`).
    [[nodiscard]] bool isStopped() const { return stop_.stop_requested(); }

protected:
    /// A new part, for the root's walk or a slice's. May throw only on a failed allocation.
    [[nodiscard]] virtual std::unique_ptr<Part> newPart() = 0;

    /// Adds what a part found to the job's result (`part` is null when it could not even be made).
    /// Called under the job's lock, one part at a time; must not throw.
    virtual void joinPart(Part* part, PartEnd end) noexcept = 0;

private:
    class RootTask;
    class SliceTask;
    struct StopForward {
        std::stop_source* source;
        void operator()() const noexcept { source->request_stop(); }
    };

    template <typename... Arguments>
    void walk(Arguments&&... arguments) noexcept;
    void walkPart(DirectoryWalk& walk, Part& part) noexcept;
    void handOn(DirectorySlice slice);
    void endPart(Part* part, PartEnd end) noexcept;

    [[nodiscard]] bool isNeverEntered(const WalkEntry& entry) const;

    const std::string root_;
    const bool crossDevices_;
    const std::vector<std::string> neverEntered_;
    const MountPointsNeverTouched neverTouched_;
    WalkPool* const pool_;
    std::stop_source stop_;
    const std::stop_callback<StopForward> forwardStop_;
    /// The root's walk waits in the pool's queue until a worker or the caller takes it.
    bool rootQueued_ = false;
    bool rootTaken_ = false;

    std::mutex mutex_;
    std::condition_variable partsEnded_;
    /// Parts begun or queued and not yet ended; the root's counts from the start.
    std::size_t parts_ = 1;
};

}  // namespace tovra

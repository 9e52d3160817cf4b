#include "TovraCore/engine/FileMeasurer.hpp"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "TovraCore/model/Saturating.hpp"
#include "TovraCore/platform/DirectoryWalk.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

std::int64_t allocatedBytesOf(const struct stat& st) {
    return saturatingMul(static_cast<std::int64_t>(st.st_blocks), 512);
}

/// A regular file with more than one name: it counts only when the ledger lets its measurement claim it.
struct LinkedFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t allocated = 0;
    std::int64_t modifiedSeconds = 0;
};

/// Chunks of linked files, one per walk, joined without copying (and without allocating, which keeps the
/// join from failing).
using LinkedFiles = std::list<std::vector<LinkedFile>>;

/// What one walk of part of a tree counted.
struct Tally {
    MeasureResult counts;
    std::int64_t newestSeconds = 0;
    LinkedFiles linked;
};

void countFile(Tally& tally, std::int64_t size, std::int64_t allocated, std::int64_t modifiedSeconds) {
    MeasureResult& counts = tally.counts;
    counts.fileCount = saturatingAdd(counts.fileCount, 1);
    counts.logicalBytes = saturatingAdd(counts.logicalBytes, size);
    counts.allocatedBytes = saturatingAdd(counts.allocatedBytes, allocated);
    tally.newestSeconds = std::max(tally.newestSeconds, modifiedSeconds);
}

/// Adds the counts of another part of the same tree.
void addCounts(MeasureResult& into, const MeasureResult& part) {
    into.logicalBytes = saturatingAdd(into.logicalBytes, part.logicalBytes);
    into.allocatedBytes = saturatingAdd(into.allocatedBytes, part.allocatedBytes);
    into.fileCount = saturatingAdd(into.fileCount, part.fileCount);
    into.unreadableEntries = saturatingAdd(into.unreadableEntries, part.unreadableEntries);
    into.datalessFiles = saturatingAdd(into.datalessFiles, part.datalessFiles);
    into.hardLinkedSkipped = saturatingAdd(into.hardLinkedSkipped, part.hardLinkedSkipped);
    into.cancelled = into.cancelled || part.cancelled;
}

}  // namespace

/// One measurement under way: what every walk of its tree shares.
struct MeasureJob {
    MeasureJob(std::string rootPath, const SkipNames& names, bool recordsLinkedFiles, WalkPool* walkPool,
               const std::stop_token& callerStop)
        : root(std::move(rootPath)),
          skipNames(names),
          recordsLinks(recordsLinkedFiles),
          pool(walkPool),
          forwardStop(callerStop, StopForward{&stop}) {}
    MeasureJob(const MeasureJob&) = delete;
    MeasureJob& operator=(const MeasureJob&) = delete;

    struct StopForward {
        std::stop_source* source;
        void operator()() const noexcept { source->request_stop(); }
    };

    const std::string root;
    const SkipNames skipNames;
    /// Whether hard-linked files wait for the ledger (there is one) or count at once.
    const bool recordsLinks;
    /// Where walks hand parts of the tree on; null when the caller walks it all.
    WalkPool* const pool;
    /// Set by the caller's token, or when the measurement is given up.
    std::stop_source stop;
    const std::stop_callback<StopForward> forwardStop;
    /// The root's walk waits in the pool's queue until a worker or the caller takes it.
    bool rootQueued = false;
    /// The caller has walked the root or found it taken by a worker.
    bool rootTaken = false;

    std::mutex mutex;
    std::condition_variable walked;
    /// Walks begun or queued and not yet ended; the root's counts from the start.
    std::size_t walks = 1;
    MeasureResult counts;
    std::int64_t newestSeconds = 0;
    LinkedFiles linked;

    /// Adds what one walk counted; the last one to end wakes the caller.
    void endWalk(Tally& tally) noexcept {
        const std::lock_guard lock(mutex);
        addCounts(counts, tally.counts);
        newestSeconds = std::max(newestSeconds, tally.newestSeconds);
        linked.splice(linked.end(), tally.linked);
        if (--walks == 0) {
            walked.notify_all();
        }
    }

    void awaitWalks() {
        std::unique_lock lock(mutex);
        walked.wait(lock, [this] { return walks == 0; });
    }
};

namespace {

/// Counts one entry; true when the walk must keep out of the directory it reports on the way in.
bool countEntry(const MeasureJob& job, const WalkEntry& entry, Tally& tally) {
    const struct stat& st = entry.stat;
    MeasureResult& counts = tally.counts;
    switch (entry.info) {
        case WalkInfo::directoryPre:
            return entry.level > 0 && !job.skipNames.empty() && job.skipNames.contains(entry.name);
        case WalkInfo::directoryPost:
            counts.allocatedBytes = saturatingAdd(counts.allocatedBytes, allocatedBytesOf(st));
            return false;
        case WalkInfo::unreadable:
            counts.unreadableEntries = saturatingAdd(counts.unreadableEntries, 1);
            // A directory that cannot be listed still has its status and its own blocks, and the walk
            // reports it no second time on the way out: count them here.
            if (S_ISDIR(st.st_mode)) {
                counts.allocatedBytes = saturatingAdd(counts.allocatedBytes, allocatedBytesOf(st));
            }
            return false;
        case WalkInfo::file:
            // Only files with more than one link can be met again; the rest never wait for the ledger.
            if (job.recordsLinks && st.st_nlink >= 2) {
                if (tally.linked.empty()) {
                    tally.linked.emplace_back();
                }
                tally.linked.back().push_back(LinkedFile{
                    static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::int64_t>(st.st_size), allocatedBytesOf(st), st.st_mtim.tv_sec});
            } else {
                countFile(tally, static_cast<std::int64_t>(st.st_size), allocatedBytesOf(st),
                          st.st_mtim.tv_sec);
            }
            return false;
        case WalkInfo::symlink:
        case WalkInfo::other:
            counts.allocatedBytes = saturatingAdd(counts.allocatedBytes, allocatedBytesOf(st));
            return false;
    }
    return false;
}

void handOn(const std::shared_ptr<MeasureJob>& job, DirectorySlice slice);

/// Walks one part of the job's tree on the calling thread, handing parts of it on while the pool wants
/// work, and adds its counts to the job.
void walkPart(const std::shared_ptr<MeasureJob>& job, DirectoryWalk& walk) noexcept {
    Tally tally;
    try {
        const std::stop_token stop = job->stop.get_token();
        // A slice can be detached only from what a listing added; after a failed try, wait for the next.
        std::size_t triedAfter = std::numeric_limits<std::size_t>::max();
        while (const WalkEntry* entry = walk.next()) {
            if (stop.stop_requested()) {
                tally.counts.cancelled = true;
                break;
            }
            if (countEntry(*job, *entry, tally)) {
                walk.skipDirectory();
            }
            if (job->pool != nullptr && walk.listingCount() != triedAfter && job->pool->wantsWork()) {
                if (auto slice = walk.detachSlice()) {
                    handOn(job, std::move(*slice));
                } else {
                    triedAfter = walk.listingCount();
                }
            }
        }
    } catch (...) {
        // Only allocations can fail here: what this walk had still to read is not counted.
        tally.counts.unreadableEntries = saturatingAdd(tally.counts.unreadableEntries, 1);
    }
    job->endWalk(tally);
}

/// Walks the part of the tree that a walk made of `arguments` reports; a walk that cannot even be made
/// counts as one unreadable entry.
template <typename... Arguments>
void runWalk(const std::shared_ptr<MeasureJob>& job, Arguments&&... arguments) noexcept {
    std::optional<DirectoryWalk> walk;
    try {
        walk.emplace(std::forward<Arguments>(arguments)...);
    } catch (...) {
        Tally failed;
        failed.counts.unreadableEntries = 1;
        job->endWalk(failed);
        return;
    }
    walkPart(job, *walk);
}

class RootWalk final : public WalkPool::Task {
public:
    explicit RootWalk(std::shared_ptr<MeasureJob> job) : job_(std::move(job)) {}

    void run() noexcept override { runWalk(job_, job_->root, false); }
    [[nodiscard]] const void* owner() const noexcept override { return job_.get(); }

private:
    std::shared_ptr<MeasureJob> job_;
};

class SliceWalk final : public WalkPool::Task {
public:
    SliceWalk(std::shared_ptr<MeasureJob> job, DirectorySlice slice)
        : job_(std::move(job)), slice_(std::move(slice)) {}

    void run() noexcept override {
        if (job_->stop.stop_requested()) {
            Tally stopped;
            stopped.counts.cancelled = true;
            job_->endWalk(stopped);
            return;
        }
        runWalk(job_, std::move(slice_));
    }
    [[nodiscard]] const void* owner() const noexcept override { return job_.get(); }

private:
    std::shared_ptr<MeasureJob> job_;
    DirectorySlice slice_;
};

void handOn(const std::shared_ptr<MeasureJob>& job, DirectorySlice slice) {
    {
        const std::lock_guard lock(job->mutex);
        ++job->walks;
    }
    try {
        job->pool->handOn(std::make_unique<SliceWalk>(job, std::move(slice)));
    } catch (...) {
        Tally lost;
        lost.counts.unreadableEntries = 1;
        job->endWalk(lost);
    }
}

/// Counts the job's hard-linked files that the ledger lets it claim; the others are skipped.
void claimLinkedFiles(const MeasureJob& job, const FileMeasurer& measurer, MeasureResult& result,
                      std::int64_t& newestSeconds) {
    if (std::all_of(job.linked.begin(), job.linked.end(), [](const auto& chunk) { return chunk.empty(); })) {
        return;
    }
    if (measurer.turn && measurer.turn->turns) {
        measurer.turn->await();
    }
    Tally claimed;
    for (const auto& chunk : job.linked) {
        for (const LinkedFile& file : chunk) {
            if (measurer.ledger->insert(FileIdentity{file.device, file.inode, FileKind::file})) {
                countFile(claimed, file.size, file.allocated, file.modifiedSeconds);
            } else {
                claimed.counts.hardLinkedSkipped = saturatingAdd(claimed.counts.hardLinkedSkipped, 1);
            }
        }
    }
    addCounts(result, claimed.counts);
    newestSeconds = std::max(newestSeconds, claimed.newestSeconds);
}

}  // namespace

PendingMeasurement FileMeasurer::start(const std::string& path, const SkipNames& skipNames,
                                       std::stop_token stop) const {
    return begin(path, skipNames, std::move(stop), pool != nullptr);
}

MeasureResult FileMeasurer::measure(const std::string& path, const SkipNames& skipNames,
                                    std::stop_token stop) const {
    // The calling thread walks the root itself: it would otherwise only wait.
    return begin(path, skipNames, std::move(stop), false).wait();
}

PendingMeasurement FileMeasurer::begin(const std::string& path, const SkipNames& skipNames,
                                       std::stop_token stop, bool queueRoot) const {
    MeasureResult result;
    const auto root = FS::lstat(path);
    if (!root) {
        result.rootMissing = true;
        return PendingMeasurement(std::move(result));
    }
    if (S_ISLNK(root->st_mode)) {
        return PendingMeasurement(std::move(result));
    }
    if ((S_ISDIR(root->st_mode) && !FS::isReadableDirectory(path)) || !DirectoryWalk::canWalk(path)) {
        result.rootUnreadable = true;
        return PendingMeasurement(std::move(result));
    }
    try {
        auto job = std::make_shared<MeasureJob>(path, skipNames, ledger != nullptr, pool.get(), stop);
        if (queueRoot) {
            job->rootQueued = true;
            pool->submit(std::make_unique<RootWalk>(job));
        }
        return PendingMeasurement(std::move(job), *this);
    } catch (...) {
        // Nothing could be allocated to walk the tree with.
        result.unreadableEntries = 1;
        return PendingMeasurement(std::move(result));
    }
}

PendingMeasurement::PendingMeasurement(std::shared_ptr<MeasureJob> job, FileMeasurer measurer)
    : job_(std::move(job)), measurer_(std::move(measurer)) {
}

PendingMeasurement::PendingMeasurement(PendingMeasurement&& other) noexcept
    : job_(std::move(other.job_)),
      measurer_(std::move(other.measurer_)),
      result_(std::exchange(other.result_, std::nullopt)) {
}

PendingMeasurement& PendingMeasurement::operator=(PendingMeasurement&& other) noexcept {
    if (this != &other) {
        abandon();
        job_ = std::move(other.job_);
        measurer_ = std::move(other.measurer_);
        result_ = std::exchange(other.result_, std::nullopt);
    }
    return *this;
}

PendingMeasurement::~PendingMeasurement() {
    abandon();
}

void PendingMeasurement::abandon() noexcept {
    if (!job_) {
        return;
    }
    // Nobody will take the result: stop the walk, and drop it when no worker has begun it.
    const std::shared_ptr<MeasureJob> job = std::move(job_);
    job->stop.request_stop();
    if (job->rootQueued && !job->rootTaken && measurer_.pool) {
        if (std::unique_ptr<WalkPool::Task> queued = measurer_.pool->takeBack(job.get())) {
            queued.reset();
            Tally dropped;
            job->endWalk(dropped);
        }
    }
}

void PendingMeasurement::walkWhatIsQueued() {
    if (!job_ || job_->rootTaken) {
        return;
    }
    job_->rootTaken = true;
    if (!job_->rootQueued) {
        RootWalk(job_).run();
    } else if (std::unique_ptr<WalkPool::Task> queued = measurer_.pool->takeBack(job_.get())) {
        queued->run();
    }
}

MeasureResult PendingMeasurement::wait() {
    if (result_) {
        return *std::exchange(result_, std::nullopt);
    }
    if (!job_) {
        return {};
    }
    walkWhatIsQueued();
    const std::shared_ptr<MeasureJob> job = std::move(job_);
    job->awaitWalks();

    MeasureResult result = job->counts;
    std::int64_t newestSeconds = job->newestSeconds;
    try {
        claimLinkedFiles(*job, measurer_, result, newestSeconds);
    } catch (...) {
        // The ledger could not grow: the files it did not take are not counted.
        result.unreadableEntries = saturatingAdd(result.unreadableEntries, 1);
    }
    if (newestSeconds >= 1) {
        result.newestModification = dateFromSeconds(newestSeconds);
    }
    return result;
}

std::vector<MeasureResult> waitForAll(std::vector<PendingMeasurement> measurements) {
    for (auto& measurement : measurements) {
        measurement.walkWhatIsQueued();
    }
    std::vector<MeasureResult> results;
    results.reserve(measurements.size());
    for (auto& measurement : measurements) {
        results.push_back(measurement.wait());
    }
    return results;
}

}  // namespace tovra

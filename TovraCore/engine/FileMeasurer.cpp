#include "TovraCore/engine/FileMeasurer.hpp"

#include <algorithm>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "TovraCore/engine/TreeWalkJob.hpp"
#include "TovraCore/model/Saturating.hpp"
#include "TovraCore/platform/DirectoryWalk.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
// Named rather than anonymous: the measurement job, declared in the header, holds these types.
namespace measuring {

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

}  // namespace measuring

/// One measurement under way: the counts of every part of its tree.
class MeasureJob final : public TreeWalkJob {
public:
    MeasureJob(std::string root, const SkipNames& skipNames, bool recordsLinks, WalkPool* pool,
               const std::stop_token& stop, std::vector<std::string> neverEntered,
               MountPointsNeverTouched neverTouched)
        : TreeWalkJob(std::move(root), false, pool, stop, std::move(neverEntered), std::move(neverTouched)),
          skipNames_(skipNames),
          recordsLinks_(recordsLinks) {}

    /// The sum of every part; read it once `awaitParts` has returned.
    [[nodiscard]] measuring::Tally& total() { return total_; }

private:
    class Counting final : public Part {
    public:
        explicit Counting(const MeasureJob& job) : job_(job) {}
        bool visit(const WalkEntry& entry, const DirectoryWalk&) override { return countEntry(entry); }
        measuring::Tally tally;

    private:
        bool countEntry(const WalkEntry& entry);
        const MeasureJob& job_;
    };

    std::unique_ptr<Part> newPart() override { return std::make_unique<Counting>(*this); }

    void joinPart(Part* part, PartEnd end) noexcept override {
        if (part != nullptr) {
            measuring::Tally& tally = static_cast<Counting*>(part)->tally;
            measuring::addCounts(total_.counts, tally.counts);
            total_.newestSeconds = std::max(total_.newestSeconds, tally.newestSeconds);
            total_.linked.splice(total_.linked.end(), tally.linked);
        }
        if (end == PartEnd::stopped) {
            total_.counts.cancelled = true;
        } else if (end == PartEnd::failed) {
            // What the part had still to read is not counted.
            total_.counts.unreadableEntries = saturatingAdd(total_.counts.unreadableEntries, 1);
        }
    }

    const SkipNames skipNames_;
    /// Whether hard-linked files wait for the ledger (there is one) or count at once.
    const bool recordsLinks_;
    measuring::Tally total_;
};

/// Counts one entry; true when the walk must keep out of the directory it reports on the way in.
bool MeasureJob::Counting::countEntry(const WalkEntry& entry) {
    const struct stat& st = entry.stat;
    MeasureResult& counts = tally.counts;
    switch (entry.info) {
        case WalkInfo::directoryPre:
            return entry.level > 0 && !job_.skipNames_.empty() && job_.skipNames_.contains(entry.name);
        case WalkInfo::directoryPost:
            counts.allocatedBytes = saturatingAdd(counts.allocatedBytes, measuring::allocatedBytesOf(st));
            return false;
        case WalkInfo::unreadable:
            counts.unreadableEntries = saturatingAdd(counts.unreadableEntries, 1);
            // A directory that cannot be listed still has its status and its own blocks, and the walk
            // reports it no second time on the way out: count them here.
            if (S_ISDIR(st.st_mode)) {
                counts.allocatedBytes = saturatingAdd(counts.allocatedBytes, measuring::allocatedBytesOf(st));
            }
            return false;
        case WalkInfo::file:
            // Only files with more than one link can be met again; the rest never wait for the ledger.
            if (job_.recordsLinks_ && st.st_nlink >= 2) {
                if (tally.linked.empty()) {
                    tally.linked.emplace_back();
                }
                tally.linked.back().push_back(measuring::LinkedFile{
                    static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::int64_t>(st.st_size), measuring::allocatedBytesOf(st),
                    st.st_mtim.tv_sec});
            } else {
                measuring::countFile(tally, static_cast<std::int64_t>(st.st_size),
                                     measuring::allocatedBytesOf(st), st.st_mtim.tv_sec);
            }
            return false;
        case WalkInfo::symlink:
        case WalkInfo::other:
            counts.allocatedBytes = saturatingAdd(counts.allocatedBytes, measuring::allocatedBytesOf(st));
            return false;
    }
    return false;
}

namespace {

/// Counts the hard-linked files that the ledger lets the measurement claim; the others are skipped.
void claimLinkedFiles(const measuring::LinkedFiles& linked, const FileMeasurer& measurer,
                      MeasureResult& result, std::int64_t& newestSeconds) {
    if (std::all_of(linked.begin(), linked.end(), [](const auto& chunk) { return chunk.empty(); })) {
        return;
    }
    if (measurer.turn && measurer.turn->turns) {
        measurer.turn->await();
    }
    measuring::Tally claimed;
    for (const auto& chunk : linked) {
        for (const measuring::LinkedFile& file : chunk) {
            if (measurer.ledger->insert(FileIdentity{file.device, file.inode, FileKind::file})) {
                measuring::countFile(claimed, file.size, file.allocated, file.modifiedSeconds);
            } else {
                claimed.counts.hardLinkedSkipped = saturatingAdd(claimed.counts.hardLinkedSkipped, 1);
            }
        }
    }
    measuring::addCounts(result, claimed.counts);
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
        auto job = std::make_shared<MeasureJob>(path, skipNames, ledger != nullptr, pool.get(), stop,
                                                neverEntered, neverTouched);
        if (queueRoot) {
            job->queueRoot();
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
    if (job_) {
        std::exchange(job_, nullptr)->abandon();
    }
}

void PendingMeasurement::walkWhatIsQueued() {
    if (job_) {
        job_->walkRootHere();
    }
}

MeasureResult PendingMeasurement::wait() {
    if (result_) {
        return *std::exchange(result_, std::nullopt);
    }
    if (!job_) {
        return {};
    }
    const std::shared_ptr<MeasureJob> job = std::move(job_);
    job->walkRootHere();
    job->awaitParts();

    measuring::Tally& total = job->total();
    MeasureResult result = total.counts;
    std::int64_t newestSeconds = total.newestSeconds;
    try {
        claimLinkedFiles(total.linked, measurer_, result, newestSeconds);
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

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "TovraCore/engine/InodeLedger.hpp"
#include "TovraCore/engine/LedgerTurns.hpp"
#include "TovraCore/engine/MeasureResult.hpp"
#include "TovraCore/engine/WalkPool.hpp"
#include "TovraCore/platform/DirectoryWalk.hpp"

namespace tovra {

/// Directory names a measurement does not descend into. Transparent, so names are looked up without
/// copying them.
using SkipNames = std::set<std::string, std::less<>>;

class MeasureJob;
class PendingMeasurement;

/// Measures how many bytes a path holds: a directory tree, or a single file as a one-entry tree.
///
/// The walk is physical (links are counted as links, never followed), stays on the root's device (a
/// mount point below the root counts only as its own directory entry) and never changes the working
/// directory. With a ledger, a regular file with more than one link counts only the first time any
/// measurement sharing that ledger claims it; without one, every link counts. A measurement claims its
/// hard-linked files once its whole tree is walked, after those of the adapters before its own when it
/// has a turn, and otherwise in the order the measurements end.
///
/// With a pool the tree is spread over the pool's workers (and the calling thread); the counts are the
/// same as those of a walk on one thread.
struct FileMeasurer {
    std::shared_ptr<InodeLedger> ledger{};
    /// Null: the calling thread walks the whole tree.
    std::shared_ptr<WalkPool> pool{};
    /// Absent: hard-linked files are claimed as soon as the walk ends.
    std::optional<LedgerTurn> turn{};
    /// Folders below a measured root that are never entered (their own blocks still count): the
    /// scan's home Trash, whose contents are no adapter's.
    std::vector<std::string> neverEntered{};
    /// Mount points below a measured root that are not even looked at unless their file systems
    /// answered: file systems that may not answer (the measurement never crosses onto another device
    /// anyway).
    MountPointsNeverTouched neverTouched{};

    /// Never throws. A missing path gives `rootMissing`; a symbolic link gives an empty result (the link
    /// is not followed); a directory that cannot be opened gives `rootUnreadable`. Directories named in
    /// `skipNames` below the root are not entered, but their own blocks are counted; a file of such a
    /// name counts like any other. `stop` is checked at every entry; on a stop the counts so far are
    /// kept and `cancelled` is set.
    [[nodiscard]] MeasureResult measure(const std::string& path, const SkipNames& skipNames = {},
                                        std::stop_token stop = {}) const;

    /// The same measurement, begun on the pool (without one, `wait` does it all), so that a caller can
    /// start several and take their results in its own order. Never throws.
    [[nodiscard]] PendingMeasurement start(const std::string& path, const SkipNames& skipNames = {},
                                           std::stop_token stop = {}) const;

private:
    /// The measurement of `path`, its root's walk queued on the pool or left to `wait`.
    [[nodiscard]] PendingMeasurement begin(const std::string& path, const SkipNames& skipNames,
                                           std::stop_token stop, bool queueRoot) const;
};

/// A measurement begun with `FileMeasurer::start`. Move-only; one left without `wait` stops its walk.
class PendingMeasurement {
public:
    /// An empty one, whose `wait` gives an empty result.
    PendingMeasurement() = default;
    ~PendingMeasurement();
    PendingMeasurement(PendingMeasurement&&) noexcept;
    PendingMeasurement& operator=(PendingMeasurement&&) noexcept;
    PendingMeasurement(const PendingMeasurement&) = delete;
    PendingMeasurement& operator=(const PendingMeasurement&) = delete;

    /// Waits until the tree is walked (walking on the calling thread what no worker has begun yet),
    /// claims its hard-linked files and returns the result. Call it once.
    [[nodiscard]] MeasureResult wait();

    /// Walks on the calling thread what no worker has begun yet, without waiting for the rest or
    /// claiming anything: a caller with several measurements walks them all before it waits for its
    /// turn in the ledger.
    void walkWhatIsQueued();

private:
    friend struct FileMeasurer;
    /// `measurer` keeps the ledger, the pool and the turn the measurement needs once begun.
    PendingMeasurement(std::shared_ptr<MeasureJob> job, FileMeasurer measurer);
    explicit PendingMeasurement(MeasureResult result) : result_(std::move(result)) {}
    void abandon() noexcept;

    std::shared_ptr<MeasureJob> job_;
    FileMeasurer measurer_;
    /// The result of a measurement that needed no walk.
    std::optional<MeasureResult> result_;
};

/// Waits for each measurement in order, after walking on the calling thread what no worker has begun of
/// any of them.
[[nodiscard]] std::vector<MeasureResult> waitForAll(std::vector<PendingMeasurement> measurements);

}  // namespace tovra

#pragma once

// The order in which the adapters of one scan claim hard-linked files in the scan's ledger.
//
// A file with several names counts in the first measurement that claims it. Adapters run side by side and
// their trees are walked by many threads, so "first in time" would change from one scan to the next. A
// measurement therefore walks its tree at once but claims its hard-linked files only when every adapter
// before its own (in list order) has finished: a file that two adapters meet counts in the earlier
// adapter's finding, and within one adapter in the measurement it took first, however the threads ran.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tovra {

class LedgerTurns {
public:
    /// Turns for `adapterCount` adapters, none finished.
    explicit LedgerTurns(std::size_t adapterCount);

    /// Blocks until every adapter before `position` has finished.
    void await(std::size_t position) const;

    /// The adapter at `position` has returned: it claims nothing more.
    void finish(std::size_t position);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<bool> finished_;
    /// Every adapter before this position has finished.
    std::size_t finishedBefore_ = 0;
};

/// One adapter's place among the turns of its scan.
struct LedgerTurn {
    std::shared_ptr<LedgerTurns> turns;
    std::size_t position = 0;

    /// Blocks until the adapters before this one have finished.
    void await() const { turns->await(position); }

    friend bool operator==(const LedgerTurn&, const LedgerTurn&) = default;
};

}  // namespace tovra

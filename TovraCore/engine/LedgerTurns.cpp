/*
 * Tracks which adapter positions have finished and how long the finished prefix is. finish marks a
 * position and advances the prefix over every finished position in a row. await sleeps on the
 * condition variable until the prefix reaches the asked position.
 */
#include "TovraCore/engine/LedgerTurns.hpp"

namespace tovra {

LedgerTurns::LedgerTurns(std::size_t adapterCount) : finished_(adapterCount, false) {
}

void LedgerTurns::await(std::size_t position) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finishedBefore_ >= position; });
}

void LedgerTurns::finish(std::size_t position) {
    {
        const std::lock_guard lock(mutex_);
        // A position outside the list marks nothing but still wakes the waiters.
        if (position < finished_.size()) {
            finished_[position] = true;
        }
        while (finishedBefore_ < finished_.size() && finished_[finishedBefore_]) {
            ++finishedBefore_;
        }
    }
    // Waiters are woken after the lock is released, so they can take it at once.
    changed_.notify_all();
}

}  // namespace tovra

#pragma once

// One kind of look at the disk that an object of the window's thread makes on a thread of its own (a
// disk's figures, the login item's status, a put back, ...), so that the window never waits on a file
// system that may not answer. One look of a kind at a time: while one is under way, perhaps held in the
// kernel by a share that stopped answering, no other of its kind starts, so such looks never pile up
// threads. A look that outlives its owner is left to end alone (`ModelWorker`); its answer then reaches
// nobody.

#include <chrono>
#include <memory>
#include <utility>

#include "app/model/ModelWorker.hpp"
#include "app/model/QueuedCall.hpp"

namespace tovra::app {

/// What became of a look asked to start.
enum class LookStart {
    started,
    /// A look of its kind is pending: nothing started.
    busy,
    /// No thread could be made for it (`ModelWorker::start`): nothing started, and nothing is pending.
    noThread,
};

class OffThreadLook {
public:
    /// Whether a look has started and its answer has not been taken on the owner's thread yet.
    [[nodiscard]] bool isPending() const { return pending_; }

    /// Runs `look()` on a thread of its own, then `take(answer)` on the owner's thread, through `link`
    /// (dropped once the owner is gone). `look` must hold copies only: it may outlive the owner. A look
    /// that throws gives no answer. Nothing starts while a look is pending, nor where no thread can be
    /// made. Called on the owner's thread, as `isPending` is.
    template <class Look, class Take>
    [[nodiscard]] LookStart start(const std::shared_ptr<ModelLink>& link, Look look, Take take) {
        if (pending_) {
            return LookStart::busy;
        }
        const bool started = worker_.start(
            [this, link, look = std::move(look), take = std::move(take)](std::stop_token) mutable {
                try {
                    auto answer = look();
                    link->queue([this, take = std::move(take), answer = std::move(answer)]() mutable {
                        pending_ = false;
                        take(std::move(answer));
                    });
                } catch (...) {
                    // Nothing to hand over: the owner goes on without this answer.
                    link->queue([this] { pending_ = false; });
                }
            });
        if (!started) {
            return LookStart::noThread;
        }
        // Only now: the answer is taken on this thread, after this returns.
        pending_ = true;
        return LookStart::started;
    }

    /// Waits until the look's thread has ended, or `deadline` has come; true when none runs.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) { return worker_.waitUntil(deadline); }

private:
    ModelWorker worker_;
    bool pending_ = false;
};

}  // namespace tovra::app

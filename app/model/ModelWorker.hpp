#pragma once

// A worker thread of the app model (a scan, a cleanup run) that the model can leave behind. A thread
// held in the kernel by a file system that stopped answering (a request its server read and never
// answers) is ended by no signal and cannot be joined: the model waits for it only so long, and then
// lets it go on alone, so that Stop ends the work in the user's view and Quit ends the process. Such a
// thread ends when the file system answers or is cut off, or with the process. It must touch nothing
// of the model but what it was given: copies, a `ModelLink`, a hand-over it shares.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

namespace tovra::app {

class ModelWorker {
public:
    ModelWorker() = default;
    /// Joins a thread that has ended; leaves one that still runs behind (`leave`), never waiting for it.
    ~ModelWorker();

    ModelWorker(const ModelWorker&) = delete;
    ModelWorker& operator=(const ModelWorker&) = delete;

    /// Runs `body(stop_token)` on a thread of its own with a stop token of this worker's. A thread this
    /// worker ran before is joined when it has ended, else left behind. False when no thread could be
    /// made (the system allows this user no more threads or processes, or lacks the memory): nothing
    /// runs then, `body` is dropped, and the worker has no thread.
    template <class Body>
    [[nodiscard]] bool start(Body body) {
        leave();
        state_.reset();
        auto state = std::make_shared<State>();
        try {
            thread_ = std::jthread([state, body = std::move(body)](std::stop_token stop) mutable {
                {
                    // The work and everything it holds are gone before the thread says it has ended.
                    Body work = std::move(body);
                    work(std::move(stop));
                }
                markEnded(*state);
            });
        } catch (const std::system_error&) {
            return false;
        }
        state_ = std::move(state);
        return true;
    }

    /// Asks the thread to stop; it notices at its next look at the token.
    void requestStop();

    /// Whether a thread was started and has not ended (left behind or not).
    [[nodiscard]] bool isRunning() const;

    /// Waits until the thread has ended, or `deadline` has come, and joins it when it has ended. True
    /// when no thread of this worker runs any more.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);

    /// Lets a thread that still runs go on alone: it is no longer joined, and counts in `leftBehind`
    /// until it ends. Joins one that has ended.
    void leave();

    /// How many threads of models were left behind in this process and have not ended yet.
    [[nodiscard]] static int leftBehind();

    /// Waits until no thread is left behind, at most `patience`; true when none is.
    static bool waitForLeftBehind(std::chrono::milliseconds patience);

private:
    struct State;
    static void markEnded(State& state);

    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool hasEnded = false;
        bool isLeft = false;
    };

    std::shared_ptr<State> state_;
    std::jthread thread_;
};

}  // namespace tovra::app

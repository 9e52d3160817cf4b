#include "TovraCore/platform/Requesters.hpp"

#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tovra {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

/// Devices of their own per test, so that no test meets another's requester.
constexpr std::uint64_t kDeviceBase = 0xfeed0000;

/// A request that takes `pause`, or until it is let go where it is held, and says what became of it.
class Probe final : public Requesters::Request {
public:
    explicit Probe(milliseconds pause = milliseconds(0), bool isHeld = false)
        : pause_(pause), isHeld_(isHeld) {}

    void make() noexcept override {
        thread_ = std::this_thread::get_id();
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, isHeld_ ? std::chrono::hours(1) : pause_,
                          [this] { return !isHeld_ && pause_.count() == 0; });
        made_ = true;
    }
    void drop() noexcept override { dropped_ = true; }

    void letGo() {
        const std::lock_guard lock(mutex_);
        isHeld_ = false;
        pause_ = milliseconds(0);
        changed_.notify_all();
    }

    [[nodiscard]] bool wasMade() const { return made_; }
    [[nodiscard]] bool wasDropped() const { return dropped_; }
    [[nodiscard]] std::thread::id thread() const { return thread_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    milliseconds pause_;
    bool isHeld_;
    std::atomic<bool> made_ = false;
    std::atomic<bool> dropped_ = false;
    std::thread::id thread_;
};

/// Waits until `done` holds, at most 10 s; whether it did.
template <class Done>
bool eventually(Done done) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

TEST(Requesters, AFileSystemThatKeepsAnsweringIsWaitedForHoweverLongItsRequestsTakeTogether) {
    // Three jobs' threads each hand ten requests of 20 ms to one slow file system: 600 ms in all, six
    // times the deadline, and none of them is silent, since its requester answers every 20 ms.
    const std::uint64_t device = kDeviceBase + 1;
    std::vector<std::future<int>> jobs;
    for (int job = 0; job < 3; ++job) {
        jobs.push_back(std::async(std::launch::async, [device] {
            int answered = 0;
            for (int i = 0; i < 10; ++i) {
                const auto probe = std::make_shared<Probe>(milliseconds(20));
                answered +=
                    Requesters::make(device, probe, milliseconds(100), {}) == Requesters::Outcome::answered &&
                            probe->wasMade() && probe->thread() != std::this_thread::get_id()
                        ? 1
                        : 0;
            }
            return answered;
        }));
    }
    for (auto& job : jobs) {
        EXPECT_EQ(job.get(), 10);
    }
}

TEST(Requesters, ARequestOutPastTheDeadlineLeavesItsFileSystemSilentWithoutAnotherThreadUntilItReturns) {
    const std::uint64_t device = kDeviceBase + 2;
    const std::uint64_t other = kDeviceBase + 3;
    const auto held = std::make_shared<Probe>(milliseconds(0), true);
    const auto threadsBefore = Requesters::threadCount();

    auto started = Clock::now();
    EXPECT_EQ(Requesters::make(device, held, milliseconds(100), {}), Requesters::Outcome::silent);
    EXPECT_GE(Clock::now() - started, milliseconds(100));
    EXPECT_LT(Clock::now() - started, milliseconds(2000));
    EXPECT_TRUE(Requesters::isHeld(device, milliseconds(100)));

    // A later job finds it held: silent at once, nothing queued, no thread made.
    const auto later = std::make_shared<Probe>();
    started = Clock::now();
    EXPECT_EQ(Requesters::make(device, later, milliseconds(100), {}), Requesters::Outcome::silent);
    EXPECT_LT(Clock::now() - started, milliseconds(50));
    // Another file system answers meanwhile.
    EXPECT_EQ(Requesters::make(other, std::make_shared<Probe>(), milliseconds(100), {}),
              Requesters::Outcome::answered);
    EXPECT_EQ(Requesters::threadCount(), threadsBefore + 2);

    // Once the held request returns, its caller's result is let go there and the file system answers.
    held->letGo();
    ASSERT_TRUE(eventually([&] { return held->wasDropped(); }));
    EXPECT_FALSE(later->wasMade());
    EXPECT_FALSE(Requesters::isHeld(device, milliseconds(100)));
    const auto again = std::make_shared<Probe>();
    EXPECT_EQ(Requesters::make(device, again, milliseconds(100), {}), Requesters::Outcome::answered);
    EXPECT_TRUE(again->wasMade());
}

TEST(Requesters, ARequestQueuedBehindAHeldOneIsNeverMadeOnceGivenUpAndAStopEndsTheWaitsOfItsJob) {
    const std::uint64_t device = kDeviceBase + 4;
    const auto held = std::make_shared<Probe>(milliseconds(0), true);
    std::stop_source heldStop;
    auto first = std::async(std::launch::async, [&] {
        return Requesters::make(device, held, std::chrono::hours(1), heldStop.get_token());
    });
    ASSERT_TRUE(eventually([&] { return held->thread() != std::thread::id(); }));

    // Queued behind it, and given up on a stop: never made, let go on the requester's thread.
    const auto queued = std::make_shared<Probe>();
    std::stop_source stop;
    auto second = std::async(std::launch::async, [&] {
        return Requesters::make(device, queued, std::chrono::hours(1), stop.get_token());
    });
    std::this_thread::sleep_for(milliseconds(50));
    const auto stopped = Clock::now();
    stop.request_stop();
    EXPECT_EQ(second.get(), Requesters::Outcome::stopped);
    EXPECT_LT(Clock::now() - stopped, milliseconds(500));

    // The stopped job's next requests there, behind the held one, wait no grace each: ten of them
    // together take less than the grace ten times.
    const auto after = Clock::now();
    for (int request = 0; request < 10; ++request) {
        const auto next = std::make_shared<Probe>();
        EXPECT_EQ(Requesters::make(device, next, std::chrono::hours(1), stop.get_token()),
                  Requesters::Outcome::stopped);
    }
    EXPECT_LT(Clock::now() - after, milliseconds(1000));

    heldStop.request_stop();
    EXPECT_EQ(first.get(), Requesters::Outcome::stopped);
    held->letGo();
    ASSERT_TRUE(eventually([&] { return queued->wasDropped(); }));
    EXPECT_FALSE(queued->wasMade());
}

TEST(Requesters, AChildMadeByForkHasRequestersOfItsOwn) {
    // The parent's requester is held; the child's first request is made by a thread of the child's.
    const std::uint64_t device = kDeviceBase + 5;
    const auto held = std::make_shared<Probe>(milliseconds(0), true);
    ASSERT_EQ(Requesters::make(device, held, milliseconds(50), {}), Requesters::Outcome::silent);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto probe = std::make_shared<Probe>();
        const bool answered =
            Requesters::make(device, probe, milliseconds(2000), {}) == Requesters::Outcome::answered;
        std::_Exit(answered && probe->wasMade() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    held->letGo();
    ASSERT_TRUE(eventually([&] { return held->wasDropped(); }));
}

}  // namespace
}  // namespace tovra

#include "TovraCore/platform/Requesters.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace tovra::Requesters {
namespace {

using Clock = std::chrono::steady_clock;

/// How long a requester with nothing to do waits for more before its thread ends.
constexpr std::chrono::seconds kIdleLife{10};

/// How long a request is still waited for after its job's stop: one that its file system answers at
/// once is taken (the work under way ends as it would have), one that it does not is given up.
constexpr std::chrono::milliseconds kStopGrace{200};

struct Entry {
    enum class Step { queued, making, made, givenUp };
    std::shared_ptr<Request> request;
    Step step = Step::queued;
};

/// One file system's requester. Made once and never destroyed: a thread held in the kernel may return
/// at any time, also while the process exits.
struct Requester {
    std::mutex mutex;
    /// Wakes the thread for a new request.
    std::condition_variable queued;
    /// Wakes the callers when a request was made.
    std::condition_variable_any answered;
    std::deque<std::shared_ptr<Entry>> queue;
    bool hasThread = false;
    /// Since when the request being made is out; absent between requests.
    std::optional<Clock::time_point> makingSince;
};

struct Registry {
    std::mutex mutex;
    std::map<std::uint64_t, Requester*> requesters;
    std::size_t threads = 0;
};

Registry& registry() {
    static Registry* const theRegistry = [] {
        auto* made = new Registry;
        // A child made by fork() has none of its parent's threads: it forgets their requesters (never
        // touching them, since their locks may have been held by those threads) and makes its own.
        ::pthread_atfork([] { registry().mutex.lock(); }, [] { registry().mutex.unlock(); },
                         [] {
                             Registry& copied = registry();
                             copied.requesters.clear();
                             copied.threads = 0;
                             copied.mutex.unlock();
                         });
        return made;
    }();
    return *theRegistry;
}

Requester& requesterOf(std::uint64_t device) {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    Requester*& requester = all.requesters[device];
    if (requester == nullptr) {
        requester = new Requester;
    }
    return *requester;
}

void countThread(int change) {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    all.threads = static_cast<std::size_t>(static_cast<long>(all.threads) + change);
}

void serve(Requester& requester) {
    std::unique_lock lock(requester.mutex);
    for (;;) {
        if (!requester.queued.wait_for(lock, kIdleLife, [&] { return !requester.queue.empty(); })) {
            requester.hasThread = false;
            lock.unlock();
            countThread(-1);
            return;
        }
        std::shared_ptr<Entry> entry = std::move(requester.queue.front());
        requester.queue.pop_front();
        if (entry->step == Entry::Step::givenUp) {
            // What it holds is let go here, not on the thread of a caller that may drop it last.
            lock.unlock();
            entry->request->drop();
            entry.reset();
            lock.lock();
            continue;
        }
        entry->step = Entry::Step::making;
        requester.makingSince = Clock::now();
        lock.unlock();
        entry->request->make();
        lock.lock();
        requester.makingSince.reset();
        if (entry->step == Entry::Step::givenUp) {
            lock.unlock();
            entry->request->drop();
            lock.lock();
        } else {
            entry->step = Entry::Step::made;
        }
        requester.answered.notify_all();
    }
}

/// Queues `entry` and makes sure a thread serves it; false when no thread could be made. Called with
/// the requester's lock held.
bool enqueue(Requester& requester, std::shared_ptr<Entry> entry) {
    requester.queue.push_back(std::move(entry));
    if (!requester.hasThread) {
        try {
            std::thread([&requester] { serve(requester); }).detach();
        } catch (const std::system_error&) {
            requester.queue.pop_back();
            return false;
        }
        requester.hasThread = true;
        countThread(+1);
    }
    requester.queued.notify_one();
    return true;
}

bool isOutFor(const Requester& requester, std::chrono::milliseconds deadline, Clock::time_point now) {
    return requester.makingSince && now - *requester.makingSince >= deadline;
}

}  // namespace

Outcome make(std::uint64_t device, const std::shared_ptr<Request>& request,
             std::chrono::milliseconds deadline, const std::stop_token& stop) {
    Requester& requester = requesterOf(device);
    std::unique_lock lock(requester.mutex);
    if (isOutFor(requester, deadline, Clock::now())) {
        return Outcome::silent;
    }
    auto entry = std::make_shared<Entry>();
    entry->request = request;
    if (!enqueue(requester, entry)) {
        return Outcome::notAsked;
    }
    std::optional<Clock::time_point> stopSeen;
    for (;;) {
        if (entry->step == Entry::Step::made) {
            return Outcome::answered;
        }
        const auto now = Clock::now();
        if (stop.stop_requested() && !stopSeen) {
            stopSeen = now;
        }
        const bool isSilent = isOutFor(requester, deadline, now);
        // Queued behind a request out for the grace already, a stopped job's request would wait the
        // grace in vain: after a stop, each of its calls there would cost one.
        const bool isBehindHeld = entry->step == Entry::Step::queued && isOutFor(requester, kStopGrace, now);
        const bool isStopped = stopSeen && (now - *stopSeen >= kStopGrace || isBehindHeld);
        if (isSilent || isStopped) {
            // Never made if it was not yet; dropped by the requester if it is being made.
            entry->step = Entry::Step::givenUp;
            return isSilent ? Outcome::silent : Outcome::stopped;
        }
        // Woken by each answer; otherwise at the time the request out now reaches the deadline, or the
        // stop's grace ends.
        auto wake = requester.makingSince ? *requester.makingSince + deadline : now + deadline;
        const auto made = [&] { return entry->step == Entry::Step::made; };
        if (stopSeen) {
            const auto graceEnds = requester.makingSince
                                       ? std::min(*stopSeen, *requester.makingSince) + kStopGrace
                                       : *stopSeen + kStopGrace;
            (void)requester.answered.wait_until(lock, std::min(wake, graceEnds), made);
        } else {
            (void)requester.answered.wait_until(lock, stop, wake, made);
        }
    }
}

bool post(std::uint64_t device, const std::shared_ptr<Request>& request) {
    Requester& requester = requesterOf(device);
    const std::lock_guard lock(requester.mutex);
    auto entry = std::make_shared<Entry>();
    entry->request = request;
    return enqueue(requester, std::move(entry));
}

bool isHeld(std::uint64_t device, std::chrono::milliseconds deadline) {
    Requester& requester = requesterOf(device);
    const std::lock_guard lock(requester.mutex);
    return isOutFor(requester, deadline, Clock::now());
}

std::size_t threadCount() {
    Registry& all = registry();
    const std::lock_guard lock(all.mutex);
    return all.threads;
}

}  // namespace tovra::Requesters

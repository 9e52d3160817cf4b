#include "TovraCore/platform/HeldHelpers.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tovra::HeldHelpers {
namespace {

/// How often the reaper looks at helpers the system gave no end descriptor for.
constexpr std::chrono::milliseconds kLookWithoutDescriptor{200};

struct Slot {
    /// Absent while the helper is out for the job that claimed the place.
    std::optional<ChildProcess::Left> left;
    /// When the helper out for that job last had a lookup answered.
    std::optional<std::chrono::steady_clock::time_point> lastAnswer;
};

/// Everything of this module, made once and never destroyed: the reaper, which is never joined, may
/// still use it while the process exits.
struct State {
    std::mutex mutex;
    std::map<Place, Slot> slots;
    /// Wakes the reaper when a helper is added; not open until the reaper runs.
    FileDescriptor wake;
    bool isReaperRunning = false;
};

State& state() {
    static State* const theState = [] {
        auto* made = new State;
        // A child made by fork() gets a copy of the state: the lock is taken around the fork, so that
        // the copy is never left locked by a thread the child does not have, and the child forgets
        // what it copied (its parent's helpers and reaper are not its own).
        ::pthread_atfork([] { state().mutex.lock(); }, [] { state().mutex.unlock(); },
                         [] {
                             State& copied = state();
                             for (auto& [place, slot] : copied.slots) {
                                 if (slot.left) {
                                     (void)slot.left->endDescriptor.close();
                                 }
                             }
                             copied.slots.clear();
                             (void)copied.wake.close();
                             copied.isReaperRunning = false;
                             copied.mutex.unlock();
                         });
        return made;
    }();
    return *theState;
}

/// Whether the helper has ended, reaping it when it has. Never waits. Called with the lock held, so
/// that no helper is reaped twice: until it is reaped here its pid is no other process's, and once it
/// is, it is no longer listed.
bool reapIfEnded(const ChildProcess::Left& left) {
    siginfo_t info{};
    int rc = 0;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(left.pid), &info, WEXITED | WNOHANG);
    } while (rc < 0 && errno == EINTR);
    // ECHILD: nothing left to wait for (children are reaped by the system here), which ends it too.
    return rc < 0 || info.si_pid != 0;
}

/// Reaps every held helper that has ended. Called with the lock held.
void reapEnded(State& held) {
    std::erase_if(held.slots, [](auto& entry) { return entry.second.left && reapIfEnded(*entry.second.left); });
}

void runReaper() {
    State& held = state();
    std::vector<pollfd> ends;
    for (;;) {
        bool hasUnseen = false;
        {
            const std::lock_guard lock(held.mutex);
            reapEnded(held);
            ends.assign(1, pollfd{held.wake.get(), POLLIN, 0});
            for (const auto& [place, slot] : held.slots) {
                if (!slot.left) {
                    continue;
                }
                if (slot.left->endDescriptor.isOpen()) {
                    ends.push_back(pollfd{slot.left->endDescriptor.get(), POLLIN, 0});
                } else {
                    hasUnseen = true;
                }
            }
        }
        (void)::poll(ends.data(), ends.size(),
                     hasUnseen ? static_cast<int>(kLookWithoutDescriptor.count()) : -1);
        if ((ends.front().revents & POLLIN) != 0) {
            eventfd_t added = 0;
            (void)::eventfd_read(ends.front().fd, &added);
        }
    }
}

/// Starts the reaper when it is not running; false when it cannot be started. Called with the lock
/// held.
bool startReaper(State& held) {
    if (held.isReaperRunning) {
        return true;
    }
    if (!held.wake.isOpen()) {
        held.wake = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!held.wake.isOpen()) {
            return false;
        }
    }
    try {
        std::thread(runReaper).detach();
    } catch (const std::system_error&) {
        return false;
    }
    held.isReaperRunning = true;
    return true;
}

}  // namespace

Claim claim(const Place& place) {
    State& held = state();
    const std::lock_guard lock(held.mutex);
    reapEnded(held);
    const auto [slot, isNew] = held.slots.try_emplace(place);
    if (isNew) {
        return Claim::granted;
    }
    return slot->second.left ? Claim::held : Claim::busy;
}

void release(const Place& place) {
    State& held = state();
    const std::lock_guard lock(held.mutex);
    const auto slot = held.slots.find(place);
    if (slot != held.slots.end() && !slot->second.left) {
        held.slots.erase(slot);
    }
}

void leave(const Place& place, ChildProcess::Left helper) {
    State& held = state();
    const std::lock_guard lock(held.mutex);
    if (helper.pid <= 0) {
        held.slots.erase(place);
        return;
    }
    held.slots[place].left = std::move(helper);
    // Without a reaper the helper is reaped by the next call here after it ended.
    if (startReaper(held)) {
        (void)::eventfd_write(held.wake.get(), 1);
    }
}

void noteAnswer(const Place& place, std::chrono::steady_clock::time_point when) {
    State& held = state();
    const std::lock_guard lock(held.mutex);
    const auto slot = held.slots.find(place);
    if (slot != held.slots.end() && !slot->second.left) {
        slot->second.lastAnswer = when;
    }
}

std::optional<std::chrono::steady_clock::time_point> lastAnswer(const Place& place) {
    State& held = state();
    const std::lock_guard lock(held.mutex);
    const auto slot = held.slots.find(place);
    return slot != held.slots.end() && !slot->second.left ? slot->second.lastAnswer : std::nullopt;
}

bool isHeld(const Place& place) {
    State& held = state();
    const std::lock_guard lock(held.mutex);
    reapEnded(held);
    const auto slot = held.slots.find(place);
    return slot != held.slots.end() && slot->second.left.has_value();
}

std::size_t heldCount() {
    State& held = state();
    const std::lock_guard lock(held.mutex);
    reapEnded(held);
    return static_cast<std::size_t>(
        std::count_if(held.slots.begin(), held.slots.end(), [](const auto& entry) { return entry.second.left.has_value(); }));
}

}  // namespace tovra::HeldHelpers

#pragma once

// The server process of a pass-through share (Shares.hpp), and what it shares with the test that
// started it.

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/Shares.hpp"

namespace tovra::test {

inline constexpr std::size_t kShareRequestKinds = static_cast<std::size_t>(ShareRequestKind::others) + 1;

/// What a pass-through share's test and its server process share, in memory mapped into both: the
/// conduct, what the test asks of the server, and the server's counts. Lock-free atomics only, which
/// work across processes.
struct ShareControl {
    explicit ShareControl(const ShareConduct& conduct);

    void setStalled(const StalledRequests& stalled);
    [[nodiscard]] StalledRequests stalled() const;

    std::atomic<std::int64_t> delayMilliseconds;
    std::atomic<bool> stallsOpens;
    std::atomic<bool> stallsListings;
    std::atomic<bool> stallsLinkTexts;
    std::atomic<bool> stallsEverything;
    std::atomic<bool> keepsAnswers;
    /// How many times the test asked the server to let go of what it leaves unanswered, and up to
    /// which of them it has.
    std::atomic<std::uint64_t> letGoAsked = 0;
    std::atomic<std::uint64_t> letGoDone = 0;
    std::atomic<bool> isEnding = false;

    std::atomic<std::size_t> unanswered = 0;
    std::array<std::atomic<std::size_t>, kShareRequestKinds> answered{};
    std::atomic<bool> cutOff = false;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

/// Where and how a pass-through share is mounted.
struct PassThroughMount {
    std::string source;
    std::string mountPoint;
    std::string subtype;
    std::chrono::milliseconds patience;
};

/// The server process's whole work: mounts the share, tells `ready` whether it did (one byte, 1 or
/// 0), and answers the kernel's requests as `control` says until `control` asks it to end (waking it
/// through the eventfd `wake`) or the process `test` has ended; then answers every request still
/// unanswered with EIO, detaches the mount and ends the connection.
void servePassThroughShare(const PassThroughMount& mount, ShareControl& control, int wake, int ready,
                           pid_t test);

}  // namespace tovra::test

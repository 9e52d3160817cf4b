#pragma once

// The helper processes that ask file systems that may not answer (FileSystemAnswers), counted for the
// whole process. A helper whose request a file system's server has read and never answers waits in the
// kernel for good, and not even SIGKILL ends it: left behind by one job, it would be joined by another of
// each later job that asks the same file system, without bound. So this state is process-wide by nature:
// every job of the process (a scan, a run, a put back, a survey) asks through it, and a file system has
// at most one helper at a time in the process. One whose helper is out for another job waits for that
// helper's end; one whose helper was left behind (held) counts as silent, without a new helper, until
// that helper ends.
//
// One reaper thread waits for every helper left behind, their end descriptors (pidfds) in one poll that
// is woken when a helper is added; no thread per helper. Where that thread cannot be made, or the
// system gives no end descriptor, no helper is lost: each call here first reaps the helpers that have
// ended (without waiting), so a file system is held only as long as its helper really lives, and the
// next helper left behind tries again to start the reaper. No call here waits for a helper.
//
// A child made by fork() starts with none: the helpers of its parent are not its children.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "TovraCore/platform/ChildProcess.hpp"

namespace tovra::HeldHelpers {

/// A file system as its helpers are counted: its device numbers, and for an automount point the name
/// below it that is asked (each name mounts a file system of its own).
struct Place {
    std::uint64_t device = 0;
    std::string name;

    friend bool operator==(const Place&, const Place&) = default;
    friend auto operator<=>(const Place&, const Place&) = default;
};

enum class Claim {
    /// The place had no helper: the caller starts one and ends the claim with `release` or `leave`.
    granted,
    /// A helper left behind there still lives: the file system counts as silent.
    held,
    /// Another job's helper is out there and may still end in time: the caller may try again.
    busy,
};

/// Claims the one helper that `place` may have in this process.
[[nodiscard]] Claim claim(const Place& place);

/// Ends a granted claim whose helper ended and was reaped by the caller, or was never started.
void release(const Place& place);

/// Ends a granted claim whose helper did not end in time: the helper is killed with its group (which
/// ends it unless the kernel holds it) and kept as `place`'s held helper until it ends, when the reaper
/// reaps it.
void leave(const Place& place, ChildProcess::Left helper);

/// Notes that the helper out at `place` for the job that claimed it had a lookup answered at `when`: a job
/// that waits for that helper counts the file system as answering.
void noteAnswer(const Place& place, std::chrono::steady_clock::time_point when);

/// When the helper out at `place` last had a lookup answered; absent when none is out there or none of
/// its lookups has returned yet.
[[nodiscard]] std::optional<std::chrono::steady_clock::time_point> lastAnswer(const Place& place);

/// Whether a helper left behind at `place` still lives.
[[nodiscard]] bool isHeld(const Place& place);

/// How many helpers left behind still live, in all places.
[[nodiscard]] std::size_t heldCount();

}  // namespace tovra::HeldHelpers

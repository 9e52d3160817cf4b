#pragma once

// The threads that make the system calls of jobs on file systems that may not answer (WatchedCalls.hpp),
// one per file system in the process. A request that such a file system's server has read and never
// answers holds its thread in the kernel for good, and no signal ends it: so a job's thread hands its
// call to the file system's requester and waits, for as long as the requester keeps answering, and no
// longer than the job's deadline since the requester's last answer. A requester held past that is left
// to end alone; while it is held its file system counts as silent for every job of the process, and no
// other thread is sent there: at most one thread per file system is ever held.
//
// A requester makes its requests one after the other, in the order they come: a far share is asked at
// its own pace, and each of its answers lets the jobs waiting behind it wait on. A requester that has had
// nothing to do for a while ends; the next request starts another.
//
// This state is process-wide by nature, as HeldHelpers' is. A child made by fork() starts with none: the
// threads of its parent are not its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace tovra::Requesters {

/// One call to make on a requester's thread. It owns everything it uses (copies of names and of
/// descriptors, its result): its caller may have given up on it by the time it is made, or while it is.
class Request {
public:
    virtual ~Request() = default;
    /// Makes the call; never throws.
    virtual void make() noexcept = 0;
    /// Lets go of what the request holds and of what its call gave (a descriptor it opened), when its
    /// caller gave up on it, whether or not it was made: called on the requester's thread, since letting
    /// go of a descriptor on such a file system may send its server a request too. Never throws.
    virtual void drop() noexcept {}
};

/// What became of a request.
enum class Outcome {
    /// Made; its result is the caller's.
    answered,
    /// The request the requester was making (this one or one before it) was out for `deadline`, or the
    /// requester was held already: the file system did not answer.
    silent,
    /// `stop` came, and the request was not made within a short grace after it.
    stopped,
    /// No requester thread could be made: nothing was asked.
    notAsked,
};

/// Hands `request` to the requester of the file system `device` and waits until it is made, the request
/// the requester is making has been out for `deadline`, or a short grace (a fifth of a second) has
/// passed since `stop` was requested: a request its file system answers at once is still taken after a
/// stop, so that the work under way ends as it would have; after a stop, a request queued behind one
/// out for that grace already is given up at once. A request given up on before it was made is never
/// made.
[[nodiscard]] Outcome make(std::uint64_t device, const std::shared_ptr<Request>& request,
                           std::chrono::milliseconds deadline, const std::stop_token& stop);

/// Hands `request` to the requester of `device` without waiting for it: for a call whose result nobody
/// needs and which must not be made on the caller's thread (closing a file on a share, which sends the
/// server a request). False when no requester thread could be made: the request is not made.
[[nodiscard]] bool post(std::uint64_t device, const std::shared_ptr<Request>& request);

/// Whether the requester of `device` is held: the request it is making has been out for `deadline`.
[[nodiscard]] bool isHeld(std::uint64_t device, std::chrono::milliseconds deadline);

/// How many requester threads of this process live, held or not.
[[nodiscard]] std::size_t threadCount();

}  // namespace tovra::Requesters

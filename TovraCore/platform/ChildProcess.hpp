#pragma once

// A child process with its standard output and standard error on pipes, started the way every
// external tool is: in a process group of its own, standard input from /dev/null, no other
// descriptor inherited, an empty signal mask and default signal dispositions.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>
#include <variant>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"

namespace tovra {

class ChildProcess {
public:
    enum class Stream { standardOutput, standardError };
    using OutputSink = std::function<void(Stream, std::string_view)>;
    /// Where the child's standard output and standard error go: to pipes read through this object, or
    /// to /dev/null, for a child whose output nobody reads (it can then never fill a pipe and wait).
    enum class Output { pipes, discarded };

    /// Starts the executable at `path` with `argv` (argv[0] included) and exactly `environment`
    /// ("NAME=value" texts). The error is the reason the launch failed (the exec failure included).
    [[nodiscard]] static std::variant<ChildProcess, std::error_code> spawn(
        const std::string& path, const std::vector<std::string>& argv,
        const std::vector<std::string>& environment, Output output = Output::pipes);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    /// A child that was not reaped is killed with its whole group and reaped; the pipes are closed.
    ~ChildProcess();

    /// Waits at most `wait` for output, then hands what one read of each ready pipe gave to `sink`.
    /// A pipe at end of file is closed. With no pipe open it waits at most `wait` for the child to
    /// end, returning as soon as it has (where the system cannot tell, it sleeps for `wait`).
    void readAvailable(std::chrono::milliseconds wait, const OutputSink& sink);

    /// The read end of the standard output's pipe, for waiting on the output of several children at once
    /// (poll, then `readAvailable` without a wait); -1 once it is closed, or without pipes. Owned by this
    /// object.
    [[nodiscard]] int outputDescriptor() const { return stdoutFd_; }

    /// Whether either pipe is still open (a grandchild may hold it after the child ended).
    [[nodiscard]] bool isOutputOpen() const { return stdoutFd_ >= 0 || stderrFd_ >= 0; }

    /// A descriptor that becomes readable (poll) once the child has ended, for waiting on several
    /// children at once; -1 where the system gives none. Owned by this object.
    [[nodiscard]] int endDescriptor() const { return pidFd_; }

    /// Whether the child has ended. It is not reaped here, so its process-group id cannot be reused
    /// while the group may still be signalled.
    [[nodiscard]] bool hasEnded() const;

    /// Sends `signal` to every process of the child's group; nothing once the child is reaped.
    void signalGroup(int signal) const;

    /// The signal that ended the child, once `reap` saw that one did.
    [[nodiscard]] std::optional<int> endingSignal() const { return endingSignal_; }

    /// Waits for the child to end and reaps it. Returns its exit code, 128 + the signal number when a
    /// signal ended it, or -1 when its status could not be collected. Call once.
    [[nodiscard]] int reap();

    /// A child given up without being reaped: whoever holds this reaps it (waitpid) once it ends.
    struct Left {
        pid_t pid = -1;
        /// Readable once the child has ended (poll); not open where the system gives none.
        FileDescriptor endDescriptor;
    };

    /// Kills the child's group and gives the child up without waiting for it: a child waiting on a
    /// request that its file system's server has read and never answers ends on no signal, and nobody
    /// must wait on it. The pipes are closed. Instead of `reap`; a pid of -1 once reaped or left.
    [[nodiscard]] Left leave();

private:
    ChildProcess(pid_t pid, int stdoutFd, int stderrFd, int pidFd)
        : pid_(pid), stdoutFd_(stdoutFd), stderrFd_(stderrFd), pidFd_(pidFd) {}
    void closePipes();

    pid_t pid_ = -1;
    bool reaped_ = false;
    std::optional<int> endingSignal_;
    int stdoutFd_ = -1;
    int stderrFd_ = -1;
    /// Readable once the child has ended; -1 where the system gives none.
    int pidFd_ = -1;
};

}  // namespace tovra

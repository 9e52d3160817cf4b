/*
 * Starts an external tool with posix_spawn and keeps track of it until it is reaped or left.
 * spawn() optionally makes two close-on-exec pipes whose read ends are non-blocking. It sets up
 * file actions (stdin from /dev/null, the pipes or /dev/null on 1 and 2, descriptors from 3 up
 * closed) and attributes (own process group, empty mask, default dispositions), spawns, and closes
 * the write ends in the parent. The object then owns the two read ends and a pidfd. readAvailable
 * drains the pipes, hasEnded looks without reaping, and reap or leave, whichever comes first, ends
 * its hold on the pid, after which signalGroup does nothing.
 */
#include "TovraCore/platform/ChildProcess.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tovra {
namespace {

/// NULL-terminated pointer array over texts that outlive it.
std::vector<char*> pointerArray(const std::vector<std::string>& texts) {
    // posix_spawn takes char *const[], hence the const_cast; the array points into `texts`, so it
    // is only usable while they live.
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Sets fd to -1 after closing, so that a later call from closeAll or the destructor closes nothing
// twice.
void closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

/// A posix_spawn settings object, destroyed with its scope.
template <class T, int (*initialise)(T*), int (*destroy)(T*)>
class SpawnSettings {
public:
    // valid_ records whether init succeeded: only then does the destructor call destroy, and the
    // setUp functions turn an invalid object into ENOMEM.
    SpawnSettings() : valid_(initialise(&value_) == 0) {}
    ~SpawnSettings() {
        if (valid_) {
            destroy(&value_);
        }
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    [[nodiscard]] bool isValid() const { return valid_; }
    [[nodiscard]] T* get() { return &value_; }

private:
    T value_{};
    bool valid_;
};

using FileActions = SpawnSettings<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                  posix_spawn_file_actions_destroy>;
using Attributes = SpawnSettings<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

/// A descriptor that becomes readable when the process `pid` ends, or -1. Called by its number: the
/// C library of Debian 12 declares `pidfd_open` without C linkage, so C++ cannot link it.
int openPidFd(pid_t pid) {
    // Returns -1 where the kernel has no pidfd_open, and readAvailable then sleeps instead of
    // waiting on the child's end.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}

/// The first non-zero result of steps taken in order, or 0.
int firstFailure(std::initializer_list<int> results) {
    // Every step in the list has already run by the time the list is built; this only picks the
    // error to report, e.g. {0, EINVAL, ENOMEM} gives EINVAL.
    for (int rc : results) {
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

/// stdin from /dev/null, the two pipes as stdout and stderr (or /dev/null where there are none), every
/// other descriptor closed.
int setUpDescriptors(FileActions& actions, int stdoutFd, int stderrFd) {
    if (!actions.isValid()) {
        return ENOMEM;
    }
    // With no pipe (fd -1, as with Output::discarded) the target descriptor is opened on /dev/null
    // for writing instead of duplicated.
    const auto output = [&](int fd, int target) {
        return fd >= 0 ? ::posix_spawn_file_actions_adddup2(actions.get(), fd, target)
                       : ::posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", O_WRONLY, 0);
    };
    // File actions run in order, so closefrom(3) closes the pipe ends in the child only after dup2
    // has copied them to 1 and 2.
    return firstFailure({::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0),
                         output(stdoutFd, 1), output(stderrFd, 2),
                         ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3)});
}

/// A new process group led by the child, an empty signal mask, every signal at its default.
int setUpAttributes(Attributes& attributes) {
    if (!attributes.isValid()) {
        return ENOMEM;
    }
    sigset_t empty;
    sigset_t all;
    sigemptyset(&empty);
    sigfillset(&all);
    // Process group 0 with POSIX_SPAWN_SETPGROUP makes the child's pid its group id, which
    // signalGroup relies on when it signals -pid.
    return firstFailure(
        {::posix_spawnattr_setflags(attributes.get(),
                                    POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
         ::posix_spawnattr_setpgroup(attributes.get(), 0),
         ::posix_spawnattr_setsigmask(attributes.get(), &empty),
         ::posix_spawnattr_setsigdefault(attributes.get(), &all)});
}

}  // namespace

std::variant<ChildProcess, std::error_code> ChildProcess::spawn(const std::string& path,
                                                                const std::vector<std::string>& argv,
                                                                const std::vector<std::string>& environment,
                                                                Output output) {
    // posix_spawn and the file-action calls return their error instead of setting errno, so that
    // error and the saved errno are mapped the same way.
    const auto failure = [](int code) { return std::error_code(code, std::generic_category()); };
    // Close-on-exec, so that a concurrent launch elsewhere in the process never inherits them.
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    const auto closeAll = [&] {
        for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) {
            closeDescriptor(*fd);
        }
    };
    if (output == Output::pipes) {
        // When the second pipe fails, closeAll also closes the first pair.
        if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) {
            const int code = errno;
            closeAll();
            return failure(code);
        }
        // Non-blocking read ends, so that the single read after poll in readAvailable never
        // blocks; EAGAIN is then left for the next call.
        for (int fd : {out[0], err[0]}) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }

    FileActions actions;
    Attributes attributes;
    // Each step runs only when the one before succeeded; rc carries the first error through to the
    // end.
    int rc = setUpDescriptors(actions, out[1], err[1]);
    if (rc == 0) {
        rc = setUpAttributes(attributes);
    }
    pid_t pid = -1;
    if (rc == 0) {
        auto args = pointerArray(argv);
        auto env = pointerArray(environment);
        rc = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), args.data(), env.data());
    }
    // The parent's write ends are closed whether or not the spawn worked: while they are open, the
    // read ends would never reach end of file after the child exits.
    closeDescriptor(out[1]);
    closeDescriptor(err[1]);
    if (rc != 0) {
        closeAll();
        return failure(rc);
    }
    // Its end is then seen when it comes, however soon after its output: the next command waits
    // for nothing.
    return ChildProcess(pid, out[0], err[0], openPidFd(pid));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      reaped_(other.reaped_),
      endingSignal_(other.endingSignal_),
      stdoutFd_(other.stdoutFd_),
      stderrFd_(other.stderrFd_),
      pidFd_(other.pidFd_) {
    // The moved-from object is left with pid -1 and no descriptors, so its destructor neither
    // kills nor closes anything.
    other.pid_ = -1;
    other.stdoutFd_ = -1;
    other.stderrFd_ = -1;
    other.pidFd_ = -1;
}

ChildProcess::~ChildProcess() {
    // A child still unreaped is killed with its whole group and waited for, so that no zombie is
    // left behind.
    if (pid_ > 0 && !reaped_) {
        signalGroup(SIGKILL);
        (void)reap();
    }
    closePipes();
    closeDescriptor(pidFd_);
}

void ChildProcess::closePipes() {
    closeDescriptor(stdoutFd_);
    closeDescriptor(stderrFd_);
}

void ChildProcess::readAvailable(std::chrono::milliseconds wait, const OutputSink& sink) {
    std::array<pollfd, 2> fds{};
    // owners maps each polled slot back to the member holding its descriptor, so that closing a
    // pipe sets that member to -1.
    std::array<int*, 2> owners{};
    std::array<Stream, 2> streams{};
    nfds_t count = 0;
    for (auto [fd, stream] :
         {std::pair{&stdoutFd_, Stream::standardOutput}, std::pair{&stderrFd_, Stream::standardError}}) {
        if (*fd >= 0) {
            fds[count] = pollfd{*fd, POLLIN, 0};
            owners[count] = fd;
            streams[count] = stream;
            ++count;
        }
    }
    // With both pipes closed, it waits on the pidfd so that the call returns as soon as the child
    // ends; without a pidfd it sleeps the whole wait.
    if (count == 0) {
        if (pidFd_ < 0) {
            std::this_thread::sleep_for(wait);
            return;
        }
        pollfd end{pidFd_, POLLIN, 0};
        (void)::poll(&end, 1, static_cast<int>(wait.count()));
        return;
    }
    if (::poll(fds.data(), count, static_cast<int>(wait.count())) <= 0) {
        return;  // nothing ready, or interrupted: the caller looks again
    }
    // One read of up to 64 KiB per ready pipe per call; any further output is read on the next
    // call.
    std::array<char, 65536> buffer;
    for (nfds_t i = 0; i < count; ++i) {
        // POLLHUP and POLLERR also count as ready, so that the read sees the end of file or the
        // error and the pipe is closed.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t n = ::read(*owners[i], buffer.data(), buffer.size());
        if (n > 0) {
            sink(streams[i], std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            closeDescriptor(*owners[i]);
        }
    }
}

bool ChildProcess::hasEnded() const {
    if (pid_ <= 0 || reaped_) {
        return true;
    }
    while (true) {
        siginfo_t info{};
        // WNOWAIT leaves the child waitable, so reap can still collect its status and the group id
        // stays taken; with WNOHANG, si_pid stays 0 while the child runs.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            return info.si_pid == pid_;
        }
        if (errno != EINTR) {
            return true;  // nothing left to wait for (reap reports the lost status)
        }
    }
}

void ChildProcess::signalGroup(int signal) const {
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, signal);
    }
}

ChildProcess::Left ChildProcess::leave() {
    if (pid_ <= 0 || reaped_) {
        return {};
    }
    // Killed and marked reaped without waiting; the pidfd moves into Left, so the destructor
    // neither reaps the child nor closes the descriptor.
    signalGroup(SIGKILL);
    closePipes();
    reaped_ = true;
    return Left{pid_, FileDescriptor(std::exchange(pidFd_, -1))};
}

int ChildProcess::reap() {
    if (pid_ <= 0 || reaped_) {
        return -1;
    }
    int status = 0;
    pid_t rc = 0;
    do {
        // Retried on EINTR only; any other failure still marks the child reaped, so neither reap
        // nor the destructor waits on it again.
        rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    reaped_ = true;
    if (rc != pid_) {
        return -1;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        endingSignal_ = WTERMSIG(status);
        // For example, a child ended by SIGKILL (9) returns 137.
        return 128 + *endingSignal_;
    }
    return -1;
}

}  // namespace tovra

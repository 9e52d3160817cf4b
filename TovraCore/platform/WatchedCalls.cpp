#include "TovraCore/platform/WatchedCalls.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/Requesters.hpp"

namespace tovra {

struct WatchScope::Job {
    FileSystemAnswers& answers;
    std::stop_token stop;
};

namespace {

/// The job whose answers watch this thread's calls.
thread_local const WatchScope::Job* tJob = nullptr;

using Target = FileSystemAnswers::CallTarget;

/// The file system that may not answer which a call reaches, for a thread that a job watches.
std::optional<Target> targetOf(int folder, const char* name, std::optional<std::uint64_t> device = {}) {
    if (tJob == nullptr || !tJob->answers.hasCallTargets()) {
        return std::nullopt;
    }
    return tJob->answers.callTarget(folder, name == nullptr ? std::string_view() : std::string_view(name),
                                    device);
}

/// A descriptor of the caller's, duplicated for a request, which owns it: the caller may close its own
/// whenever it likes, even while the request is still to be made. Shared, as a request's call is copied.
std::shared_ptr<FileDescriptor> ownCopy(int fd) {
    return std::make_shared<FileDescriptor>(fd < 0 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

/// The descriptor to make a call with: the request's own copy, or AT_FDCWD as given.
int folderOf(const std::shared_ptr<FileDescriptor>& copy, int given) {
    return given == AT_FDCWD ? AT_FDCWD : copy->get();
}

/// One system call made on a requester's thread: its result and errno, and, for a call that opens a
/// descriptor, that descriptor closed there when its caller gave up on it.
template <class Result>
class Call final : public Requesters::Request {
public:
    Call(std::function<Result()> call, bool opensDescriptor)
        : call_(std::move(call)), opensDescriptor_(opensDescriptor) {}

    void make() noexcept override {
        errno = 0;
        result_ = call_();
        error_ = errno;
        isMade_ = true;
        // What the call held (its copies of descriptors) goes here, on the requester's thread: closing a
        // file on such a file system sends its server a request too.
        call_ = nullptr;
    }

    void drop() noexcept override {
        call_ = nullptr;
        if (opensDescriptor_ && isMade_ && result_ >= 0) {
            ::close(static_cast<int>(result_));
        }
    }

    [[nodiscard]] Result result() const { return result_; }
    [[nodiscard]] int error() const { return error_; }

private:
    std::function<Result()> call_;
    bool opensDescriptor_;
    bool isMade_ = false;
    Result result_ = -1;
    int error_ = 0;
};

/// Makes `call` on the requester of `target`'s file system and waits as this file says; -1 with errno
/// ETIMEDOUT where the file system is silent for the job, ECANCELED where the job stopped.
template <class Result>
Result makeWatched(const Target& target, std::function<Result()> call, bool opensDescriptor = false) {
    if (target.isSilent) {
        errno = ETIMEDOUT;
        return -1;
    }
    FileSystemAnswers& job = tJob->answers;
    const auto request = std::make_shared<Call<Result>>(std::move(call), opensDescriptor);
    // The job's stop or the scope's, whichever comes first.
    std::stop_source either;
    const std::stop_callback byJob(job.jobStop(), [&either] { either.request_stop(); });
    const std::stop_callback byScope(tJob->stop, [&either] { either.request_stop(); });
    switch (Requesters::make(target.device, request, target.deadline, either.get_token())) {
        case Requesters::Outcome::answered: errno = request->error(); return request->result();
        case Requesters::Outcome::stopped: errno = ECANCELED; return -1;
        case Requesters::Outcome::silent:
        case Requesters::Outcome::notAsked: break;
    }
    // A file system that nobody can ask is treated as one that did not answer.
    job.noteSilent(target.device);
    errno = ETIMEDOUT;
    return -1;
}

/// A watched call that fills a value of the caller's: it fills one of the request's own, copied back once
/// answered (a request given up on may still be made after the caller's value is gone).
template <class Value, class Fill>
int watchedInto(const Target& target, Value* seen, Fill fill) {
    auto result = std::make_shared<Value>();
    const int rc = makeWatched<int>(target, [fill = std::move(fill), result] { return fill(result.get()); });
    if (rc == 0) {
        *seen = *result;
    }
    return rc;
}

/// The same for a call that fills up to `size` bytes of the caller's `buffer`.
template <class Fill>
ssize_t watchedBytes(const Target& target, void* buffer, std::size_t size, Fill fill) {
    auto bytes = std::make_shared<std::vector<char>>(size);
    const ssize_t length = makeWatched<ssize_t>(
        target, [fill = std::move(fill), bytes] { return fill(bytes->data(), bytes->size()); });
    if (length > 0) {
        std::memcpy(buffer, bytes->data(), static_cast<std::size_t>(length));
    }
    return length;
}

int openatOn(const std::optional<Target>& target, int folder, const char* name, int flags, mode_t mode) {
    if (!target) {
        return ::openat(folder, name, flags, mode);
    }
    return makeWatched<int>(
        *target,
        [copy = ownCopy(folder), folder, name = std::string(name), flags, mode] {
            return ::openat(folderOf(copy, folder), name.c_str(), flags | O_CLOEXEC, mode);
        },
        true);
}

int fstatatOn(const std::optional<Target>& target, int folder, const char* name, struct stat* seen,
              int flags) {
    if (!target) {
        return ::fstatat(folder, name, seen, flags);
    }
    return watchedInto(*target, seen,
                       [copy = ownCopy(folder), folder, name = std::string(name), flags](auto* into) {
                           return ::fstatat(folderOf(copy, folder), name.c_str(), into, flags);
                       });
}

ssize_t getdentsOn(const std::optional<Target>& target, int folder, void* buffer, std::size_t size) {
    if (!target) {
        return ::getdents64(folder, buffer, size);
    }
    // The copy shares the listing's position with the caller's descriptor: the next listing goes on
    // where this one ended.
    return watchedBytes(*target, buffer, size, [copy = ownCopy(folder)](char* into, std::size_t room) {
        return ::getdents64(copy->get(), into, room);
    });
}

}  // namespace

WatchScope::WatchScope(FileSystemAnswers& answers, std::stop_token stop)
    : previous_(tJob), job_(std::make_unique<Job>(Job{answers, std::move(stop)})) {
    tJob = job_.get();
}

WatchScope::~WatchScope() {
    tJob = previous_;
}

namespace Watched {

FileSystemAnswers* currentJob() {
    return tJob != nullptr ? &tJob->answers : nullptr;
}

bool isWatched(dev_t device) {
    return tJob != nullptr && tJob->answers.isCallTarget(device);
}

int openat(int folder, const char* name, int flags, mode_t mode) {
    return openatOn(targetOf(folder, name), folder, name, flags, mode);
}

int openat(OnDevice on, int folder, const char* name, int flags, mode_t mode) {
    return openatOn(targetOf(folder, name, on.device), folder, name, flags, mode);
}

int statx(int folder, const char* name, int flags, unsigned int mask, struct ::statx* seen) {
    const auto target = targetOf(folder, name);
    if (!target) {
        return ::statx(folder, name, flags, mask, seen);
    }
    return watchedInto(*target, seen,
                       [copy = ownCopy(folder), folder, name = std::string(name), flags, mask](auto* into) {
                           return ::statx(folderOf(copy, folder), name.c_str(), flags, mask, into);
                       });
}

int fstatat(int folder, const char* name, struct stat* seen, int flags) {
    return fstatatOn(targetOf(folder, name), folder, name, seen, flags);
}

int fstatat(OnDevice on, int folder, const char* name, struct stat* seen, int flags) {
    return fstatatOn(targetOf(folder, name, on.device), folder, name, seen, flags);
}

ssize_t readlinkat(int folder, const char* name, char* buffer, std::size_t size) {
    const auto target = targetOf(folder, name);
    if (!target) {
        return ::readlinkat(folder, name, buffer, size);
    }
    return watchedBytes(
        *target, buffer, size,
        [copy = ownCopy(folder), folder, name = std::string(name)](char* into, std::size_t room) {
            return ::readlinkat(folderOf(copy, folder), name.c_str(), into, room);
        });
}

ssize_t getdents64(int folder, void* buffer, std::size_t size) {
    return getdentsOn(targetOf(folder, ""), folder, buffer, size);
}

ssize_t getdents64(OnDevice on, int folder, void* buffer, std::size_t size) {
    return getdentsOn(targetOf(folder, "", on.device), folder, buffer, size);
}

int mkdirat(int folder, const char* name, mode_t mode) {
    const auto target = targetOf(folder, name);
    if (!target) {
        return ::mkdirat(folder, name, mode);
    }
    return makeWatched<int>(*target, [copy = ownCopy(folder), folder, name = std::string(name), mode] {
        return ::mkdirat(folderOf(copy, folder), name.c_str(), mode);
    });
}

int unlinkat(int folder, const char* name, int flags) {
    const auto target = targetOf(folder, name);
    if (!target) {
        return ::unlinkat(folder, name, flags);
    }
    return makeWatched<int>(*target, [copy = ownCopy(folder), folder, name = std::string(name), flags] {
        return ::unlinkat(folderOf(copy, folder), name.c_str(), flags);
    });
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    // A rename stays on one file system; where either side may not answer, it is watched there.
    auto target = targetOf(fromFolder, from);
    if (!target) {
        target = targetOf(toFolder, to);
    }
    if (!target) {
        return ::renameat2(fromFolder, from, toFolder, to, flags);
    }
    return makeWatched<int>(*target, [fromCopy = ownCopy(fromFolder), fromFolder, from = std::string(from),
                                      toCopy = ownCopy(toFolder), toFolder, to = std::string(to), flags] {
        return ::renameat2(folderOf(fromCopy, fromFolder), from.c_str(), folderOf(toCopy, toFolder),
                           to.c_str(), flags);
    });
}

ssize_t read(int fd, void* buffer, std::size_t size) {
    const auto target = targetOf(fd, "");
    if (!target) {
        return ::read(fd, buffer, size);
    }
    return watchedBytes(*target, buffer, size, [copy = ownCopy(fd)](char* into, std::size_t room) {
        return ::read(copy->get(), into, room);
    });
}

ssize_t write(int fd, const void* data, std::size_t size) {
    const auto target = targetOf(fd, "");
    if (!target) {
        return ::write(fd, data, size);
    }
    const auto* first = static_cast<const char*>(data);
    return makeWatched<ssize_t>(*target, [copy = ownCopy(fd), bytes = std::string(first, size)] {
        return ::write(copy->get(), bytes.data(), bytes.size());
    });
}

int fsync(int fd) {
    const auto target = targetOf(fd, "");
    if (!target) {
        return ::fsync(fd);
    }
    return makeWatched<int>(*target, [copy = ownCopy(fd)] { return ::fsync(copy->get()); });
}

int statvfs(const char* path, struct ::statvfs* seen) {
    const auto target = targetOf(AT_FDCWD, path);
    if (!target) {
        return ::statvfs(path, seen);
    }
    return watchedInto(*target, seen,
                       [path = std::string(path)](auto* into) { return ::statvfs(path.c_str(), into); });
}

namespace {

int closeOn(dev_t device, int fd) {
    if (!tJob->answers.isCallTarget(device)) {
        return ::close(fd);
    }
    class Closing final : public Requesters::Request {
    public:
        explicit Closing(int fd) : fd_(fd) {}
        void make() noexcept override { (void)::close(fd_); }

    private:
        int fd_;
    };
    // Where no requester can take it, the descriptor stays open rather than hold this thread.
    (void)Requesters::post(device, std::make_shared<Closing>(fd));
    return 0;
}

bool mayWatchClose(int fd) {
    return fd >= 0 && tJob != nullptr && tJob->answers.hasCallTargets();
}

}  // namespace

int close(int fd) {
    // Told by the table alone: a close may be made while the answers' lock is held.
    struct statx seen {};
    if (!mayWatchClose(fd) ||
        ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, 0, &seen) != 0) {
        return ::close(fd);
    }
    return closeOn(makedev(seen.stx_dev_major, seen.stx_dev_minor), fd);
}

int close(OnDevice on, int fd) {
    return mayWatchClose(fd) ? closeOn(on.device, fd) : ::close(fd);
}

}  // namespace Watched
}  // namespace tovra

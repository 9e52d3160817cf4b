#pragma once

// The system calls of a job, watched where their file system may not answer (a network share, FUSE, an
// automount point, a virtual machine's share): while a `WatchScope` of the job's answers lives on a
// thread, a call made through this file that reaches such a file system
// (FileSystemAnswers::callTarget) is made by that file system's requester (Requesters.hpp) while the
// thread waits, for as long as the requester keeps answering and no longer than the file system's
// deadline since its last answer. Past that the file system is silent for the job (its answers say so
// from then on: `mayAsk` refuses its ways, its mount point is among the silent ones), the call fails
// with ETIMEDOUT, and the job goes on without the requester, which is left to end alone. A call on a
// file system that is silent for the job is not made and fails with ETIMEDOUT at once; one given up on
// the job's stop fails with ECANCELED. Every other call (on a local disk, or of a thread without a
// scope) is the system call itself.
//
// So no request of any kind (a lookup, an open, a listing, a link's text, a read, a write, the flush of
// a close) holds a job past its deadline, and a held job strands at most one thread per file system,
// never its own. Each function returns and sets errno as its system call does; a descriptor that one of
// them opened on such a file system is closed through `Watched::close` (FileDescriptor does that).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>

struct statx;
struct statvfs;

namespace tovra {

class FileSystemAnswers;

/// Watches the calls of this thread by `answers` (a job's, which outlive the scope) for as long as it
/// lives; a wait also ends on `stop`, besides the job's own stop. The scope that was there before comes
/// back after it. Lives on the stack of the thread it watches.
class WatchScope {
public:
    explicit WatchScope(FileSystemAnswers& answers, std::stop_token stop = {});
    ~WatchScope();
    WatchScope(const WatchScope&) = delete;
    WatchScope& operator=(const WatchScope&) = delete;

    /// What the scope tells the calls of its thread.
    struct Job;

private:
    const Job* previous_;
    std::unique_ptr<Job> job_;
};

namespace Watched {

/// The device of what a call touches, where the caller knows it (a walk knows the device of each folder
/// it holds): it is then not looked up. For a call in a folder, the folder's device, unless the call
/// reaches another file system mounted there, whose device it then is.
struct OnDevice {
    dev_t device = 0;
};

/// The answers that watch this thread's calls; null outside any scope.
[[nodiscard]] FileSystemAnswers* currentJob();

/// Whether the calls of this thread on the file system `device` are watched: it may not answer.
[[nodiscard]] bool isWatched(dev_t device);

[[nodiscard]] int openat(int folder, const char* name, int flags, mode_t mode = 0);
[[nodiscard]] int openat(OnDevice on, int folder, const char* name, int flags, mode_t mode = 0);
[[nodiscard]] int statx(int folder, const char* name, int flags, unsigned int mask, struct ::statx* seen);
[[nodiscard]] int fstatat(int folder, const char* name, struct stat* seen, int flags);
[[nodiscard]] int fstatat(OnDevice on, int folder, const char* name, struct stat* seen, int flags);
[[nodiscard]] ssize_t readlinkat(int folder, const char* name, char* buffer, std::size_t size);
[[nodiscard]] ssize_t getdents64(int folder, void* buffer, std::size_t size);
[[nodiscard]] ssize_t getdents64(OnDevice on, int folder, void* buffer, std::size_t size);
[[nodiscard]] int mkdirat(int folder, const char* name, mode_t mode);
[[nodiscard]] int unlinkat(int folder, const char* name, int flags);
[[nodiscard]] int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                            unsigned int flags);
[[nodiscard]] ssize_t read(int fd, void* buffer, std::size_t size);
[[nodiscard]] ssize_t write(int fd, const void* data, std::size_t size);
[[nodiscard]] int fsync(int fd);
[[nodiscard]] int statvfs(const char* path, struct ::statvfs* seen);

/// Closes `fd`; on a file system that may not answer, hands it to that file system's requester and
/// returns 0 at once (closing a file there sends its server a flush, which may never be answered).
int close(int fd);
/// The same for a descriptor whose file system the caller knows: it is not looked up.
int close(OnDevice on, int fd);

}  // namespace Watched
}  // namespace tovra

#pragma once

// The few file-system calls whose failures decide whether the user's records and items stay safe:
// the writes of the stores and of the Trash's info files, the renames that move items, the looks at
// the empty entries that claim a name before a rename on a file system without the no-replace rename,
// and the lock of the run's journal. They go through this interface so that tests can make them fail
// the way a full disk, a failing device, another device, a vanished file or a network file system's
// rules do. Production code uses `FileSystemCalls::system()`.

#include <sys/types.h>

#include <cstddef>

struct flock;
struct statx;

namespace tovra {

class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;

    /// write(2), fsync(2), renameat2(2) and statx(2): results and errno as the system gives them, each
    /// watched where its file system may not answer (WatchedCalls.hpp).
    [[nodiscard]] virtual ssize_t write(int fd, const void* data, std::size_t size) const;
    [[nodiscard]] virtual int fsync(int fd) const;
    [[nodiscard]] virtual int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                        unsigned int flags) const;
    [[nodiscard]] virtual int statx(int folder, const char* name, int flags, unsigned int mask,
                                    struct ::statx* seen) const;
    /// fcntl(2) with F_OFD_SETLK: a lock of the open file description itself, which every other open of
    /// the file sees, also in this process.
    [[nodiscard]] virtual int setOpenFileLock(int fd, struct ::flock* lock) const;

    /// The calls of the system itself; lives as long as the process.
    [[nodiscard]] static const FileSystemCalls& system();
};

}  // namespace tovra

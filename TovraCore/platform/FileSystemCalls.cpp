/*
 * Forwards write, fsync, renameat2 and statx to their Watched counterparts, and sends the
 * open-file lock straight to fcntl. Each call returns the result as given and leaves errno as that
 * call set it.
 */
#include "TovraCore/platform/FileSystemCalls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {

ssize_t FileSystemCalls::write(int fd, const void* data, std::size_t size) const {
    return Watched::write(fd, data, size);
}

int FileSystemCalls::fsync(int fd) const {
    return Watched::fsync(fd);
}

int FileSystemCalls::renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                               unsigned int flags) const {
    return Watched::renameat2(fromFolder, from, toFolder, to, flags);
}

int FileSystemCalls::statx(int folder, const char* name, int flags, unsigned int mask,
                           struct ::statx* seen) const {
    return Watched::statx(folder, name, flags, mask, seen);
}

// F_OFD_SETLK does not wait: when a conflicting lock is held, fcntl returns -1 at once instead of
// blocking.
int FileSystemCalls::setOpenFileLock(int fd, struct ::flock* lock) const {
    return ::fcntl(fd, F_OFD_SETLK, lock);
}

const FileSystemCalls& FileSystemCalls::system() {
    // A function-local static is built once, on first call, and lives until exit; it holds no
    // state.
    static const FileSystemCalls calls;
    return calls;
}

}  // namespace tovra

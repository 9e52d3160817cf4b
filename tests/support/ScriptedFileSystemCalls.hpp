#pragma once

// File-system calls for fault tests: each call goes to the system unless the test has set a hook
// for it, which can fail the call (set errno, return -1), do something first (make a file vanish)
// or hand it on to the system.

#include <cerrno>
#include <functional>

#include "TovraCore/platform/FileSystemCalls.hpp"

namespace tovra::test {

class ScriptedFileSystemCalls final : public FileSystemCalls {
public:
    using Write = std::function<ssize_t(int fd, const void* data, std::size_t size)>;
    using Fsync = std::function<int(int fd)>;
    using Rename = std::function<int(int fromFolder, const char* from, int toFolder, const char* to,
                                     unsigned int flags)>;

    Write onWrite;
    Fsync onFsync;
    Rename onRename;

    [[nodiscard]] ssize_t write(int fd, const void* data, std::size_t size) const override {
        return onWrite ? onWrite(fd, data, size) : FileSystemCalls::write(fd, data, size);
    }
    [[nodiscard]] int fsync(int fd) const override {
        return onFsync ? onFsync(fd) : FileSystemCalls::fsync(fd);
    }
    [[nodiscard]] int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                unsigned int flags) const override {
        return onRename ? onRename(fromFolder, from, toFolder, to, flags)
                        : FileSystemCalls::renameat2(fromFolder, from, toFolder, to, flags);
    }
};

/// -1 with `error` in errno, the way a failing system call answers.
inline int failWith(int error) {
    errno = error;
    return -1;
}

}  // namespace tovra::test

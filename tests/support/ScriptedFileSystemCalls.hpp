#pragma once

// File-system calls for fault tests: each call goes to the system unless the test has set a hook
// for it, which can fail the call (set errno, return -1), do something first (make a file vanish)
// or hand it on to the system.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "TovraCore/platform/FileSystemCalls.hpp"

namespace tovra::test {

class ScriptedFileSystemCalls final : public FileSystemCalls {
public:
    using Write = std::function<ssize_t(int fd, const void* data, std::size_t size)>;
    using Fsync = std::function<int(int fd)>;
    using Rename = std::function<int(int fromFolder, const char* from, int toFolder, const char* to,
                                     unsigned int flags)>;
    using Statx =
        std::function<int(int folder, const char* name, int flags, unsigned int mask, struct ::statx* seen)>;

    using Lock = std::function<int(int fd, struct ::flock* lock)>;

    Write onWrite;
    Fsync onFsync;
    Rename onRename;
    Statx onStatx;
    Lock onSetOpenFileLock;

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
    [[nodiscard]] int statx(int folder, const char* name, int flags, unsigned int mask,
                            struct ::statx* seen) const override {
        return onStatx ? onStatx(folder, name, flags, mask, seen)
                       : FileSystemCalls::statx(folder, name, flags, mask, seen);
    }
    [[nodiscard]] int setOpenFileLock(int fd, struct ::flock* lock) const override {
        return onSetOpenFileLock ? onSetOpenFileLock(fd, lock) : FileSystemCalls::setOpenFileLock(fd, lock);
    }
};

/// -1 with `error` in errno, the way a failing system call answers.
inline int failWith(int error) {
    errno = error;
    return -1;
}

/// The path a descriptor of this process stands for.
inline std::string pathOfDescriptor(int fd) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return n < 0 ? "?" : std::string(target, static_cast<std::size_t>(n));
}

/// Hooks on `calls` that hand every call to the system and first write it into `log`, one line each:
/// "write PATH", "fsync PATH", "rename FROM TO", the paths those of the descriptors.
inline void recordCalls(ScriptedFileSystemCalls& calls, std::vector<std::string>& log) {
    calls.onWrite = [&log](int fd, const void* data, std::size_t size) {
        log.push_back("write " + pathOfDescriptor(fd));
        return FileSystemCalls::system().write(fd, data, size);
    };
    calls.onFsync = [&log](int fd) {
        log.push_back("fsync " + pathOfDescriptor(fd));
        return FileSystemCalls::system().fsync(fd);
    };
    calls.onRename = [&log](int from, const char* name, int to, const char* target, unsigned int flags) {
        log.push_back("rename " + pathOfDescriptor(from) + "/" + name + " " + pathOfDescriptor(to) + "/" +
                      target);
        return FileSystemCalls::system().renameat2(from, name, to, target, flags);
    };
}

/// What lies at the entry `name` of the folder `folder`: "nothing", "empty file", "file", "empty
/// folder", "folder", "link" or "other".
inline std::string entryAt(int folder, const char* name) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return "nothing";
    }
    if (S_ISREG(st.st_mode)) {
        return st.st_size == 0 ? "empty file" : "file";
    }
    if (S_ISLNK(st.st_mode)) {
        return "link";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "other";
    }
    DIR* listing = ::opendir((pathOfDescriptor(folder) + "/" + name).c_str());
    int entries = 0;
    while (listing != nullptr && ::readdir(listing) != nullptr) {
        ++entries;
    }
    if (listing != nullptr) {
        ::closedir(listing);
    }
    return entries <= 2 ? "empty folder" : "folder";
}

/// Hooks on `calls` that answer every rename asked not to replace (RENAME_NOREPLACE) with `refusal`,
/// as a file system without that form does (bindfs, NFS: EINVAL), and hand every other on to the
/// system. Each is written into `log`: "no-replace refused", or "plain over " and what lay at its
/// destination (`entryAt`).
inline void refuseNoReplaceRenames(ScriptedFileSystemCalls& calls, int refusal,
                                   std::vector<std::string>& log) {
    calls.onRename = [refusal, &log](int from, const char* name, int to, const char* target,
                                     unsigned int flags) {
        if ((flags & RENAME_NOREPLACE) != 0) {
            log.push_back("no-replace refused");
            return failWith(refusal);
        }
        log.push_back("plain over " + entryAt(to, target));
        return FileSystemCalls::system().renameat2(from, name, to, target, flags);
    };
}

/// One way the disk can fail a write: `inject` sets the hooks of `calls`; `writes` counts the write
/// calls made after it.
struct DiskFault {
    const char* name;
    std::function<void(ScriptedFileSystemCalls& calls, int& writes)> inject;
};

/// A full disk (at the first write, and after a short one), and an I/O error on a write and on a sync.
inline std::vector<DiskFault> writeFaults() {
    return {
        {"diskFull",
         [](auto& calls, auto&) {
             calls.onWrite = [](int, const void*, std::size_t) { return failWith(ENOSPC); };
         }},
        {"diskFullAfterAShortWrite",
         [](auto& calls, int& writes) {
             calls.onWrite = [&writes](int fd, const void* data, std::size_t size) -> ssize_t {
                 return ++writes == 1 ? FileSystemCalls::system().write(fd, data, size / 2)
                                      : failWith(ENOSPC);
             };
         }},
        {"ioErrorOnWrite",
         [](auto& calls, auto&) {
             calls.onWrite = [](int, const void*, std::size_t) { return failWith(EIO); };
         }},
        {"ioErrorOnSync", [](auto& calls, auto&) { calls.onFsync = [](int) { return failWith(EIO); }; }},
    };
}

}  // namespace tovra::test

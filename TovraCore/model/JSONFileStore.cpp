#include "TovraCore/model/JSONFileStore.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/NoReplaceRename.hpp"
#include "TovraCore/platform/RegularFileRead.hpp"

namespace tovra {
namespace store_file {
namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;  // no store grows anywhere near this

}  // namespace

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes, const FileSystemCalls& calls) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

FileStamp stampOf(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<FileStamp> stampOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return stampOf(st);
}

}  // namespace

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return stampOf(st);
}

ReadResult readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return {errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::failed, {}, {}};
    }
    const auto before = stampOf(fd);
    auto bytes = readRegularFile(fd, kMaxFileBytes);
    const auto after = stampOf(fd);
    ::close(fd);
    if (!bytes) {
        return {ReadStatus::failed, {}, {}};
    }
    return {ReadStatus::ok, std::move(*bytes), before == after ? after : std::nullopt};
}

std::optional<FileStamp> writeFileAtomicallyIn(int folder, const std::string& name, std::string_view bytes,
                                               mode_t mode, const FileSystemCalls& calls) {
    // A name of its own beside the file, claimed by creating it.
    static constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = name + ".tmp-";
        for (int i = 0; i < 6; ++i) {
            temporary += letters[generator() % letters.size()];
        }
        fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return std::nullopt;
        }
    }
    if (fd < 0) {
        return std::nullopt;
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes, calls) && calls.fsync(fd) == 0;
    // Taken from the descriptor: the renamed file is this one, whoever replaces it afterwards.
    const auto stamp = ok ? stampOf(fd) : std::nullopt;
    ok = (::close(fd) == 0) && ok && stamp;
    if (ok) {
        ok = calls.renameat2(folder, temporary.c_str(), folder, name.c_str(), 0) == 0;
    }
    if (!ok) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return std::nullopt;
    }
    ::fsync(folder);
    return stamp;
}

std::optional<FileStamp> writeFileAtomically(const std::string& path, std::string_view bytes,
                                             const FileSystemCalls& calls) {
    const auto slash = path.find_last_of('/');
    const FileDescriptor folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        return std::nullopt;
    }
    return writeFileAtomicallyIn(folder.get(), slash == std::string::npos ? path : path.substr(slash + 1),
                                 bytes, 0600, calls);
}

std::optional<std::string> moveAside(const std::string& path, Date now) {
    const std::string folder = folderOf(path);
    const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen()) {
        return std::nullopt;
    }
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string base = name + ".unreadable-" + compactUtcStamp(now);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        const int error = renameWithoutReplacing(folderFd, name, folderFd, candidate, FileKind::file,
                                                 FileSystemCalls::system());
        if (error == 0) {
            syncFolder(folder);
            return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + candidate;
        }
        if (error != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace store_file

std::string dataFilePath(const std::string& fileName) {
    const std::string folder = dataFolderPath();
    ensurePrivateFolder(folder);
    return folder + "/" + fileName;
}

}  // namespace tovra

#pragma once

// Reaching a folder by descriptors, one path component at a time, never through a symbolic link.
// Acting relative to such a descriptor (fstatat, renameat2, openat) acts on the folder that was
// walked, even if a component of its path is swapped for a link afterwards.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TovraCore/platform/FileIdentity.hpp"

namespace tovra {

/// Owns one file descriptor and closes it when destroyed. Move-only.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { (void)close(); }

    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

    /// Closes the descriptor now: 0, or the errno that close(2) reported. A closed one gives 0.
    int close() noexcept;

private:
    int fd_ = -1;
};

/// A path in the plain form that is walked: absolute, not "/", no empty, "." or ".." component,
/// no trailing slash and no NUL byte.
[[nodiscard]] bool isPlainAbsolutePath(std::string_view path);

/// The folders from "/" down to an absolute folder path, each opened (O_PATH, so only search
/// permission is needed) relative to the one before with O_NOFOLLOW | O_DIRECTORY.
struct FolderChain {
    /// `folders[0]` is "/", `folders[i]` the folder after the i-th component. Complete only
    /// when `error` is 0; otherwise it holds the folders that did open.
    std::vector<FileDescriptor> folders;
    /// errno of the first component that failed: ENOENT when missing, ENOTDIR when it is a file or
    /// a symbolic link, EACCES when a folder cannot be searched.
    int error = 0;

    [[nodiscard]] bool isComplete() const { return error == 0; }
    [[nodiscard]] const FileDescriptor& last() const { return folders.back(); }
};

/// Walks `folderPath` ("/" or a plain absolute path).
[[nodiscard]] FolderChain openFolderChain(std::string_view folderPath);

/// Device, inode and kind of the entry `name` of `folder`, read without following a link; absent
/// when fstatat fails, with its errno in `error`.
[[nodiscard]] std::optional<FileIdentity> identityAt(const FileDescriptor& folder, const std::string& name,
                                                     int& error);

/// The prefix of a plain absolute path made of its first `count` components ("/" for 0).
[[nodiscard]] std::string leadingComponents(std::string_view path, std::size_t count);

}  // namespace tovra

#pragma once

// Reaching a folder by descriptors, one path component at a time, never through a symbolic link.
// Acting relative to such a descriptor (fstatat, renameat2, openat) acts on the folder that was
// walked, even if a component of its path is swapped for a link afterwards.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/MountTable.hpp"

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

/// Where an entry lies: the mount that holds it and its device. Two entries with one place can be
/// renamed into each other's folders; a folder whose place differs from its parent's is the top of
/// a mount (or of a file system inside one).
struct Placement {
    /// statx's mount id, else that of the mount /proc/self/mountinfo lists for the entry's path;
    /// absent when neither tells.
    std::optional<std::uint64_t> mountID;
    std::uint64_t device = 0;

    friend bool operator==(const Placement&, const Placement&) = default;
};

/// The place of an entry whose status is `status` and whose path is `path` (canonical); `table` is
/// asked only when the status gives no mount id.
[[nodiscard]] Placement placementOf(const EntryStatus& status, const std::string& path,
                                    MountTable::LazyTable& table);

/// The place of the entry `name` of `folder` (the folder itself for an empty name), whose path is
/// `path` (canonical); `table` is asked only when statx gives no mount id. Absent when statx fails,
/// with its errno in `error`.
[[nodiscard]] std::optional<Placement> placementAt(const FileDescriptor& folder, const std::string& name,
                                                   const std::string& path, MountTable::LazyTable& table,
                                                   int& error);

/// A folder reached from "/" one component at a time, each opened (O_PATH, so only search permission
/// is needed) relative to the one before with O_NOFOLLOW | O_DIRECTORY. Whatever the depth, it holds
/// a bounded number of descriptors: the last few folders of the way and the top folder of the mount
/// that holds the last one.
class FolderDescent {
public:
    /// Walks `folderPath` ("/" or a plain absolute path), keeping the last `kept` folders (at least 1).
    [[nodiscard]] static FolderDescent walk(std::string_view folderPath, std::size_t kept = 1);

    /// errno of the first component that failed: ENOENT when missing, ENOTDIR when it is a file or a
    /// symbolic link, EACCES when a folder cannot be searched, EINVAL for a path not in plain form;
    /// 0 when the whole path was walked. The other members are meaningful only then.
    [[nodiscard]] int error() const { return error_; }
    [[nodiscard]] bool isComplete() const { return error_ == 0; }

    /// The folder `stepsUp` components above the last one (0: the last itself). Needs `stepsUp` below
    /// both the number of folders kept and `depth() + 1`.
    [[nodiscard]] const FileDescriptor& folder(std::size_t stepsUp = 0) const;
    /// The number of components of the path walked (0 for "/").
    [[nodiscard]] std::size_t depth() const { return depth_; }
    /// The place of the last folder.
    [[nodiscard]] const Placement& placement() const { return placement_; }
    /// The highest folder of the way in the same place as the last one, and the number of components
    /// of its path: the top folder of the last folder's mount, "/" at most.
    [[nodiscard]] const FileDescriptor& mountTop() const { return mountTop_; }
    [[nodiscard]] std::size_t mountTopDepth() const { return mountTopDepth_; }
    /// Hands the last folder's descriptor over; the walk's folders are not to be used afterwards.
    [[nodiscard]] FileDescriptor releaseLast() { return std::move(folders_.back()); }
    /// The mount table, when the walk had to read it; for places of entries below the last folder.
    [[nodiscard]] MountTable::LazyTable& mountTable() { return table_; }

private:
    int error_ = 0;
    std::deque<FileDescriptor> folders_;
    std::size_t depth_ = 0;
    Placement placement_;
    FileDescriptor mountTop_;
    std::size_t mountTopDepth_ = 0;
    MountTable::LazyTable table_;
};

/// The identity of the entry `name` of `folder` (see `statusAt`), read without following a link;
/// absent when statx fails, with its errno in `error`.
[[nodiscard]] std::optional<FileIdentity> identityAt(const FileDescriptor& folder, const std::string& name,
                                                     int& error);

/// The prefix of a plain absolute path made of its first `count` components ("/" for 0).
[[nodiscard]] std::string leadingComponents(std::string_view path, std::size_t count);

}  // namespace tovra

#pragma once

// What the system tells about one file-system object, read without following a symbolic link.

#include <cstdint>
#include <optional>

namespace tovra {

/// The type of a file-system object seen without following a symbolic link.
enum class FileKind { file, directory, other };

/// When the file system made an object (statx's birth time).
struct BirthTime {
    std::int64_t seconds = 0;
    /// 0 to 999,999,999.
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const BirthTime&, const BirthTime&) = default;
};

/// The identity of a file-system object, taken without following a symbolic link.
struct FileIdentity {
    FileIdentity() = default;
    constexpr FileIdentity(std::uint64_t device, std::uint64_t inode, FileKind kind,
                           std::optional<BirthTime> birthTime = std::nullopt,
                           std::optional<std::uint32_t> generation = std::nullopt)
        : device(device), inode(inode), kind(kind), birthTime(birthTime), generation(generation) {}

    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    FileKind kind = FileKind::other;
    /// When the object was made, where the file system records it. A folder deleted and made again
    /// under the same name may get the same inode number, never the same birth time. Absent where the
    /// file system gives none, and in identities stored before it was kept.
    std::optional<BirthTime> birthTime;
    /// The inode's generation (FS_IOC_GETVERSION), which the file system draws afresh for every object
    /// it makes in an inode: read for regular files and folders only where there is no birth time (ext2,
    /// ext3, ext4 with 128-byte inodes). Absent elsewhere, where the file system keeps none or the
    /// object cannot be opened for reading, and in identities stored before it was kept.
    std::optional<std::uint32_t> generation;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// Whether two birth times may be those of one object: equal, or at least one of them unknown.
[[nodiscard]] constexpr bool birthTimesAgree(const std::optional<BirthTime>& a,
                                             const std::optional<BirthTime>& b) {
    return !a || !b || *a == *b;
}

/// Whether two generations may be those of one object: equal, or at least one of them unknown.
[[nodiscard]] constexpr bool generationsAgree(const std::optional<std::uint32_t>& a,
                                              const std::optional<std::uint32_t>& b) {
    return !a || !b || *a == *b;
}

/// Whether `current` may be the object that `recorded` describes on a volume whose device number
/// changed since: the same inode and kind, and the same birth time and generation where both know one.
[[nodiscard]] constexpr bool isSameObjectOnAnyDevice(const FileIdentity& recorded,
                                                     const FileIdentity& current) {
    return recorded.inode == current.inode && recorded.kind == current.kind &&
           birthTimesAgree(recorded.birthTime, current.birthTime) &&
           generationsAgree(recorded.generation, current.generation);
}

/// Whether `current` is still the object that `recorded` describes: the same device, inode and kind,
/// and the same birth time and generation where both know one (an identity without them still
/// compares on the rest).
[[nodiscard]] constexpr bool isSameObject(const FileIdentity& recorded, const FileIdentity& current) {
    return recorded.device == current.device && isSameObjectOnAnyDevice(recorded, current);
}

}  // namespace tovra

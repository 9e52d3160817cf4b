#pragma once

// What the system tells about one file-system object, read without following a symbolic link.

#include <cstdint>

namespace tovra {

/// The type of a file-system object seen without following a symbolic link.
enum class FileKind { file, directory, other };

/// The identity of a file-system object, taken without following a symbolic link.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    FileKind kind = FileKind::other;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace tovra

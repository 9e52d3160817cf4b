#pragma once

// The listing of an open folder, read a buffer at a time through Watched::getdents64: a listing on a
// file system that may not answer is watched like every other call of a job (WatchedCalls.hpp), which
// the C library's readdir, making its own calls, could not be.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace tovra {

/// One entry of a listing: its name (valid until the next `next`), inode number and type as the listing
/// gives them (DT_UNKNOWN where the file system does not tell).
struct ListedEntry {
    std::string_view name;
    ino_t inode = 0;
    unsigned char type = 0;
};

class FolderListing {
public:
    /// Lists the open folder `folder` (a descriptor with reading rights, which it does not own) from its
    /// current position on.
    explicit FolderListing(int folder);
    FolderListing(FolderListing&&) noexcept = default;
    FolderListing& operator=(FolderListing&&) noexcept = default;

    /// The next entry, "." and ".." left out; absent at the end of the listing or when it failed.
    [[nodiscard]] std::optional<ListedEntry> next();

    /// Whether the listing was read to its end without a failure (once `next` gave nothing more).
    [[nodiscard]] bool isWhole() const { return error_ == 0; }

    /// The errno of the failure that ended the listing; 0 when none did.
    [[nodiscard]] int error() const { return error_; }

private:
    int folder_;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t offset_ = 0;
    std::size_t length_ = 0;
    bool hasEnded_ = false;
    int error_ = 0;
};

}  // namespace tovra

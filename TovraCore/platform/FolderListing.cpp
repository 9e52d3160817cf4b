/*
 * Hands out getdents64 records one at a time from a reusable buffer. The buffer is refilled once
 * its last record is used, and the listing remembers why it ended.
 */
#include "TovraCore/platform/FolderListing.hpp"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

/// Room for many entries per call, as the C library's readdir reads.
constexpr std::size_t kBufferBytes = 32 * 1024;

}  // namespace

FolderListing::FolderListing(int folder) : folder_(folder) {
}

std::optional<ListedEntry> FolderListing::next() {
    for (;;) {
        if (offset_ == length_) {
            if (hasEnded_) {
                return std::nullopt;
            }
            // Allocated on the first refill only and left uninitialised, since getdents64 fills
            // what is read.
            if (!buffer_) {
                buffer_ = std::make_unique_for_overwrite<std::byte[]>(kBufferBytes);
            }
            ssize_t read = 0;
            do {
                read = Watched::getdents64(folder_, buffer_.get(), kBufferBytes);
            } while (read < 0 && errno == EINTR);
            // Zero bytes means the end of the folder, and a negative result keeps its errno.
            // Either way hasEnded_ makes every later call return nothing.
            if (read <= 0) {
                hasEnded_ = true;
                error_ = read < 0 ? errno : 0;
                return std::nullopt;
            }
            offset_ = 0;
            length_ = static_cast<std::size_t>(read);
        }
        const auto* record = reinterpret_cast<const struct dirent64*>(buffer_.get() + offset_);
        // d_reclen, not the name's length, gives the next record's offset, since records are
        // padded.
        offset_ += record->d_reclen;
        const std::string_view name(record->d_name, std::strlen(record->d_name));
        if (name != "." && name != "..") {
            return ListedEntry{name, static_cast<ino_t>(record->d_ino), record->d_type};
        }
    }
}

}  // namespace tovra

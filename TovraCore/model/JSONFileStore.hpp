#pragma once

// One typed value kept in one JSON file of the data folder, with its own lock.
//
// Loading tells a missing file from one that exists but cannot be decoded. A file that cannot be
// decoded is never overwritten silently: before the first save over it, it is renamed aside to
// "NAME.unreadable-<UTC stamp>" in the same folder, so a damaged settings file never costs the user
// their protections. Saves are atomic (temporary file, fsync, rename) and the file is private (0600).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"

namespace tovra {

enum class StoreLoadStatus { loaded, missing, unreadable };

template <class T>
struct StoreLoad {
    StoreLoadStatus status = StoreLoadStatus::missing;
    std::optional<T> value;
};

namespace store_file {

/// What tells one version of a file from another without reading it. A change in place that keeps
/// the size within one tick of the file system's clock goes unseen; editors and people are slower.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    /// Modification time in nanoseconds since the epoch.
    std::int64_t modified = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// The stamp of the file at `path` (following a final link, as reading does); absent when it cannot be
/// looked at.
[[nodiscard]] std::optional<FileStamp> stampOf(const std::string& path);

enum class ReadStatus { ok, missing, failed };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
    /// The file's stamp when the bytes were read; absent when it changed while being read.
    std::optional<FileStamp> stamp;
};

/// Reads a whole regular file. Missing (or a missing folder) is told apart from every other failure.
[[nodiscard]] ReadResult readWholeFile(const std::string& path);

/// Replaces the file atomically with `bytes`, mode 0600, writing, syncing and renaming through
/// `calls`. The stamp of the file written; absent when the file could not be replaced: it then keeps
/// its old content, and no temporary file is left behind.
std::optional<FileStamp> writeFileAtomically(const std::string& path, std::string_view bytes,
                                             const FileSystemCalls& calls = FileSystemCalls::system());

/// The same for the entry `name` of the folder open (for reading) as `folder`, with `mode`: the
/// temporary file is made in that folder and renamed over the entry there, whatever path leads to the
/// folder now; a link in the entry's place is replaced, never followed.
std::optional<FileStamp> writeFileAtomicallyIn(int folder, const std::string& name, std::string_view bytes,
                                               mode_t mode,
                                               const FileSystemCalls& calls = FileSystemCalls::system());

/// The folder part of `path` ("." when it has none).
[[nodiscard]] std::string folderOf(const std::string& path);

/// Writes all of `bytes` to `fd` through `calls`, again after an interruption; false on an error.
[[nodiscard]] bool writeAll(int fd, std::string_view bytes, const FileSystemCalls& calls);

/// Syncs a folder's entries (a rename or a removal in it) to the disk, as far as it can.
void syncFolder(const std::string& folder);

/// Renames the file to "<path>.unreadable-<stamp>" without replacing anything; the new path, if any.
std::optional<std::string> moveAside(const std::string& path, Date now);

}  // namespace store_file

template <class T>
class JSONFileStore {
public:
    /// Makes sure the data folder exists (mode 0700) and returns the path of `fileName` in it.
    [[nodiscard]] static std::string applicationSupportURL(const std::string& fileName);

    /// A store for the file at `path`; touches no file. Saves write through `calls`, which must
    /// outlive the store.
    explicit JSONFileStore(std::string path, const FileSystemCalls& calls = FileSystemCalls::system())
        : path_(std::move(path)), calls_(&calls) {}

    JSONFileStore(const JSONFileStore&) = delete;
    JSONFileStore& operator=(const JSONFileStore&) = delete;

    [[nodiscard]] const std::string& url() const { return path_; }

    /// The decoded value and whether the file was missing or unreadable.
    [[nodiscard]] StoreLoad<T> loadResult() const {
        std::lock_guard lock(mutex_);
        return loadLocked();
    }

    /// The decoded value, or absent when the file is missing or cannot be decoded.
    [[nodiscard]] std::optional<T> load() const { return loadResult().value; }

    /// Encodes and writes the value. A file that exists but cannot be decoded at that moment is renamed
    /// aside first. Returns whether the file now holds the value; callers may ignore it (the file then
    /// keeps its previous content).
    bool save(const T& value) {
        std::lock_guard lock(mutex_);
        const auto text = json::encodeDocument(value);
        if (!text) {
            return false;
        }
        // Looked at before every save, not only the first: the file may have been damaged or
        // replaced by hand since this store last wrote it. The file this store last read or wrote
        // itself, still unchanged, is known to be readable and is not decoded again.
        const bool known = known_ && store_file::stampOf(path_) == known_;
        if (!known && loadLocked().status == StoreLoadStatus::unreadable &&
            !store_file::moveAside(path_, std::chrono::system_clock::now())) {
            // Never write over a file we could neither read nor keep.
            return false;
        }
        known_ = store_file::writeFileAtomically(path_, *text, *calls_);
        return known_.has_value();
    }

    /// Renames the file aside to "<path>.unreadable-<stamp>" when it exists but cannot be decoded now;
    /// the path it was kept at, or absent when it reads (or is missing, or could not be renamed).
    std::optional<std::string> setAsideIfUnreadable(Date now) {
        std::lock_guard lock(mutex_);
        if (loadLocked().status != StoreLoadStatus::unreadable) {
            return std::nullopt;
        }
        return store_file::moveAside(path_, now);
    }

private:
    StoreLoad<T> loadLocked() const {
        const auto read = store_file::readWholeFile(path_);
        known_.reset();
        if (read.status == store_file::ReadStatus::missing) {
            return {StoreLoadStatus::missing, std::nullopt};
        }
        if (read.status == store_file::ReadStatus::ok) {
            if (auto value = json::decodeDocument<T>(read.bytes)) {
                known_ = read.stamp;
                return {StoreLoadStatus::loaded, std::move(value)};
            }
        }
        return {StoreLoadStatus::unreadable, std::nullopt};
    }

    std::string path_;
    const FileSystemCalls* calls_;
    mutable std::mutex mutex_;
    /// The stamp of the file as this store last read it whole and valid, or wrote it.
    mutable std::optional<store_file::FileStamp> known_;
};

/// The data folder (created when missing) joined with `fileName`.
[[nodiscard]] std::string dataFilePath(const std::string& fileName);

template <class T>
std::string JSONFileStore<T>::applicationSupportURL(const std::string& fileName) {
    return dataFilePath(fileName);
}

}  // namespace tovra

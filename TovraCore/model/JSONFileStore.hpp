#pragma once

// One typed value kept in one JSON file of the data folder, with its own lock.
//
// Loading tells a missing file from one that exists but cannot be decoded. A file that cannot be
// decoded is never overwritten silently: before the first save over it, it is renamed aside to
// "NAME.unreadable-<UTC stamp>" in the same folder, so a damaged settings file never costs the user
// their protections. Saves are atomic (temporary file, fsync, rename) and the file is private (0600).

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

enum class ReadStatus { ok, missing, failed };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
};

/// Reads a whole regular file. Missing (or a missing folder) is told apart from every other failure.
[[nodiscard]] ReadResult readWholeFile(const std::string& path);

/// Replaces the file atomically with `bytes`, mode 0600, writing, syncing and renaming through
/// `calls`. False when the file could not be replaced: it then keeps its old content, and no
/// temporary file is left behind.
bool writeFileAtomically(const std::string& path, std::string_view bytes,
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
        // replaced by hand since this store last wrote it.
        if (loadLocked().status == StoreLoadStatus::unreadable &&
            !store_file::moveAside(path_, std::chrono::system_clock::now())) {
            // Never write over a file we could neither read nor keep.
            return false;
        }
        return store_file::writeFileAtomically(path_, *text, *calls_);
    }

private:
    StoreLoad<T> loadLocked() const {
        const auto read = store_file::readWholeFile(path_);
        if (read.status == store_file::ReadStatus::missing) {
            return {StoreLoadStatus::missing, std::nullopt};
        }
        if (read.status == store_file::ReadStatus::ok) {
            if (auto value = json::decodeDocument<T>(read.bytes)) {
                return {StoreLoadStatus::loaded, std::move(value)};
            }
        }
        return {StoreLoadStatus::unreadable, std::nullopt};
    }

    std::string path_;
    const FileSystemCalls* calls_;
    mutable std::mutex mutex_;
};

/// The data folder (created when missing) joined with `fileName`.
[[nodiscard]] std::string dataFilePath(const std::string& fileName);

template <class T>
std::string JSONFileStore<T>::applicationSupportURL(const std::string& fileName) {
    return dataFilePath(fileName);
}

}  // namespace tovra

#include "TovraCore/platform/TrashNames.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "TovraCore/platform/FolderListing.hpp"
#include "TovraCore/platform/TrashLayout.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

constexpr std::size_t kTrashNameMax = 255;
/// More entries than any Trash folder holds (a file system numbers its objects in 32 bits or, where
/// more, never fills one folder with that many): a higher suffix was not reached by counting, so it
/// is no name of ours to count from, and every attempt stays far from the end of `int64_t`.
constexpr std::int64_t kMostTrashEntries = 4'294'967'295;
/// Enough for any suffix an `int64_t` attempt gives.
constexpr int kLongestSuffixDigits = 19;

/// NAME shortened for a suffix of `suffixSize` bytes.
std::string trashNameStem(const std::string& name, std::size_t suffixSize) {
    std::size_t keep = std::min(name.size(), kTrashNameMax - kTrashInfoSuffix.size() - suffixSize);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return name.substr(0, keep);
}

/// The attempt an entry name stands for after its stem: "NAME.n" with n from 2 to `kMostTrashEntries`
/// and no leading zero.
std::optional<std::pair<std::string_view, std::int64_t>> suffixedAttempt(std::string_view entry) {
    const auto dot = entry.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= entry.size() || entry[dot + 1] == '0') {
        return std::nullopt;
    }
    std::int64_t attempt = 0;
    const char* end = entry.data() + entry.size();
    const auto [stop, error] = std::from_chars(entry.data() + dot + 1, end, attempt);
    if (error != std::errc{} || stop != end || attempt < 2 || attempt > kMostTrashEntries) {
        return std::nullopt;
    }
    return std::pair(entry.substr(0, dot), attempt);
}

void raise(std::int64_t& value, std::int64_t atLeast) {
    value = std::max(value, atLeast);
}

}  // namespace

std::string trashCandidateName(const std::string& name, std::int64_t attempt) {
    const std::string suffix = attempt <= 1 ? std::string() : "." + std::to_string(attempt);
    return trashNameStem(name, suffix.size()) + suffix;
}

std::int64_t TrashNames::firstAttempt(const std::string& trashPath, const std::string& name) const {
    std::int64_t first = 1;
    if (const auto next = next_.find({trashPath, name}); next != next_.end()) {
        raise(first, next->second);
    }
    if (const auto found = read_.find(trashPath); found != read_.end()) {
        // A long name is shortened differently for each length of suffix.
        for (int digits = 0; digits <= kLongestSuffixDigits; ++digits) {
            const std::string stem = trashNameStem(name, digits == 0 ? 0 : digits + 1);
            if (const auto highest = found->second.find(stem); highest != found->second.end()) {
                raise(first, highest->second + 1);
            }
            if (stem == name && digits > 0) {
                break;  // short enough never to be shortened
            }
        }
    }
    return first;
}

void TrashNames::read(const std::string& trashPath, const FileDescriptor& info) {
    auto& highest = read_[trashPath];
    const FileDescriptor readable(Watched::openat(info.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.isOpen()) {
        return;
    }
    FolderListing listing(readable.get());
    while (const auto entry = listing.next()) {
        std::string_view name = entry->name;
        if (!name.ends_with(kTrashInfoSuffix)) {
            continue;
        }
        name.remove_suffix(kTrashInfoSuffix.size());
        raise(highest[std::string(name)], 1);
        if (const auto suffixed = suffixedAttempt(name)) {
            raise(highest[std::string(suffixed->first)], suffixed->second);
        }
    }
}

void TrashNames::taken(const std::string& trashPath, const std::string& name, std::int64_t attempt) {
    raise(next_[{trashPath, name}], attempt + 1);
}

}  // namespace tovra

#include "TovraCore/platform/LinksWithin.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {
namespace {

using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;

/// The folder at `path` opened for listing, never through a link; null when it cannot be.
Listing openListing(const std::string& path) {
    // O_NONBLOCK: a folder is never a FIFO, but a swap for one must not stall the look.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {nullptr, &::closedir};
    }
    DIR* listed = ::fdopendir(fd);
    if (listed == nullptr) {
        ::close(fd);
    }
    return {listed, &::closedir};
}

/// The type of the entry `name` of the listed folder: the listing's, else one status without
/// following a link. DT_UNKNOWN when neither tells it.
unsigned char entryType(DIR* listed, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type;
    }
    struct stat st {};
    if (::fstatat(::dirfd(listed), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return DT_UNKNOWN;
    }
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
}

bool liesIn(std::string_view path, std::string_view folder) {
    return path == folder || (path.starts_with(folder) && (folder == "/" || path[folder.size()] == '/'));
}

}  // namespace

LinksWithin linksWithin(const std::string& canonicalPath, const LookBounds& bounds) {
    LinksWithin found;
    std::deque<std::pair<std::string, std::size_t>> folders{{canonicalPath, 1}};
    while (!folders.empty() && !found.isCutShort) {
        const auto [folder, level] = std::move(folders.front());
        folders.pop_front();
        const Listing listed = openListing(folder);
        if (!listed) {
            continue;
        }
        while (const dirent* entry = ::readdir(listed.get())) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            if (found.entriesRead == bounds.entries) {
                found.isCutShort = true;
                break;
            }
            ++found.entriesRead;
            const unsigned char type = entryType(listed.get(), *entry);
            std::string path = joinPath(folder, name);
            if (type == DT_DIR && level < bounds.depth) {
                folders.emplace_back(std::move(path), level + 1);
            } else if (type == DT_LNK) {
                auto target = FS::canonicalPath(path);
                if (target && !liesIn(*target, canonicalPath) &&
                    std::find(found.targets.begin(), found.targets.end(), *target) == found.targets.end()) {
                    found.targets.push_back(std::move(*target));
                }
            }
        }
    }
    return found;
}

}  // namespace tovra

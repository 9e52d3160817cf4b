#include "TovraCore/platform/LinkLook.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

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

/// Whether the link `name` of the listed folder, `depth` levels below the folder looked into, stays in
/// that folder by its text alone: a relative target that climbs ("..") only through the link's own
/// folders, never above the folder looked into, and then names entries. What it passes through lies
/// in the folder then, and a link on that way is a link of the folder, which the look meets within its
/// bounds. Saves resolving the many links a store keeps to its own folders.
bool staysInsideByItsText(DIR* listed, const char* name, std::size_t depth) {
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(::dirfd(listed), name, text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof text || text[0] == '/') {
        return false;
    }
    std::string_view rest(text, static_cast<std::size_t>(length));
    bool named = false;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (component == "..") {
            // Climbing after a name would climb out of wherever that name leads, perhaps a link.
            if (named || depth == 0) {
                return false;
            }
            --depth;
        } else if (!component.empty() && component != ".") {
            named = true;
        }
    }
    return true;
}

}  // namespace

LinkLook lookForLinks(const std::string& canonicalPath, const LookBounds& bounds,
                      const std::vector<std::string_view>& passedOver, FileSystemAnswers& answers,
                      std::stop_token stop) {
    LinkLook found;
    const auto mayAsk = [&](const std::string& path) { return answers.mayAsk(path, stop); };
    std::deque<std::pair<std::string, std::size_t>> folders;
    if (mayAsk(canonicalPath)) {
        folders.emplace_back(canonicalPath, 1);
    }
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
            std::string path = joinPath(folder, name);
            // A share mounted here that did not answer: neither its status nor its listing is asked for.
            if (!mayAsk(path)) {
                continue;
            }
            const unsigned char type = entryType(listed.get(), *entry);
            if (type == DT_DIR && level < bounds.depth &&
                std::find(passedOver.begin(), passedOver.end(), name) == passedOver.end()) {
                folders.emplace_back(std::move(path), level + 1);
            } else if (type == DT_LNK && !staysInsideByItsText(listed.get(), entry->d_name, level - 1)) {
                auto target = followLinkTexts(path, answers, stop);
                if (target && !isAtOrBelow(target->path, canonicalPath) &&
                    std::find(found.targets.begin(), found.targets.end(), *target) == found.targets.end()) {
                    found.targets.push_back(std::move(*target));
                }
            }
        }
    }
    return found;
}

}  // namespace tovra

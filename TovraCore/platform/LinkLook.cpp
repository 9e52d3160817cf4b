#include "TovraCore/platform/LinkLook.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "TovraCore/platform/FolderListing.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

/// A folder open for listing, and its listing.
struct Listing {
    FileDescriptor folder;
    std::optional<FolderListing> entries;

    explicit operator bool() const { return entries.has_value(); }
};

/// The folder at `path` opened for listing, never through a link; empty when it cannot be.
Listing openListing(const std::string& path) {
    Listing listing;
    // O_NONBLOCK: a folder is never a FIFO, but a swap for one must not stall the look.
    listing.folder = FileDescriptor(Watched::openat(
        AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (listing.folder.isOpen()) {
        listing.entries.emplace(listing.folder.get());
    }
    return listing;
}

/// The type of the entry `entry` of the listed folder: the listing's, else one status without
/// following a link. DT_UNKNOWN when neither tells it.
unsigned char entryType(const Listing& listed, const ListedEntry& entry) {
    if (entry.type != DT_UNKNOWN) {
        return entry.type;
    }
    struct stat st {};
    if (Watched::fstatat(listed.folder.get(), std::string(entry.name).c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
        0) {
        return DT_UNKNOWN;
    }
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
}

/// Whether the link `name` of the listed folder, `depth` levels below the folder looked into, stays in
/// that folder by its text alone: a relative target that climbs ("..") only through the link's own
/// folders, never above the folder looked into, and then names entries. What it passes through lies
/// in the folder then, and a link on that way is a link of the folder, which the look meets within its
/// bounds. Saves resolving the many links a store keeps to its own folders.
bool staysInsideByItsText(const Listing& listed, const char* name, std::size_t depth) {
    char text[PATH_MAX];
    const ssize_t length = Watched::readlinkat(listed.folder.get(), name, text, sizeof text);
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

/// `place` followed by `name`, as a place below it.
std::string placeOf(std::string_view place, std::string_view name) {
    std::string joined(place);
    if (!joined.empty()) {
        joined += '/';
    }
    joined += name;
    return joined;
}

}  // namespace

bool isPassedOver(std::string_view place, const std::vector<std::string_view>& passedOver) {
    return std::any_of(passedOver.begin(), passedOver.end(), [&](std::string_view pattern) {
        std::string_view rest = place;
        while (true) {
            const std::size_t patternEnd = std::min(pattern.find('/'), pattern.size());
            const std::size_t restEnd = std::min(rest.find('/'), rest.size());
            const std::string_view wanted = pattern.substr(0, patternEnd);
            const std::string_view name = rest.substr(0, restEnd);
            if (name.empty() || (wanted != "*" && wanted != name)) {
                return false;
            }
            if (patternEnd == pattern.size() || restEnd == rest.size()) {
                return patternEnd == pattern.size() && restEnd == rest.size();
            }
            pattern.remove_prefix(patternEnd + 1);
            rest.remove_prefix(restEnd + 1);
        }
    });
}

bool liesInPassedOver(std::string_view place, const std::vector<std::string_view>& passedOver) {
    for (std::size_t end = place.find('/'); end != std::string_view::npos; end = place.find('/', end + 1)) {
        if (isPassedOver(place.substr(0, end), passedOver)) {
            return true;
        }
    }
    return isPassedOver(place, passedOver);
}

LinkLook lookForLinks(const std::string& canonicalPath, const LookBounds& bounds,
                      const std::vector<std::string_view>& passedOver, FileSystemAnswers& answers,
                      std::string_view place, std::stop_token stop) {
    LinkLook found;
    const auto mayAsk = [&](const std::string& path) { return answers.mayAsk(path, stop); };
    // A folder to read: its path, its place and its level below the folder looked into.
    struct Folder {
        std::string path;
        std::string place;
        std::size_t level = 1;
    };
    std::deque<Folder> folders;
    // The targets met so far, so that each link costs one look-up however many lead out.
    std::set<PathByLinkTexts> targetsMet;
    if (mayAsk(canonicalPath)) {
        folders.push_back({canonicalPath, std::string(place), 1});
    }
    // Counts one folder or link; false at the bound, with the look cut short.
    const auto count = [&] {
        if (found.foldersAndLinksRead == bounds.foldersAndLinks) {
            found.isCutShort = true;
            return false;
        }
        ++found.foldersAndLinksRead;
        return true;
    };
    while (!folders.empty() && !found.isCutShort) {
        const Folder folder = std::move(folders.front());
        folders.pop_front();
        Listing listed = openListing(folder.path);
        if (!listed) {
            continue;
        }
        while (const auto entry = listed.entries->next()) {
            const std::string_view name = entry->name;
            // What the listing already tells leads nowhere (a file, a device, a socket) costs nothing more.
            if (entry->type != DT_UNKNOWN && entry->type != DT_DIR && entry->type != DT_LNK) {
                continue;
            }
            std::string path = joinPath(folder.path, name);
            // A share mounted here that did not answer: neither its status nor its listing is asked for.
            if (!mayAsk(path)) {
                if (!count()) {
                    break;
                }
                continue;
            }
            const unsigned char type = entryType(listed, *entry);
            if (type != DT_DIR && type != DT_LNK) {
                continue;
            }
            if (!count()) {
                break;
            }
            std::string entryPlace = placeOf(folder.place, name);
            if (type == DT_DIR) {
                if (folder.level < bounds.depth && !isPassedOver(entryPlace, passedOver)) {
                    folders.push_back({std::move(path), std::move(entryPlace), folder.level + 1});
                }
            } else if (!staysInsideByItsText(listed, std::string(name).c_str(), folder.level - 1)) {
                auto target = followLinkTexts(path, {answers, stop});
                if (target && !isAtOrBelow(target->path, canonicalPath) &&
                    targetsMet.insert(*target).second) {
                    found.links.push_back({std::move(*target), std::move(entryPlace)});
                }
            }
        }
    }
    return found;
}

}  // namespace tovra

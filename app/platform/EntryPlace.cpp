#include "app/platform/EntryPlace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>
#include <utility>

namespace tovra::app {
namespace {

/// As many links in a row as the kernel follows before it calls it a loop.
constexpr int kMaxLinksFollowed = 40;
/// Names looked at in all, links' names and made folders included: well past any real path.
constexpr int kMaxSteps = 4096;

/// The names of `path` in order, without empty ones and ".".
void prependNames(std::deque<std::string>& names, std::string_view path) {
    std::deque<std::string> found;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (!name.empty() && name != ".") {
            found.emplace_back(name);
        }
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    names.insert(names.begin(), found.begin(), found.end());
}

FileDescriptor openTop(bool absolute) {
    return FileDescriptor(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::optional<uid_t> ownerOf(const FileDescriptor& folder) {
    struct stat st {};
    return ::fstat(folder.get(), &st) == 0 ? std::optional<uid_t>(st.st_uid) : std::nullopt;
}

/// Whether the link `link`, in a folder of `folderOwner`, may be followed by `user`: at the path's last
/// name only the user's own link in the user's own folder; on the way also root's in root's.
bool mayFollow(const struct stat& link, uid_t folderOwner, uid_t user, bool isLastName) {
    if (link.st_uid != folderOwner) {
        return false;
    }
    return link.st_uid == user || (!isLastName && link.st_uid == 0);
}

std::optional<std::string> linkText(const FileDescriptor& folder, const std::string& name) {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder.get(), name.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) == text.size()) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

/// The place found, once what a link led to is known to be the user's.
std::optional<EntryPlace> placeAt(FileDescriptor folder, std::string name, std::optional<struct stat> status,
                                  bool isLinked, uid_t user) {
    if (isLinked) {
        const bool usersOwn =
            status ? S_ISREG(status->st_mode) && status->st_uid == user : ownerOf(folder) == user;
        if (!usersOwn) {
            return std::nullopt;
        }
    }
    FileDescriptor readable(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.isOpen()) {
        return std::nullopt;
    }
    return EntryPlace{std::move(readable), std::move(name), status, isLinked};
}

}  // namespace

std::optional<EntryPlace> openEntryPlace(const std::string& path, bool makeFolders) {
    const uid_t user = ::geteuid();
    std::deque<std::string> names;
    prependNames(names, path);
    FileDescriptor folder = openTop(path.starts_with('/'));
    int linksFollowed = 0;
    bool isLinked = false;
    for (int step = 0; step < kMaxSteps && folder.isOpen() && !names.empty(); ++step) {
        std::string name = std::move(names.front());
        names.pop_front();
        const bool isLastName = names.empty();
        if (name == "..") {
            if (isLastName) {
                return std::nullopt;
            }
            folder = FileDescriptor(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        struct stat st {};
        if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return std::nullopt;
            }
            if (isLastName) {
                return placeAt(std::move(folder), std::move(name), std::nullopt, isLinked, user);
            }
            // Folders are made on the way to the entry, never where its link leads.
            if (!makeFolders || isLinked ||
                (::mkdirat(folder.get(), name.c_str(), 0700) != 0 && errno != EEXIST)) {
                return std::nullopt;
            }
            // Looked at again, as whatever is there now.
            names.push_front(std::move(name));
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            const auto folderOwner = ownerOf(folder);
            if (!folderOwner || !mayFollow(st, *folderOwner, user, isLastName) ||
                ++linksFollowed > kMaxLinksFollowed) {
                return std::nullopt;
            }
            const auto text = linkText(folder, name);
            if (!text) {
                return std::nullopt;
            }
            isLinked = isLinked || isLastName;
            prependNames(names, *text);
            if (text->starts_with('/')) {
                folder = openTop(true);
            }
            continue;
        }
        if (isLastName) {
            return placeAt(std::move(folder), std::move(name), st, isLinked, user);
        }
        // A link put in the folder's place since it was looked at is not followed: opening fails.
        folder = FileDescriptor(
            ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return std::nullopt;
}

}  // namespace tovra::app

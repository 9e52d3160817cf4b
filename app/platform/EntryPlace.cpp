#include "app/platform/EntryPlace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "TovraCore/platform/PathWalk.hpp"

namespace tovra::app {
namespace {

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
    // Each folder is held on the way, so that the folder checked is the folder written. The entry lies
    // in the user's configuration folder, which the program cannot do without: every file system on
    // the way is asked, whatever its kind.
    WalkRules rules;
    rules.lookup = NameLookup::inHeldFolder;
    rules.mayFollow = [user](const LinkMet& met) {
        return mayFollow(met.link, met.folder.st_uid, user, met.isLast);
    };
    rules.makesMissingFolders = makeFolders;
    rules.reachesMissingLastName = true;
    auto end = walkPath(path, AskRule::everyWay(), rules);
    // A way that ends on "/" or ".." names no entry.
    if (!end || !end->holder.isOpen()) {
        return std::nullopt;
    }
    return placeAt(std::move(end->holder), std::move(end->name), end->status, end->isPastFinalLink, user);
}

}  // namespace tovra::app

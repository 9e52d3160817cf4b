#include "TovraCore/platform/StoreLook.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <set>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {
namespace {

/// The kernel's and the running system's own folders, which hold their mounts and nothing of a store:
/// no other way into them is sought (the status of a mount point there may wait on a network or a
/// user-space file system).
constexpr auto kRuntimeSubtrees = std::to_array<std::string_view>({"/dev", "/proc", "/sys", "/run"});

/// The bulk of an application store: its repository's objects, one file each.
constexpr auto kApplicationStoreBulk = std::to_array<std::string_view>({"repo/objects"});

/// The bulk of a cluster tool's store: its caches of the servers' answers, one file each.
constexpr auto kClusterStoreBulk = std::to_array<std::string_view>({"cache"});

}  // namespace

bool StoreLook::mustNotAsk(const std::string& path) const {
    return !answers_.mayAsk(path);
}

void StoreLook::knowByPath(const std::string& path, const std::string& namedBy, Protection protection) {
    // The same share may be mounted at other places too: the table tells where.
    for (std::string& shown : MountTable::pathsReaching(path, mounts_)) {
        const FolderByPath folder{std::move(shown), namedBy, protection};
        if (std::find(known_.subtreesByPath.begin(), known_.subtreesByPath.end(), folder) ==
            known_.subtreesByPath.end()) {
            known_.subtreesByPath.push_back(folder);
        }
    }
}

std::vector<std::string> StoreLook::knowMountsInto(const std::string& folder, const std::string& namedBy,
                                                   Protection protection) {
    std::vector<std::string> askable;
    const auto know = [&](std::string mountPoint, Protection as) {
        if (mustNotAsk(mountPoint)) {
            knowByPath(mountPoint, namedBy, as);
            return;
        }
        const auto identity = FS::identity(mountPoint);
        // A mount that shows "/" or the home would protect everything.
        if (!identity || known_.identities.contains(*identity) || tooBroad_.contains(*identity)) {
            return;
        }
        known_.subtrees.push_back({namedBy, *identity, as});
        known_.identities.insert(*identity);
        if (as == Protection::reached) {
            askable.push_back(std::move(mountPoint));
        }
    };
    MountTable::MountsInto into = MountTable::mountsInto(folder, mounts_);
    for (std::string& mountPoint : into.mountedInside) {
        know(std::move(mountPoint), Protection::reached);
    }
    for (std::string& mountPoint : into.showingIt) {
        know(std::move(mountPoint), protection);
    }
    return askable;
}

const std::optional<PathByLinkTexts>& StoreLook::sandboxedStoreWay(const std::string& store) {
    if (const auto known = ways_.find(store); known != ways_.end()) {
        return known->second;
    }
    std::string folder = FS::parentPath(store);
    auto sandbox = ways_.find(folder);
    if (sandbox == ways_.end()) {
        auto way = followLinkTexts(folder, answers_);
        sandbox = ways_.emplace(std::move(folder), std::move(way)).first;
    }
    std::optional<PathByLinkTexts> way;
    if (const std::optional<PathByLinkTexts>& into = sandbox->second) {
        std::string own = joinPath(into->path, FS::lastPathComponent(store));
        if (into->isUnread || mustNotAsk(own)) {
            // Past a file system that did not answer, the rest as written, unread.
            way = PathByLinkTexts{std::move(own), true};
        } else if (const auto status = FS::lstat(own)) {
            way = S_ISLNK(status->st_mode) ? followLinkTexts(own, answers_)
                                           : std::optional(PathByLinkTexts{std::move(own), false});
        }
    }
    return ways_.emplace(store, std::move(way)).first->second;
}

void StoreLook::knowMountsIntoProtectedFolders(const std::vector<std::string>& subtrees,
                                               const std::vector<std::string>& sandboxedStores) {
    const auto knowSubtree = [&](const std::string& subtree, const std::optional<PathByLinkTexts>& real) {
        if (real) {
            (void)knowMountsInto(real->path, subtree, Protection::inside);
        }
    };
    for (const std::string& subtree : subtrees) {
        // The kernel's and the running system's own folders hold their mounts and nothing of a store.
        if (!contains(kRuntimeSubtrees, subtree)) {
            knowSubtree(subtree, followLinkTexts(subtree, answers_));
        }
    }
    for (const std::string& store : sandboxedStores) {
        knowSubtree(store, sandboxedStoreWay(store));
    }
}

void StoreLook::lookIntoStores(const std::vector<std::string>& subtrees,
                               const std::vector<UserFolderPaths>& forms,
                               const std::vector<std::string>& sandboxedStores) {
    // The user's stores: the home's and the data home's protected folders (not the Trash, whose
    // emptying is the user's call), and the sandboxed applications' folders.
    const auto passedOver = [](const std::string& store) -> std::vector<std::string_view> {
        const std::string name = FS::lastPathComponent(store);
        if (name == "containers") {
            return {containerStoreBulk.begin(), containerStoreBulk.end()};
        }
        if (name == "flatpak") {
            return {kApplicationStoreBulk.begin(), kApplicationStoreBulk.end()};
        }
        if (name == ".kube") {
            return {kClusterStoreBulk.begin(), kClusterStoreBulk.end()};
        }
        return {};
    };
    // A data home of "/" would make every system folder a store.
    const auto isIn = [](const std::string& subtree, const std::string& folder) {
        return folder != "/" && isBelow(subtree, folder);
    };
    std::vector<Store> stores;
    for (const std::string& subtree : subtrees) {
        const bool isStore = std::any_of(forms.begin(), forms.end(), [&](const UserFolderPaths& form) {
            return (isIn(subtree, form.home) || isIn(subtree, form.dataHome)) &&
                   subtree != joinPath(form.home, ".Trash") && subtree != form.homeTrash();
        });
        if (isStore) {
            stores.push_back({subtree, passedOver(subtree), std::nullopt});
        }
    }
    const std::size_t classicStores = stores.size();
    for (const std::string& store : sandboxedStores) {
        // A snap keeps a home of its own in "common" and in each revision, a Flatpak application in its
        // folder itself.
        const bool isSnap = FS::lastPathComponent(FS::parentPath(store)) == "snap";
        stores.push_back({store, {}, isSnap ? 1 : 0});
    }
    // A store named in both forms of the folders is looked into once, as the first names it.
    std::set<std::string, std::less<>> looked;
    std::size_t sandboxedLooked = 0;
    for (std::size_t i = 0; i < stores.size(); ++i) {
        const Store& store = stores[i];
        const bool isSandboxed = i >= classicStores;
        const auto real = isSandboxed ? sandboxedStoreWay(store.path) : followLinkTexts(store.path, answers_);
        if (!real || real->isUnread || looked.contains(real->path)) {
            continue;
        }
        if (isSandboxed && sandboxedLooked++ == maxSandboxedStores) {
            noteNotLookedThrough(known_, FS::parentPath(store.path), LookCut::sandboxedApplications);
            break;
        }
        looked.insert(real->path);
        lookIntoStore(store, real->path);
    }
}

void noteNotLookedThrough(KnownFolders& known, const std::string& store, LookCut cut) {
    const auto isStore = [&](const StoreNotLookedThrough& noted) { return noted.store == store; };
    if (std::none_of(known.storesNotLookedThrough.begin(), known.storesNotLookedThrough.end(), isStore)) {
        known.storesNotLookedThrough.push_back({store, cut});
    }
}

void StoreLook::lookIntoStore(const Store& store, const std::string& real) {
    // A folder to look into: its path, and its place in the store (see `lookForLinks`).
    struct Folder {
        std::string path;
        std::string place;
    };
    // The place of `path`, which lies at or below `folder`, whose place is `folderPlace`.
    const auto placeBelow = [](const std::string& path, const std::string& folder,
                               const std::string& folderPlace) {
        if (!isBelow(path, folder)) {
            return folderPlace;
        }
        const std::string_view rest = std::string_view(path).substr(folder == "/" ? 1 : folder.size() + 1);
        return folderPlace.empty() ? std::string(rest) : folderPlace + "/" + std::string(rest);
    };
    // How deep a folder is looked into: a profile root of a sandboxed application, and the folders that
    // hold one, as much deeper as a classic store's folder lies below such a root.
    const auto depthAt = [&](const std::string& place) {
        const std::size_t level = place.empty() ? 0 : 1 + std::count(place.begin(), place.end(), '/');
        return store.profileLevel && level <= *store.profileLevel
                   ? bounds.depth + 1 + (*store.profileLevel - level)
                   : bounds.depth;
    };
    std::deque<Folder> folders{{real, ""}};
    // What is mounted inside the store, past the look's levels, is looked into on its own; not what is
    // mounted in its bulk (a running container's layers).
    for (std::string& mountPoint : MountTable::mountsInto(real, mounts_).mountedInside) {
        std::string place = placeBelow(mountPoint, real, "");
        if (!liesInPassedOver(place, store.passedOver) && !mustNotAsk(mountPoint)) {
            folders.push_back({std::move(mountPoint), std::move(place)});
        }
    }
    std::size_t foldersAndLinksLeft = bounds.foldersAndLinks;
    // The store itself first, then the folders followed from it.
    for (std::size_t followed = 0; !folders.empty(); ++followed, folders.pop_front()) {
        if (followed > foldersPerStore) {
            noteNotLookedThrough(known_, store.path, LookCut::followedFolders);
            return;
        }
        const Folder& folder = folders.front();
        const LinkLook look = lookForLinks(folder.path, {depthAt(folder.place), foldersAndLinksLeft},
                                           store.passedOver, answers_, folder.place);
        foldersAndLinksLeft -= look.foldersAndLinksRead;
        if (look.isCutShort) {
            noteNotLookedThrough(known_, store.path, LookCut::foldersAndLinks);
            return;
        }
        for (const LinkOut& link : look.links) {
            const PathByLinkTexts& target = link.target;
            if (target.isUnread) {
                knowByPath(target.path, store.path, Protection::reached);
                continue;
            }
            const auto identity = FS::identity(target.path);
            // Known already: a protected folder, or one reached before and looked into then. A way that
            // leads to "/" or to the home would protect everything.
            if (!identity || known_.identities.contains(*identity) || tooBroad_.contains(*identity)) {
                continue;
            }
            known_.subtrees.push_back({store.path, *identity, Protection::reached});
            known_.identities.insert(*identity);
            for (std::string& mountPoint : knowMountsInto(target.path, store.path, Protection::reached)) {
                std::string place = placeBelow(mountPoint, target.path, link.place);
                folders.push_back({std::move(mountPoint), std::move(place)});
            }
            folders.push_back({target.path, link.place});
        }
    }
}

}  // namespace tovra

#include "TovraCore/platform/StoreLook.hpp"

#include <algorithm>
#include <deque>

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
constexpr auto kApplicationStoreBulk = std::to_array<std::string_view>({"objects"});

/// The bulk of a cluster tool's store: its caches of the servers' answers, one file each.
constexpr auto kClusterStoreBulk = std::to_array<std::string_view>({"cache"});

void addStoreOnce(std::vector<std::string>& stores, const std::string& store) {
    if (std::find(stores.begin(), stores.end(), store) == stores.end()) {
        stores.push_back(store);
    }
}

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

void StoreLook::knowMountsIntoProtectedFolders(const std::vector<std::string>& subtrees,
                                               const std::vector<std::string>& sandboxedStores) {
    const auto knowSubtree = [&](const std::string& subtree) {
        // The kernel's and the running system's own folders hold their mounts and nothing of a store.
        if (contains(kRuntimeSubtrees, subtree)) {
            return;
        }
        if (const auto real = followLinkTexts(subtree, answers_)) {
            (void)knowMountsInto(real->path, subtree, Protection::inside);
        }
    };
    std::for_each(subtrees.begin(), subtrees.end(), knowSubtree);
    std::for_each(sandboxedStores.begin(), sandboxedStores.end(), knowSubtree);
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
            stores.push_back({subtree, passedOver(subtree)});
        }
    }
    for (std::size_t i = 0; i < sandboxedStores.size(); ++i) {
        if (i == maxSandboxedStores) {
            addStoreOnce(known_.storesNotLookedThrough, FS::parentPath(sandboxedStores[i]));
            break;
        }
        stores.push_back({sandboxedStores[i], {}});
    }
    // A store named in both forms of the folders is looked into once, as the first names it.
    std::vector<std::string> looked;
    for (const Store& store : stores) {
        const auto real = followLinkTexts(store.path, answers_);
        if (real && !real->isUnread && std::find(looked.begin(), looked.end(), real->path) == looked.end()) {
            looked.push_back(real->path);
            lookIntoStore(store, real->path);
        }
    }
}

void StoreLook::lookIntoStore(const Store& store, const std::string& real) {
    std::deque<std::string> folders{real};
    // What is mounted inside the store, past the look's levels, is looked into on its own; not what is
    // mounted in its bulk (a running container's layers).
    for (std::string& mountPoint : MountTable::mountsInto(real, mounts_).mountedInside) {
        const std::string below =
            (isBelow(mountPoint, real) ? mountPoint.substr(real.size()) : mountPoint) + "/";
        const bool inBulk =
            std::any_of(store.passedOver.begin(), store.passedOver.end(), [&](std::string_view name) {
                return below.find("/" + std::string(name) + "/") != std::string::npos;
            });
        if (!inBulk && !mustNotAsk(mountPoint)) {
            folders.push_back(std::move(mountPoint));
        }
    }
    std::size_t entriesLeft = bounds.entries;
    // The store itself first, then the folders followed from it.
    for (std::size_t followed = 0; !folders.empty(); ++followed, folders.pop_front()) {
        if (followed > foldersPerStore) {
            addStoreOnce(known_.storesNotLookedThrough, store.path);
            return;
        }
        const LinkLook look =
            lookForLinks(folders.front(), {bounds.depth, entriesLeft}, store.passedOver, answers_);
        entriesLeft -= look.entriesRead;
        if (look.isCutShort) {
            addStoreOnce(known_.storesNotLookedThrough, store.path);
            return;
        }
        for (const PathByLinkTexts& target : look.targets) {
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
                folders.push_back(std::move(mountPoint));
            }
            folders.push_back(target.path);
        }
    }
}

}  // namespace tovra

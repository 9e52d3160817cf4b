#pragma once

// The other ways into the protected folders, which the safety policy looks for when it is built, after
// it has read the folders of its tables: the mounts into them, from the mount table, and where the links
// in each of the user's stores lead, by a bounded look of its own for each store (LinkLook.hpp). A folder
// that such a way leads to is protected as the folder it leads from. A file system that may not answer
// is looked at by the job's rule (FileSystemAnswers): one that answered like a local disk, one that did
// not never, and what lies there is known by its path.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/FolderIdentities.hpp"
#include "TovraCore/platform/LinkLook.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/UserFolders.hpp"

namespace tovra {

/// Why a folder is protected: it is a protected folder (reached by another path than the table's),
/// or a link or mount inside a store leads to it.
enum class Protection { inside, reached };

/// A protected folder as the file system showed it: the folder of the table (the store, for one
/// reached from a store) and its identity.
struct KnownFolder {
    std::string path;
    FileIdentity identity;
    Protection protection = Protection::inside;

    friend bool operator==(const KnownFolder&, const KnownFolder&) = default;
};

/// A protected folder known by its path alone, where the file system did not answer, and the folder of
/// the table it stands for.
struct FolderByPath {
    std::string path;
    std::string namedBy;
    Protection protection = Protection::inside;

    friend bool operator==(const FolderByPath&, const FolderByPath&) = default;
};

/// Why a store was not looked through: which of the look's bounds it reached.
enum class LookCut {
    /// More folders and links within its levels, and in the folders it leads to, than the look reads.
    foldersAndLinks,
    /// Its links and mounts lead to more folders than the look follows.
    followedFolders,
    /// More sandboxed applications than the look looks into (the store is "~/snap" or "~/.var/app").
    sandboxedApplications,
};

/// A store not looked through within the look's bounds, and the bound it reached.
struct StoreNotLookedThrough {
    std::string store;
    LookCut cut = LookCut::foldersAndLinks;

    friend bool operator==(const StoreNotLookedThrough&, const StoreNotLookedThrough&) = default;
};

/// The protected subtrees as the file system showed them when the policy was built: those of the
/// policy's tables that exist, in table order, then the folders the other ways in lead to.
struct KnownFolders {
    /// By identity; a link is there twice, as what it leads to and as itself.
    std::vector<KnownFolder> subtrees;
    /// By path, where they lie on a file system that did not answer.
    std::vector<FolderByPath> subtreesByPath;
    /// The identities of `subtrees`.
    FolderIdentities identities;
    /// The stores that could not be looked through within the look's bounds, each once.
    std::vector<StoreNotLookedThrough> storesNotLookedThrough;

    friend bool operator==(const KnownFolders&, const KnownFolders&) = default;
};

/// A store of the user's to look into.
struct Store {
    /// The folder of the table.
    std::string path;
    /// Its bulk folders, by their places in it (`isPassedOver`).
    std::vector<std::string_view> passedOver;
    /// How many levels below the store its profile roots lie, for a sandboxed application's folder,
    /// which holds a home of its own: 0 for a Flatpak application's (the folder is that home), 1 for a
    /// snap's ("common" and each revision). A profile root is looked into one level deeper than a
    /// classic store, whose folder is the one the home holds ("~/.mozilla"). Absent for a classic store.
    std::optional<std::size_t> profileLevel;
};

/// The look for the other ways into the protected folders, adding what it finds to the folders known
/// so far. It asks only paths that `answers` let be asked (`FileSystemAnswers::mayAsk`), and a way that
/// leads to a folder of `tooBroad` (the system roots, the home and what holds it) is left out: it would
/// protect everything.
class StoreLook {
public:
    /// How far the look into each of the user's stores goes: key stores and mail and browser profiles
    /// keep their folders within a few levels (a sandboxed application's profile roots one more, see
    /// `Store::profileLevel`). Each store has a look of its own, its bulk (a container store's layers,
    /// images and volumes' data, an application store's objects, a cluster tool's caches) never read;
    /// the folders and links counted are those of the store and of the folders its links and mounts lead
    /// to, of which at most `foldersPerStore` are followed. A store not looked through within these bounds
    /// is noted in `KnownFolders::storesNotLookedThrough`.
    static constexpr LookBounds bounds{4, 131072};
    static constexpr std::size_t foldersPerStore = 64;
    /// The bulk of a container store, by its places there, never read by the look: each storage driver's
    /// layers, the layers' records and the images, in their thousands, and each volume's data, whose
    /// links mean something inside a container only. A volume's "_data" that is itself a link is still
    /// followed, and a volume is entered whatever its name.
    static constexpr auto containerStoreBulk = std::to_array<std::string_view>(
        {"storage/overlay", "storage/overlay-layers", "storage/overlay-images", "storage/vfs",
         "storage/vfs-layers", "storage/vfs-images", "storage/btrfs", "storage/btrfs-layers",
         "storage/btrfs-images", "storage/zfs", "storage/zfs-layers", "storage/zfs-images", "storage/aufs",
         "storage/aufs-layers", "storage/aufs-images", "storage/volumes/*/_data"});
    /// At most this many sandboxed applications' folders are looked into, each counted once by the folder
    /// it really is, and a sandbox folder holding more entries is not read at all; all are protected by
    /// path. Far more than a home gathers, even where an application's folder stays after it is removed:
    /// the bound is there for a home made to exhaust the look.
    static constexpr std::size_t maxSandboxedStores = 4096;

    /// `mounts` is the mount table the look goes by; all four must outlive the look.
    StoreLook(const std::vector<MountTable::MountEntry>& mounts, FileSystemAnswers& answers,
              const FolderIdentities& tooBroad, KnownFolders& known)
        : mounts_(mounts), answers_(answers), tooBroad_(tooBroad), known_(known) {}

    /// The first of the two ways in, from the mount table alone and without bound: each of `subtrees`
    /// (but the kernel's and the running system's) and of the sandboxed applications' folders
    /// `sandboxedStores` is known by the folders that the mounts inside it show, and by the mount points
    /// that show a folder of it elsewhere.
    void knowMountsIntoProtectedFolders(const std::vector<std::string>& subtrees,
                                        const std::vector<std::string>& sandboxedStores);

    /// The second way in, a look of its own for each of the user's stores (those of `subtrees` in the
    /// home or the data home of one of `forms`, but the Trash, and the sandboxed applications' folders
    /// `sandboxedStores`, each once by the folder it really is): what the links in it lead to, and what the
    /// links and mounts in those folders lead to in turn, within the store's bounds. A store not looked
    /// through within them is noted.
    void lookIntoStores(const std::vector<std::string>& subtrees, const std::vector<UserFolderPaths>& forms,
                        const std::vector<std::string>& sandboxedStores);

private:
    /// Whether nothing may be asked of `path`: the way to it crosses a file system that did not answer.
    [[nodiscard]] bool mustNotAsk(const std::string& path) const;
    /// The mounts into `folder`, named by `namedBy`: what is mounted inside it is reached, what shows a
    /// folder of it elsewhere is protected as the folder is. Returns the mount points mounted inside it
    /// that may be asked.
    std::vector<std::string> knowMountsInto(const std::string& folder, const std::string& namedBy,
                                            Protection protection);
    /// The look of one store, whose folder lies at `real` (resolved).
    void lookIntoStore(const Store& store, const std::string& real);
    /// `path` and every other path of the mounts that shows it, known by path as a folder `namedBy`
    /// protects.
    void knowByPath(const std::string& path, const std::string& namedBy, Protection protection);
    /// Where the sandboxed application's folder `store` leads (`followLinkTexts`): its sandbox folder is
    /// followed once for all of its applications, and each folder's own name read on its own. Both
    /// looks ask it, so it is found once.
    const std::optional<PathByLinkTexts>& sandboxedStoreWay(const std::string& store);

    const std::vector<MountTable::MountEntry>& mounts_;
    FileSystemAnswers& answers_;
    const FolderIdentities& tooBroad_;
    KnownFolders& known_;
    /// What `sandboxedStoreWay` found, for the sandbox folders and the applications' folders.
    std::map<std::string, std::optional<PathByLinkTexts>, std::less<>> ways_;
};

/// Notes in `known` that `store` was not looked through, for the first bound it reached.
void noteNotLookedThrough(KnownFolders& known, const std::string& store, LookCut cut);

}  // namespace tovra

#include "TovraCore/engine/WorkspaceInventory.hpp"

#include <climits>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "TovraCore/engine/TreeWalkJob.hpp"
#include "TovraCore/model/Saturating.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/TrashLayout.hpp"

namespace tovra {
namespace {

constexpr std::array<std::string_view, 15> kSkipNames{
    ".git",        ".svn",          ".hg",      "node_modules", ".Trash",  ".next",  ".nuxt", ".turbo",
    ".svelte-kit", ".parcel-cache", ".angular", "DerivedData",  ".gradle", ".build", "Pods"};
constexpr std::array<std::string_view, 7> kBundleSuffixes{
    ".app", ".photoslibrary", ".xcarchive", ".bundle", ".framework", ".fcpbundle", ".logicx"};
constexpr std::array<std::string_view, 6> kInstallerSuffixes{".dmg", ".pkg", ".zip", ".xip", ".iso", ".mpkg"};
constexpr std::array<std::string_view, 5> kUnityOutputNames{"Library", "Temp", "Builds", "obj", "bin"};

bool startsWithAny(std::string_view path, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& prefix) { return path.starts_with(prefix); });
}

template <std::size_t N>
bool endsWithAny(std::string_view name, const std::array<std::string_view, N>& suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view s) { return name.ends_with(s); });
}

char asciiLowercase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Whether `name` ends with one of the lower-case `suffixes`, ignoring the case of ASCII letters.
template <std::size_t N>
bool endsWithAnyIgnoringCase(std::string_view name, const std::array<std::string_view, N>& suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               std::equal(suffix.begin(), suffix.end(),
                          name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                          [](char s, char n) { return s == asciiLowercase(n); });
    });
}

/// The path without its last component; entries below the root always have one.
std::string_view folderOf(const WalkEntry& entry) {
    return entry.path.substr(0, entry.path.size() - entry.name.size() - 1);
}

LargeFileRef largeFileRef(const WalkEntry& entry) {
    return LargeFileRef{std::string(entry.path), static_cast<std::int64_t>(entry.stat.st_size),
                        saturatingMul(static_cast<std::int64_t>(entry.stat.st_blocks), 512),
                        dateFromSeconds(entry.stat.st_mtim.tv_sec), false};
}

/// Something the walk of one root found, at its place in the walk.
struct Found {
    enum class Kind {
        project,
        largeFile,
        installer,
        unreadable,
        badNameFolder,
        pathTooLongFolder,
        otherFileSystem
    };

    WalkPosition position;
    Kind kind = Kind::unreadable;
    ProjectKind project = ProjectKind::node;
    /// The project's folder, the unreadable path, the folder of a name that is not UTF-8 or of a path
    /// that is too long, or the folder on another file system.
    std::string path;
    LargeFileRef file;
};

/// The walk of one root, shared by the threads of the pool. Each part of the tree keeps what it finds
/// with its position; `found` puts it all back in the order of a walk on one thread.
class RootWalk final : public TreeWalkJob {
public:
    RootWalk(const std::string& root, const ScanOptions& options, const std::vector<std::string>& downloads,
             std::vector<std::string> neverEntered, MountPointsNeverTouched neverTouched, WalkPool* pool,
             const std::stop_token& stop)
        : TreeWalkJob(root, options.includeExternalVolumes, pool, stop, std::move(neverEntered),
                      std::move(neverTouched)),
          options_(options),
          downloadsPrefixes_(downloads) {}

    /// What the parts found, in walk order; call it once `awaitParts` has returned.
    [[nodiscard]] std::vector<Found> found() {
        std::stable_sort(found_.begin(), found_.end(),
                         [](const Found& a, const Found& b) { return a.position < b.position; });
        return std::move(found_);
    }
    [[nodiscard]] bool wasStopped() const { return stopped_; }
    /// A part could not finish for want of memory: part of the tree was not looked at.
    [[nodiscard]] bool wasCutShort() const { return cutShort_; }

private:
    class Looking final : public Part {
    public:
        explicit Looking(const RootWalk& job) : job_(job) {}
        bool visit(const WalkEntry& entry, const DirectoryWalk& walk) override;
        std::vector<Found> found;

    private:
        bool visitDirectory(const WalkEntry& entry, const DirectoryWalk& walk);
        void visitFile(const WalkEntry& entry, const DirectoryWalk& walk);
        void add(const DirectoryWalk& walk, Found::Kind kind, std::string_view path,
                 ProjectKind project = ProjectKind::node);
        bool hasDirectory(std::string_view folder, std::string_view name);

        const RootWalk& job_;
        std::string siblingPath_;
    };

    std::unique_ptr<Part> newPart() override { return std::make_unique<Looking>(*this); }

    void joinPart(Part* part, PartEnd end) noexcept override {
        if (part != nullptr) {
            auto& found = static_cast<Looking*>(part)->found;
            if (found_.empty()) {
                found_ = std::move(found);
            } else {
                try {
                    found_.insert(found_.end(), std::make_move_iterator(found.begin()),
                                  std::make_move_iterator(found.end()));
                } catch (...) {
                    cutShort_ = true;
                }
            }
        }
        stopped_ = stopped_ || end == PartEnd::stopped;
        cutShort_ = cutShort_ || end == PartEnd::failed;
    }

    const ScanOptions& options_;
    /// The Download folder in each form, each followed by "/".
    const std::vector<std::string>& downloadsPrefixes_;
    std::vector<Found> found_;
    bool stopped_ = false;
    bool cutShort_ = false;
};

bool RootWalk::Looking::visit(const WalkEntry& entry, const DirectoryWalk& walk) {
    // The walk reaches any depth through its descriptors, but the adapters, the review and the run name
    // each item by its path; deeper than the system's limit the folder above is reported instead, once.
    if (entry.level > 0 && entry.info != WalkInfo::directoryPost && entry.path.size() >= PATH_MAX) {
        add(walk, Found::Kind::pathTooLongFolder, folderOf(entry));
        return entry.info == WalkInfo::directoryPre;
    }
    if (entry.level > 0 && entry.info != WalkInfo::directoryPost && !FS::isValidUtf8(entry.name)) {
        // Several bad names in one folder make one record of that folder.
        add(walk, Found::Kind::badNameFolder, folderOf(entry));
        return entry.info == WalkInfo::directoryPre;
    }
    switch (entry.info) {
        case WalkInfo::unreadable: add(walk, Found::Kind::unreadable, entry.path); return false;
        case WalkInfo::file: visitFile(entry, walk); return false;
        case WalkInfo::directoryPre: return entry.level > 0 && visitDirectory(entry, walk);
        default: return false;
    }
}

void RootWalk::Looking::visitFile(const WalkEntry& entry, const DirectoryWalk& walk) {
    if (entry.name == "package.json") {
        add(walk, Found::Kind::project, folderOf(entry), ProjectKind::node);
    }
    if (entry.name.ends_with(".csproj") || entry.name.ends_with(".fsproj")) {
        add(walk, Found::Kind::project, folderOf(entry), ProjectKind::dotnet);
    }
    const std::int64_t size = entry.stat.st_size;
    const ScanOptions& options = job_.options_;
    if (size >= options.installerThreshold && startsWithAny(entry.path, job_.downloadsPrefixes_) &&
        endsWithAnyIgnoringCase(entry.name, kInstallerSuffixes)) {
        add(walk, Found::Kind::installer, entry.path);
        found.back().file = largeFileRef(entry);
    } else if (size >= options.largeFileThreshold) {
        add(walk, Found::Kind::largeFile, entry.path);
        found.back().file = largeFileRef(entry);
    }
}

/// True when the walk keeps out of the directory.
bool RootWalk::Looking::visitDirectory(const WalkEntry& entry, const DirectoryWalk& walk) {
    const std::string_view name = entry.name;
    // What lies in another device's Trash is no project, large file or installer of the user's.
    if (contains(kSkipNames, name) || endsWithAny(name, kBundleSuffixes) || isTrashFolderName(name)) {
        return true;
    }
    // A disk mounted here, which the walk does not enter: the user is told, so that he can scan it.
    if (!job_.options_.includeExternalVolumes && entry.stat.st_dev != walk.rootDevice()) {
        add(walk, Found::Kind::otherFileSystem, entry.path);
        return true;
    }
    if (name.ends_with(".xcodeproj")) {
        add(walk, Found::Kind::project, folderOf(entry), ProjectKind::xcode);
        return true;
    }
    if (name == "ProjectSettings") {
        const std::string_view folder = folderOf(entry);
        if (hasDirectory(folder, "Assets")) {
            add(walk, Found::Kind::project, folder, ProjectKind::unity);
        }
        return true;
    }
    if (contains(kUnityOutputNames, name)) {
        const std::string_view folder = folderOf(entry);
        return hasDirectory(folder, "ProjectSettings") && hasDirectory(folder, "Assets");
    }
    return false;
}

void RootWalk::Looking::add(const DirectoryWalk& walk, Found::Kind kind, std::string_view path,
                            ProjectKind project) {
    found.push_back(Found{walk.position(), kind, project, std::string(path), {}});
}

/// Whether `folder` holds a directory `name` (by `lstat`), composed in a buffer kept for the part.
bool RootWalk::Looking::hasDirectory(std::string_view folder, std::string_view name) {
    siblingPath_.assign(folder).append("/").append(name);
    return FS::isDirectory(siblingPath_);
}

/// The state of one `build` call: what the roots' walks found, in root order and walk order.
class InventoryWalk {
public:
    InventoryWalk(const ScanOptions& options, const UserFolders& folders,
                  MountPointsNeverTouched neverTouched, WalkPool* pool, std::stop_token stop)
        : options_(options),
          homeTrashes_(folders.homeTrashes()),
          neverTouched_(std::move(neverTouched)),
          pool_(pool),
          stop_(std::move(stop)) {
        for (const UserFolderPaths& form : folders.forms()) {
            downloadsPrefixes_.push_back(form.downloads + "/");
        }
    }

    void walkRoot(const std::string& root) {
        const auto st = FS::lstat(root);
        // A path that cannot be recorded cannot be a root either.
        if (!st || !S_ISDIR(st->st_mode) || !FS::isValidUtf8(root) || !DirectoryWalk::canWalk(root)) {
            return;
        }
        if (!FS::isReadableDirectory(root)) {
            inventory_.unreadable.push_back(root);
            return;
        }
        const auto walk = std::make_shared<RootWalk>(root, options_, downloadsPrefixes_, homeTrashes_,
                                                     neverTouched_, pool_, stop_);
        walk->walkRootHere();
        walk->awaitParts();
        for (Found& found : walk->found()) {
            take(std::move(found));
        }
        inventory_.cancelled = inventory_.cancelled || walk->wasStopped();
        if (walk->wasCutShort()) {
            noteUnreadable(root);
        }
    }

    [[nodiscard]] WorkspaceInventory take() { return std::move(inventory_); }

private:
    void take(Found&& found) {
        switch (found.kind) {
            case Found::Kind::project: addProject(found.project, std::move(found.path)); break;
            case Found::Kind::largeFile: inventory_.largeFiles.push_back(std::move(found.file)); break;
            case Found::Kind::installer: inventory_.installers.push_back(std::move(found.file)); break;
            case Found::Kind::unreadable: noteUnreadable(found.path); break;
            case Found::Kind::badNameFolder: noteSkippedName(std::move(found.path)); break;
            case Found::Kind::pathTooLongFolder:
                if (inventory_.pathsTooLong.size() < WorkspaceInventory::kMaxUnreadableFromWalks &&
                    pathTooLongFolders_.insert(found.path).second) {
                    inventory_.pathsTooLong.push_back(std::move(found.path));
                }
                break;
            case Found::Kind::otherFileSystem:
                // A root listed twice meets its mounts twice.
                if (inventory_.otherFileSystems.size() < WorkspaceInventory::kMaxUnreadableFromWalks &&
                    otherFileSystemFolders_.insert(found.path).second) {
                    inventory_.otherFileSystems.push_back(std::move(found.path));
                }
                break;
        }
    }

    /// One more name that is not UTF-8 in `folder`: one record per folder, counting its names.
    void noteSkippedName(std::string folder) {
        if (const auto known = badNameFolders_.find(folder); known != badNameFolders_.end()) {
            ++inventory_.skippedNames[known->second].count;
        } else if (inventory_.skippedNames.size() < WorkspaceInventory::kMaxUnreadableFromWalks) {
            badNameFolders_.emplace(folder, inventory_.skippedNames.size());
            inventory_.skippedNames.push_back(SkippedNames{std::move(folder), 1});
        }
    }

    void addProject(ProjectKind kind, std::string folder) {
        auto& known = projectFolders_[static_cast<std::size_t>(kind)];
        if (known.insert(folder).second) {
            inventory_.projects.push_back(ProjectRef{kind, std::move(folder)});
        }
    }

    void noteUnreadable(const std::string& path) {
        if (unreadableFromWalks_ >= WorkspaceInventory::kMaxUnreadableFromWalks) {
            return;
        }
        inventory_.unreadable.push_back(path);
        ++unreadableFromWalks_;
    }

    const ScanOptions& options_;
    std::vector<std::string> downloadsPrefixes_;
    const std::vector<std::string> homeTrashes_;
    const MountPointsNeverTouched neverTouched_;
    WalkPool* const pool_;
    const std::stop_token stop_;
    WorkspaceInventory inventory_;
    /// The project folders found so far, one set per project kind.
    std::array<std::set<std::string, std::less<>>, allCases<ProjectKind>().size()> projectFolders_;
    /// The folders of `skippedNames`, each with its place in that list.
    std::unordered_map<std::string, std::size_t> badNameFolders_;
    std::unordered_set<std::string> pathTooLongFolders_;
    std::unordered_set<std::string> otherFileSystemFolders_;
    std::size_t unreadableFromWalks_ = 0;
};

}  // namespace

WorkspaceInventory WorkspaceInventory::build(const std::vector<std::string>& roots,
                                             const ScanOptions& options, const UserFolders& folders,
                                             std::stop_token stop, WalkPool* pool,
                                             MountPointsNeverTouched neverTouched) {
    InventoryWalk walk(options, folders, std::move(neverTouched), pool, std::move(stop));
    for (const std::string& root : roots) {
        walk.walkRoot(root);
    }
    return walk.take();
}

}  // namespace tovra

#include "TovraCore/engine/WorkspaceInventory.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <unordered_set>

#include "TovraCore/engine/FTSWalker.hpp"
#include "TovraCore/model/Saturating.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TrashLayout.hpp"

namespace tovra {
namespace {

using Decision = FTSWalker::Decision;

constexpr std::array<std::string_view, 15> kSkipNames{
    ".git",        ".svn",          ".hg",      "node_modules", ".Trash",  ".next",  ".nuxt", ".turbo",
    ".svelte-kit", ".parcel-cache", ".angular", "DerivedData",  ".gradle", ".build", "Pods"};
constexpr std::array<std::string_view, 7> kBundleSuffixes{
    ".app", ".photoslibrary", ".xcarchive", ".bundle", ".framework", ".fcpbundle", ".logicx"};
constexpr std::array<std::string_view, 6> kInstallerSuffixes{".dmg", ".pkg", ".zip", ".xip", ".iso", ".mpkg"};
constexpr std::array<std::string_view, 5> kUnityOutputNames{"Library", "Temp", "Builds", "obj", "bin"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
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

/// The state of one `build` call.
class InventoryWalk {
public:
    InventoryWalk(const ScanOptions& options, const std::string& downloadsPath, std::stop_token stop)
        : options_(options), downloadsPrefix_(downloadsPath + "/"), stop_(std::move(stop)) {}

    void walkRoot(const std::string& root) {
        const auto st = FS::lstat(root);
        // A path that cannot be recorded cannot be a root either.
        if (!st || !S_ISDIR(st->st_mode) || !FS::isValidUtf8(root)) {
            return;
        }
        if (!FS::isReadableDirectory(root)) {
            inventory_.unreadable.push_back(root);
            return;
        }
        FTSWalker::walk(root, options_.includeExternalVolumes,
                        [this](const FTSWalker::Entry& entry) { return visit(entry); });
    }

    [[nodiscard]] WorkspaceInventory take() { return std::move(inventory_); }

private:
    Decision visit(const FTSWalker::Entry& entry) {
        if (stop_.stop_requested()) {
            inventory_.cancelled = true;
            return Decision::stop;
        }
        if (entry.level > 0 && entry.info != FTSWalker::Info::directoryPost && !FS::isValidUtf8(entry.name)) {
            // Several bad names in one folder make one record of that folder.
            if (const std::string_view folder = folderOf(entry); badNameFolders_.emplace(folder).second) {
                noteUnreadable(folder);
            }
            return entry.info == FTSWalker::Info::directoryPre ? Decision::skip : Decision::continueWalk;
        }
        switch (entry.info) {
            case FTSWalker::Info::unreadable: noteUnreadable(entry.path); return Decision::continueWalk;
            case FTSWalker::Info::file: visitFile(entry); return Decision::continueWalk;
            case FTSWalker::Info::directoryPre:
                return entry.level > 0 ? visitDirectory(entry) : Decision::continueWalk;
            default: return Decision::continueWalk;
        }
    }

    void visitFile(const FTSWalker::Entry& entry) {
        if (entry.name == "package.json") {
            addProject(ProjectKind::node, folderOf(entry));
        }
        if (entry.name.ends_with(".csproj") || entry.name.ends_with(".fsproj")) {
            addProject(ProjectKind::dotnet, folderOf(entry));
        }
        const std::int64_t size = entry.stat.st_size;
        if (size >= options_.installerThreshold && entry.path.starts_with(downloadsPrefix_) &&
            endsWithAnyIgnoringCase(entry.name, kInstallerSuffixes)) {
            inventory_.installers.push_back(largeFileRef(entry));
        } else if (size >= options_.largeFileThreshold) {
            inventory_.largeFiles.push_back(largeFileRef(entry));
        }
    }

    Decision visitDirectory(const FTSWalker::Entry& entry) {
        const std::string_view name = entry.name;
        // What lies in another device's Trash is no project, large file or installer of the user's.
        if (contains(kSkipNames, name) || endsWithAny(name, kBundleSuffixes) || isTrashFolderName(name)) {
            return Decision::skip;
        }
        if (name.ends_with(".xcodeproj")) {
            addProject(ProjectKind::xcode, folderOf(entry));
            return Decision::skip;
        }
        if (name == "ProjectSettings") {
            const std::string_view folder = folderOf(entry);
            if (hasDirectory(folder, "Assets")) {
                addProject(ProjectKind::unity, folder);
            }
            return Decision::skip;
        }
        if (contains(kUnityOutputNames, name)) {
            const std::string_view folder = folderOf(entry);
            if (hasDirectory(folder, "ProjectSettings") && hasDirectory(folder, "Assets")) {
                return Decision::skip;
            }
        }
        return Decision::continueWalk;
    }

    /// Whether `folder` holds a directory `name` (by `lstat`), composed in a buffer kept for the walk.
    bool hasDirectory(std::string_view folder, std::string_view name) {
        siblingPath_.assign(folder).append("/").append(name);
        return FS::isDirectory(siblingPath_);
    }

    /// The path without its last component; entries below the root always have one.
    static std::string_view folderOf(const FTSWalker::Entry& entry) {
        return entry.path.substr(0, entry.path.size() - entry.name.size() - 1);
    }

    static LargeFileRef largeFileRef(const FTSWalker::Entry& entry) {
        return LargeFileRef{std::string(entry.path), static_cast<std::int64_t>(entry.stat.st_size),
                            saturatingMul(static_cast<std::int64_t>(entry.stat.st_blocks), 512),
                            dateFromSeconds(entry.stat.st_mtim.tv_sec), false};
    }

    void addProject(ProjectKind kind, std::string_view folder) {
        auto& known = projectFolders_[static_cast<std::size_t>(kind)];
        if (!known.contains(folder)) {
            known.emplace(folder);
            inventory_.projects.push_back(ProjectRef{kind, std::string(folder)});
        }
    }

    void noteUnreadable(std::string_view path) {
        if (unreadableFromWalks_ >= WorkspaceInventory::kMaxUnreadableFromWalks) {
            return;
        }
        inventory_.unreadable.emplace_back(path);
        ++unreadableFromWalks_;
    }

    const ScanOptions& options_;
    const std::string downloadsPrefix_;
    const std::stop_token stop_;
    WorkspaceInventory inventory_;
    /// The project folders found so far, one set per project kind.
    std::array<std::set<std::string, std::less<>>, allCases<ProjectKind>().size()> projectFolders_;
    std::string siblingPath_;
    std::unordered_set<std::string> badNameFolders_;
    std::size_t unreadableFromWalks_ = 0;
};

}  // namespace

WorkspaceInventory WorkspaceInventory::build(const std::vector<std::string>& roots,
                                             const ScanOptions& options, const std::string& downloadsPath,
                                             std::stop_token stop) {
    InventoryWalk walk(options, downloadsPath, std::move(stop));
    for (const std::string& root : roots) {
        walk.walkRoot(root);
    }
    return walk.take();
}

}  // namespace tovra

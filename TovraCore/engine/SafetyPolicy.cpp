#include "TovraCore/engine/SafetyPolicy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FolderListing.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/StoreLook.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/TrashLayout.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

/// System folders that are never a target themselves: the macOS set, then from "/boot" on the
/// Linux counterparts.
constexpr auto kSystemRoots = std::to_array<std::string_view>(
    {"/",    "/System", "/Library", "/Applications", "/Users", "/private", "/usr",   "/bin",  "/sbin", "/opt",
     "/etc", "/var",    "/tmp",     "/Volumes",      "/cores", "/boot",    "/dev",   "/proc", "/sys",  "/run",
     "/lib", "/lib64",  "/snap",    "/srv",          "/home",  "/root",    "/media", "/mnt"});

/// Home and folders below it that are never a target themselves.
constexpr auto kHomeRoots = std::to_array<std::string_view>({"",
                                                             "/Library",
                                                             "/Desktop",
                                                             "/Documents",
                                                             "/Downloads",
                                                             "/Movies",
                                                             "/Music",
                                                             "/Pictures",
                                                             "/Public",
                                                             "/Applications",
                                                             "/Library/Caches",
                                                             "/Library/Application Support",
                                                             "/Library/Developer",
                                                             "/Library/Developer/Xcode",
                                                             "/Library/Developer/CoreSimulator",
                                                             "/Library/Logs",
                                                             "/.android",
                                                             "/.npm",
                                                             "/.nuget",
                                                             "/.gradle",
                                                             "/.cache",
                                                             "/.ollama"});

constexpr auto kSystemSubtrees = std::to_array<std::string_view>(
    {"/System", "/Library", "/Applications", "/usr", "/bin", "/sbin", "/private/etc", "/private/var/db"});

constexpr auto kHomeSubtrees = std::to_array<std::string_view>(
    {"/Library/Keychains", "/.ssh", "/.gnupg", "/.aws", "/.kube", "/.docker", "/Library/Containers",
     "/Library/Group Containers", "/Library/Mobile Documents", "/Library/Mail", "/Library/Messages",
     "/Library/Photos", "/Library/Accounts", "/Library/Cookies", "/Library/Preferences", "/.Trash",
     "/Library/Application Support/MobileSync"});

/// Linux system folders and key stores below home, protected like their macOS counterparts.
constexpr auto kLinuxSystemSubtrees = std::to_array<std::string_view>(
    {"/boot", "/dev", "/proc", "/sys", "/run", "/lib", "/lib64", "/etc", "/snap"});

/// Where the desktop keeps configuration, application data, state and sandboxed applications: the
/// folders themselves are never a target.
constexpr auto kLinuxHomeRoots =
    std::to_array<std::string_view>({"/.config", "/.local", "/.local/share", "/.local/state", "/.local/bin",
                                     "/.var", "/.var/app", "/snap", "/.cache/huggingface"});

/// Key stores, mail and browser profiles, and the data of sandboxed applications and containers.
constexpr auto kLinuxHomeSubtrees =
    std::to_array<std::string_view>({"/.pki", "/.local/share/keyrings", "/.password-store", "/.mozilla",
                                     "/.thunderbird", "/.local/share/flatpak", "/.local/share/containers"});

/// The same folders where the data home lies elsewhere (the tools follow XDG_DATA_HOME), then the home
/// Trash (emptying it is the user's call) and our own stores.
constexpr auto kDataHomeSubtrees =
    std::to_array<std::string_view>({"/keyrings", "/flatpak", "/containers", "/Trash", "/tovra"});

/// Where sandboxed applications keep their data, one folder each: snaps and Flatpak applications.
constexpr auto kSandboxes = std::to_array<std::string_view>({"/snap", "/.var/app"});

/// The root placeholders of the rule file that stand for one of the user's folders.
constexpr std::array<std::pair<std::string_view, std::string UserFolderPaths::*>, 4> kFolderPlaceholders{{
    {"{cacheHome}", &UserFolderPaths::cacheHome},
    {"{configHome}", &UserFolderPaths::configHome},
    {"{dataHome}", &UserFolderPaths::dataHome},
    {"{downloads}", &UserFolderPaths::downloads},
}};

void addOnce(std::vector<std::string>& list, std::string path) {
    if (std::find(list.begin(), list.end(), path) == list.end()) {
        list.push_back(std::move(path));
    }
}

/// Adds `folder` followed by each of `relatives` ("" or "/name...") in every one of `forms`, each path
/// once.
template <std::size_t N>
void addInEveryForm(std::vector<std::string>& list, const std::vector<UserFolderPaths>& forms,
                    std::string UserFolderPaths::*folder, const std::array<std::string_view, N>& relatives) {
    for (const UserFolderPaths& form : forms) {
        const std::string& base = form.*folder;
        for (const auto relative : relatives) {
            addOnce(list, (base == "/" && !relative.empty() ? std::string() : base) + std::string(relative));
        }
    }
}

/// A name longer than `suffix` that ends with it.
bool hasProperSuffix(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && name.ends_with(suffix);
}

/// The components of a canonical absolute path: "/" and then every name.
std::vector<std::string_view> componentsOf(std::string_view path) {
    std::vector<std::string_view> components{"/"};
    std::size_t start = 1;
    while (start < path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

/// The number of non-empty pieces between slashes.
std::size_t countPieces(std::string_view rest) {
    std::size_t count = 0;
    bool inPiece = false;
    for (const char c : rest) {
        if (c == '/') {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            ++count;
        }
    }
    return count;
}

/// Whether two identities name one file-system object (device and inode).
bool isSameNode(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

/// Whether an entry named `name` makes its folder a project's source root.
bool isProjectEntry(std::string_view name) {
    return contains(SafetyPolicy::projectMarkers, name) ||
           std::any_of(SafetyPolicy::projectEntrySuffixes.begin(), SafetyPolicy::projectEntrySuffixes.end(),
                       [&](std::string_view suffix) { return name.ends_with(suffix); });
}

/// Whether the folder `opened` names (a descriptor without reading rights) holds a project entry; one
/// that cannot be listed holds none. Listed through the descriptor, so the path is not looked up again.
bool holdsProjectEntry(const FileDescriptor& opened) {
    const FileDescriptor readable(
        Watched::openat(opened.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!readable.isOpen()) {
        return false;
    }
    bool found = false;
    FolderListing listing(readable.get());
    while (const auto entry = listing.next()) {
        if (isProjectEntry(entry->name)) {
            found = true;
            break;
        }
    }
    return found;
}

/// The identity of what `opened` names, by device, inode and kind.
std::optional<FileIdentity> identityOfOpened(const FileDescriptor& opened) {
    struct stat status {};
    if (!opened.isOpen() || Watched::fstatat(opened.get(), "", &status, AT_EMPTY_PATH) != 0) {
        return std::nullopt;
    }
    return FileIdentity(status.st_dev, status.st_ino, fileKindOf(status.st_mode));
}

/// The denial of a path inside a protected folder, or in a folder a link or mount in it leads to,
/// naming that folder.
PolicyVerdict denialInside(bool isReached, const std::string& folder) {
    return PolicyVerdict::denied(
        isReached ? "policy.denied.reachedFromProtectedFolder" : "policy.denied.protectedSubtree", {folder});
}

/// What the keys of the denials while a store is not looked through begin with.
constexpr std::string_view kNotLookedThroughKeys = "policy.denied.storeNotLookedThrough.";

/// The denial of a path while a store is not looked through, by the bound the look reached.
std::string notLookedThroughKey(LookCut cut) {
    const auto bound = [cut]() -> std::string_view {
        switch (cut) {
            case LookCut::foldersAndLinks: return "foldersAndLinks";
            case LookCut::followedFolders: return "followedFolders";
            case LookCut::sandboxedApplications: return "sandboxedApplications";
        }
        return "foldersAndLinks";
    };
    return std::string(kNotLookedThroughKeys) + std::string(bound());
}

}  // namespace

SafetyPolicy::SafetyPolicy(UserFolders folders, FileSystemAnswers* answers)
    : home_(normalize(folders.home)), folders_(std::move(folders)), forms_(folders_.forms()) {
    for (UserFolderPaths& form : forms_) {
        for (const auto field : kUserFolderFields) {
            form.*field = normalize(form.*field);
        }
    }
    // Each home-relative protection is placed in every form of the user's folders, so that a path
    // reached through a linked home, data home or cache home meets it as a real one would.
    for (const auto root : kSystemRoots) {
        protectedRoots_.emplace_back(root);
    }
    addInEveryForm(protectedRoots_, forms_, &UserFolderPaths::home, kHomeRoots);
    addInEveryForm(protectedRoots_, forms_, &UserFolderPaths::home, kLinuxHomeRoots);
    // The user's folders as they are placed here; most of them equal a root above.
    for (const UserFolderPaths& form : forms_) {
        for (const auto field : kUserFolderFields) {
            addOnce(protectedRoots_, form.*field);
        }
    }
    // A model store's own folder also holds the tool's access token; only the store inside it is ever
    // a target.
    for (const UserFolderPaths& form : forms_) {
        addOnce(protectedRoots_, joinPath(form.cacheHome, "huggingface"));
        addOnce(protectedRoots_, joinPath(form.dataHome, "pnpm"));
    }

    for (const auto subtree : kSystemSubtrees) {
        protectedSubtrees_.emplace_back(subtree);
    }
    addInEveryForm(protectedSubtrees_, forms_, &UserFolderPaths::home, kHomeSubtrees);
    for (const auto subtree : kLinuxSystemSubtrees) {
        protectedSubtrees_.emplace_back(subtree);
    }
    addInEveryForm(protectedSubtrees_, forms_, &UserFolderPaths::home, kLinuxHomeSubtrees);
    addInEveryForm(protectedSubtrees_, forms_, &UserFolderPaths::dataHome, kDataHomeSubtrees);
    if (hasUsableHome()) {
        readIdentities(answers != nullptr ? *answers : *FileSystemAnswers::forThisProcess());
    }
}

void SafetyPolicy::readIdentities(FileSystemAnswers& answers) {
    // The file systems on the ways of the tables' folders are asked together: shares that do not answer
    // cost one deadline, not one each. Those that the stores' links lead to are asked as they are met.
    std::vector<std::string> tables = protectedRoots_;
    tables.insert(tables.end(), protectedSubtrees_.begin(), protectedSubtrees_.end());
    askAlongTheWays(tables, {}, answers);
    const FileSystemAnswers::Table table = answers.table();
    const std::vector<MountTable::MountEntry> noMounts;
    const std::vector<MountTable::MountEntry>& mounts = table ? *table : noMounts;
    knowSandboxedStores(answers);
    knowProtectedFolders(answers);
    knowFoldersTooBroadToTrust(mounts, answers);
    StoreLook look(mounts, answers, tooBroad_, known_);
    look.knowMountsIntoProtectedFolders(protectedSubtrees_, sandboxedStores_);
    look.lookIntoStores(protectedSubtrees_, forms_, sandboxedStores_);
}

void SafetyPolicy::knowSandboxedStores(FileSystemAnswers& answers) {
    std::set<std::string, std::less<>> listed;
    for (const UserFolderPaths& form : forms_) {
        for (const auto sandbox : kSandboxes) {
            std::string folder = form.home + std::string(sandbox);
            const auto real = followLinkTexts(folder, answers);
            if (real && !real->isUnread) {
                // A folder of more applications than are looked into is read no further: each stays
                // protected by its path, and nothing is cleaned.
                const auto names = FS::contentsOfDirectory(real->path, StoreLook::maxSandboxedStores);
                if (!names) {
                    noteNotLookedThrough(known_, folder, LookCut::sandboxedApplications);
                }
                for (const std::string& name : names.value_or(std::vector<std::string>{})) {
                    if (std::string store = joinPath(folder, name); listed.insert(store).second) {
                        sandboxedStores_.push_back(std::move(store));
                    }
                }
            }
            addOnce(sandboxes_, std::move(folder));
        }
    }
}

void SafetyPolicy::knowProtectedFolders(FileSystemAnswers& answers) {
    // What each path leads to, and a link's own identity: the link itself is as protected as its path.
    // Where that lies on a file system that did not answer, it is known by its path. Most of the paths
    // share a few folders (the home, the data home), each resolved once.
    std::map<std::string, std::optional<PathByLinkTexts>, std::less<>> parents;
    const auto know = [&](std::vector<KnownFolder>& known, const std::string& path,
                          const std::function<void(std::string)>& knowPath) {
        std::string parentPath = FS::parentPath(path);
        auto found = parents.find(parentPath);
        if (found == parents.end()) {
            auto resolved = followLinkTexts(parentPath, answers);
            found = parents.emplace(std::move(parentPath), std::move(resolved)).first;
        }
        const std::optional<PathByLinkTexts>& parent = found->second;
        if (!parent) {
            return;
        }
        const std::string own = joinPath(parent->path, FS::lastPathComponent(path));
        if (parent->isUnread || !answers.mayAsk(own)) {
            knowPath(own);
            return;
        }
        const auto ownIdentity = FS::identity(own);
        if (!ownIdentity) {
            return;
        }
        if (ownIdentity->kind == FileKind::other) {
            if (const auto target = followLinkTexts(own, answers); target && target->isUnread) {
                knowPath(target->path);
            } else if (const auto identity = target ? FS::identity(target->path) : std::nullopt) {
                known.push_back({path, *identity});
            }
        }
        known.push_back({path, *ownIdentity});
    };
    for (const auto& root : protectedRoots_) {
        know(knownRoots_, root, [this](std::string at) { addOnce(rootsByPath_, std::move(at)); });
    }
    const auto knowSubtree = [&](const std::string& subtree) {
        know(known_.subtrees, subtree, [&](std::string at) {
            if (at != subtree) {
                known_.subtreesByPath.push_back({std::move(at), subtree, Protection::inside});
            }
        });
    };
    std::for_each(protectedSubtrees_.begin(), protectedSubtrees_.end(), knowSubtree);
    std::for_each(sandboxedStores_.begin(), sandboxedStores_.end(), knowSubtree);
    for (const KnownFolder& folder : known_.subtrees) {
        known_.identities.insert(folder.identity);
    }
}

void SafetyPolicy::knowFoldersTooBroadToTrust(const std::vector<MountTable::MountEntry>& mounts,
                                              FileSystemAnswers& answers) {
    for (const auto root : kSystemRoots) {
        const auto target = followLinkTexts(root, answers);
        if (const auto identity = target && !target->isUnread ? FS::identity(target->path) : std::nullopt) {
            tooBroad_.insert(*identity);
        }
    }
    // The home and what holds it, also where a bind mount shows the home (or a folder above it) at
    // another path, which resolving never reveals.
    std::vector<std::string> homes;
    for (const UserFolderPaths& form : forms_) {
        if (auto real = followLinkTexts(form.home, answers);
            real && !real->isUnread && std::find(homes.begin(), homes.end(), real->path) == homes.end()) {
            homes.push_back(std::move(real->path));
        }
    }
    for (const std::string& home : homes) {
        const auto identity = FS::identity(home);
        if (!identity) {
            continue;
        }
        for (std::string& path : MountTable::pathsReaching(home, mounts)) {
            if (!answers.mayAsk(path)) {
                addOnce(tooBroadByPath_, std::move(path));
                continue;
            }
            // A path below a mount point that is mounted over leads to something else.
            if (const auto seen = FS::identity(path); seen && isSameNode(*seen, *identity)) {
                tooBroad_.insert(*seen);
                for (const FileIdentity& holder : FS::holdingFolders(path)) {
                    tooBroad_.insert(holder);
                }
            }
        }
    }
}

SafetyPolicy::SafetyPolicy(UserFolders folders, FileSystemAnswers& answers)
    : SafetyPolicy(std::move(folders), &answers) {
}

SafetyPolicy::SafetyPolicy(UserFolders folders) : SafetyPolicy(std::move(folders), nullptr) {
}

SafetyPolicy::SafetyPolicy(std::string_view home) : SafetyPolicy(UserFolders::defaultsFor(home), nullptr) {
}

SafetyPolicy SafetyPolicy::forEnvironment(std::string_view home, FileSystemAnswers& answers) {
    UserFolders folders = readUserFolders(home, answers);
    return SafetyPolicy(std::move(folders), answers);
}

SafetyPolicy SafetyPolicy::forEnvironment(std::string_view home) {
    return forEnvironment(home, *FileSystemAnswers::forThisProcess());
}

bool SafetyPolicy::hasUsableHome() const {
    return std::all_of(forms_.begin(), forms_.end(), [](const UserFolderPaths& form) {
        return form.home != "/" && isCanonical(form.home);
    });
}

bool SafetyPolicy::isTooBroadToTrust(const std::string& folder, FileSystemAnswers& answers) const {
    const auto isInFolder = [&](const std::string& path) { return isAtOrBelow(path, folder); };
    if (contains(kSystemRoots, folder) ||
        std::any_of(forms_.begin(), forms_.end(),
                    [&](const UserFolderPaths& form) { return isInFolder(form.home); }) ||
        std::any_of(tooBroadByPath_.begin(), tooBroadByPath_.end(), isInFolder)) {
        return true;
    }
    if (tooBroad_.empty()) {
        return false;
    }
    // What lies where the file system did not answer is told by the paths above alone.
    const auto target = followLinkTexts(folder, answers);
    const auto identity = target && !target->isUnread ? FS::identity(target->path) : std::nullopt;
    return identity && tooBroad_.contains(*identity);
}

bool SafetyPolicy::isUntrustedLinkTarget(const std::string& folder, FileSystemAnswers& answers) const {
    return isTooBroadToTrust(folder, answers) ||
           std::find(protectedRoots_.begin(), protectedRoots_.end(), folder) != protectedRoots_.end() ||
           std::any_of(protectedSubtrees_.begin(), protectedSubtrees_.end(),
                       [&](const std::string& subtree) { return isAtOrBelow(folder, subtree); });
}

PolicyVerdict SafetyPolicy::notAnsweringDenial(const std::string& unread,
                                               const FileSystemAnswers& answers) const {
    if (auto silent = answers.silentOnTheWay(unread)) {
        return PolicyVerdict::denied("policy.denied.didNotAnswer", {std::move(*silent)});
    }
    // Not asked (a stop came first, or the answers ask nothing): the first on the way not known to answer.
    if (const FileSystemAnswers::Table table = answers.table()) {
        for (const MountTable::MountEntry* entry :
             MountTable::entriesThatMayNotAnswerOnTheWay(unread, *table)) {
            if (!answers.hasAnsweredOnTheWay(entry->mountPoint)) {
                return PolicyVerdict::denied("policy.denied.didNotAnswer", {entry->mountPoint});
            }
        }
    }
    return PolicyVerdict::denied("policy.denied.didNotAnswer", {unread});
}

std::optional<PolicyVerdict> SafetyPolicy::identityDenial(const std::optional<FileIdentity>& own,
                                                          const std::vector<FileIdentity>& holders) const {
    const auto isOwn = [&](const KnownFolder& folder) { return own && isSameNode(*own, folder.identity); };
    if (std::any_of(knownRoots_.begin(), knownRoots_.end(), isOwn)) {
        return PolicyVerdict::denied("policy.denied.protectedRoot");
    }
    for (const KnownFolder& folder : known_.subtrees) {
        const auto isFolder = [&](const FileIdentity& holder) { return isSameNode(holder, folder.identity); };
        if (isOwn(folder) || std::any_of(holders.begin(), holders.end(), isFolder)) {
            return denialInside(folder.protection == Protection::reached, folder.path);
        }
    }
    return std::nullopt;
}

std::optional<PolicyVerdict> SafetyPolicy::sandboxDenial(const std::string& path) const {
    for (const std::string& sandbox : sandboxes_) {
        if (isBelow(path, sandbox)) {
            const auto slash = path.find('/', sandbox.size() + 1);
            return PolicyVerdict::denied("policy.denied.protectedSubtree", {path.substr(0, slash)});
        }
    }
    return std::nullopt;
}

std::vector<SafetyPolicy::PlaceholderRoot> SafetyPolicy::expandPlaceholder(const std::string& root) const {
    std::vector<PlaceholderRoot> expansions;
    for (const auto& [placeholder, field] : kFolderPlaceholders) {
        if (root.starts_with(placeholder) &&
            (root.size() == placeholder.size() || root[placeholder.size()] == '/')) {
            for (const UserFolderPaths& form : forms_) {
                const std::string& folder = form.*field;
                expansions.push_back({folder, normalize(folder + root.substr(placeholder.size()))});
            }
            break;
        }
    }
    return expansions;
}

std::string SafetyPolicy::normalize(std::string_view root) {
    while (root.size() >= 2 && root.back() == '/') {
        root.remove_suffix(1);
    }
    return std::string(root);
}

bool SafetyPolicy::isCanonical(std::string_view path) {
    // The system reads a path only up to a NUL byte, so a text holding one names another path.
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) {
        return false;
    }
    if (path == "/") {
        return true;
    }
    if (path.ends_with('/')) {
        return false;
    }
    for (const auto component : componentsOf(path)) {
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
    }
    return true;
}

bool SafetyPolicy::leafAllowed(std::string_view leaf, const std::vector<std::string>& patterns) {
    for (const std::string_view pattern : patterns) {
        if (pattern == "*") {
            return true;
        }
        // The suffix is whole UTF-8 characters, so a longer leaf that ends with it has at least one
        // character more.
        if (pattern.starts_with('*') ? hasProperSuffix(leaf, pattern.substr(1)) : leaf == pattern) {
            return true;
        }
    }
    return false;
}

bool SafetyPolicy::isProjectRoot(const std::string& directory) {
    const auto names = FS::contentsOfDirectory(directory);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return isProjectEntry(name); });
}

std::optional<LocalizedText> SafetyPolicy::storeNotLookedThrough(const std::vector<Finding>& findings) {
    for (const Finding& finding : findings) {
        for (const LocalizedText& doubt : finding.uncertainty) {
            if (doubt.key.starts_with(kNotLookedThroughKeys)) {
                return doubt;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> SafetyPolicy::expandTrustedRoots(const std::vector<std::string>& ruleRoots,
                                                          const std::vector<std::string>& selectedRoots,
                                                          FileSystemAnswers& answers) const {
    return trustedRoots(ruleRoots, selectedRoots, nullptr, answers);
}

std::vector<std::string> SafetyPolicy::trustedRoots(const std::vector<std::string>& ruleRoots,
                                                    const std::vector<std::string>& selectedRoots,
                                                    const std::string* candidate,
                                                    FileSystemAnswers& answers) const {
    std::vector<std::string> roots;
    if (!hasUsableHome()) {
        return roots;
    }
    // A root the candidate does not lie below decides nothing: its identity is not asked for.
    const auto matters = [&](const std::string& root) {
        return candidate == nullptr || isBelow(*candidate, root);
    };
    const auto keep = [&](const std::string& root) {
        return isCanonical(root) && root != "/" &&
               std::find(protectedSubtrees_.begin(), protectedSubtrees_.end(), root) ==
                   protectedSubtrees_.end();
    };
    // A root in the user's folders may be a link or lie below one (a tool's folder kept on a data disk
    // by a link from the home): the scan names what it finds there by its real path, the only one the
    // run accepts, so the root is trusted where it leads as well, unless it leads where no rule may
    // clean in.
    const auto addPlaced = [&](std::string root) {
        if (!keep(root)) {
            return;
        }
        std::string resolved = resolvedFolderPath(root, answers);
        addOnce(roots, std::move(root));
        if (keep(resolved) && (!matters(resolved) || !isUntrustedLinkTarget(resolved, answers))) {
            addOnce(roots, std::move(resolved));
        }
    };
    for (const auto& entry : ruleRoots) {
        if (entry == "{selectedRoots}") {
            for (const auto& selected : selectedRoots) {
                // A scan folder such as /home or the home folder itself would open far more than
                // the rule's few candidates to it.
                std::string root = normalize(selected);
                if (keep(root) && (!matters(root) || !isTooBroadToTrust(root, answers))) {
                    roots.push_back(std::move(root));
                }
            }
            continue;
        }
        if (auto expansions = expandPlaceholder(entry); !expansions.empty()) {
            for (auto& expanded : expansions) {
                // The user's own setting may name a folder far too wide to clean in, such as the home.
                if (!isTooBroadToTrust(expanded.folder, answers)) {
                    addPlaced(std::move(expanded.root));
                }
            }
            continue;
        }
        if (entry.starts_with("~/")) {
            for (const UserFolderPaths& form : forms_) {
                addPlaced(form.home + "/" + entry.substr(2));
            }
            continue;
        }
        if (std::string root = normalize(entry); keep(root)) {
            roots.push_back(std::move(root));
        }
    }
    return roots;
}

PolicyVerdict SafetyPolicy::check(const std::string& path, const CleanupRule& rule,
                                  const std::vector<std::string>& selectedRoots,
                                  FileSystemAnswers& answers) const {
    if (!hasUsableHome()) {
        return PolicyVerdict::denied("policy.denied.invalidHome");
    }
    if (!path.starts_with('/')) {
        return PolicyVerdict::denied("policy.denied.notAbsolute");
    }
    if (!isCanonical(path)) {
        return PolicyVerdict::denied("policy.denied.notCanonical");
    }
    if (std::find(protectedRoots_.begin(), protectedRoots_.end(), path) != protectedRoots_.end()) {
        return PolicyVerdict::denied("policy.denied.protectedRoot");
    }
    if (std::find(rootsByPath_.begin(), rootsByPath_.end(), path) != rootsByPath_.end()) {
        return PolicyVerdict::denied("policy.denied.protectedRoot");
    }
    for (const auto& subtree : protectedSubtrees_) {
        if (isAtOrBelow(path, subtree)) {
            return PolicyVerdict::denied("policy.denied.protectedSubtree", {subtree});
        }
    }
    if (auto denial = sandboxDenial(path)) {
        return std::move(*denial);
    }
    // Where a protected folder or a store leads onto a file system that did not answer, by path: what
    // lies there is never asked.
    for (const FolderByPath& folder : known_.subtreesByPath) {
        if (isAtOrBelow(path, folder.path)) {
            return denialInside(folder.protection == Protection::reached, folder.namedBy);
        }
    }
    // The same folders reached by another path: a link to one of them, a bind mount of the home, a link
    // or mount in a store. The way is walked name by name: a folder on it that is now a link onto a
    // file system that did not answer, or a mount reached through one, is never looked at.
    std::optional<FileIdentity> own;
    std::vector<FileIdentity> holders;
    if (const auto way = followPath(path, answers, FinalLink::kept)) {
        if (way->reached.isUnread) {
            return notAnsweringDenial(way->reached.path, answers);
        }
        own = identityOfOpened(way->opened);
        holders = way->folders;
    } else if (const auto folder = followPath(FS::parentPath(path), answers)) {
        // The path itself is missing: what would hold it still tells where it lies.
        if (folder->reached.isUnread) {
            return notAnsweringDenial(folder->reached.path, answers);
        }
        holders = folder->folders;
        if (const auto identity = identityOfOpened(folder->opened)) {
            holders.insert(holders.begin(), *identity);
        }
    }
    if (auto denial = identityDenial(own, holders)) {
        return std::move(*denial);
    }
    const auto components = componentsOf(path);
    for (const auto component : components) {
        const bool protectedName =
            contains(protectedComponents, component) || isTrashFolderName(component) ||
            std::any_of(protectedComponentSuffixes.begin(), protectedComponentSuffixes.end(),
                        [&](std::string_view suffix) { return hasProperSuffix(component, suffix); });
        if (protectedName) {
            return PolicyVerdict::denied("policy.denied.protectedComponent", {std::string(component)});
        }
    }
    const std::string_view leaf = components.back();
    if (!leafAllowed(leaf, rule.allowedLeafNames)) {
        return PolicyVerdict::denied("policy.denied.leafNotAllowed", {std::string(leaf)});
    }
    const auto roots = trustedRoots(rule.trustedRoots, selectedRoots, &path, answers);
    const bool isWithinARoot = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        // The root itself never qualifies, only what lies below it.
        if (!isBelow(path, root)) {
            return false;
        }
        const auto depth = countPieces(std::string_view(path).substr(root.size() + 1));
        return !rule.maxDepthBelowRoot ||
               (*rule.maxDepthBelowRoot >= 0 && static_cast<std::size_t>(*rule.maxDepthBelowRoot) >= depth);
    });
    if (!isWithinARoot) {
        return PolicyVerdict::denied("policy.denied.outsideTrustedRoot");
    }
    // A store that was not looked through may keep anything anywhere through a link.
    if (!known_.storesNotLookedThrough.empty()) {
        const StoreNotLookedThrough& store = known_.storesNotLookedThrough.front();
        return PolicyVerdict::denied(notLookedThroughKey(store.cut), {store.store});
    }
    return PolicyVerdict::allowed();
}

PolicyVerdict SafetyPolicy::revalidate(const std::string& path,
                                       const std::optional<FileIdentity>& expectedIdentity,
                                       FileSystemAnswers& answers) const {
    if (!hasUsableHome()) {
        return PolicyVerdict::denied("policy.denied.invalidHome");
    }
    // The way walked name by name, as lstat would (a final link is itself): a link on it is followed by
    // its text only where the answers let the way be asked, and the item is then looked at through the
    // descriptor the walk opened, not by its path again.
    const auto way = followPath(path, answers, FinalLink::kept);
    if (!way) {
        return PolicyVerdict::denied("policy.denied.missing");
    }
    // A link on the way, or a path that is not in canonical form, resolves to another text.
    const bool isElsewhere = way->reached.path != path;
    if (way->reached.isUnread) {
        // A folder swapped for a link onto a share that does not answer is known as a link, unasked.
        return isElsewhere ? PolicyVerdict::denied("policy.denied.symlinkParent")
                           : notAnsweringDenial(way->reached.path, answers);
    }
    int error = 0;
    const auto status = statusAt(way->opened.get(), "", error);
    if (!status) {
        return PolicyVerdict::denied("policy.denied.missing");
    }
    if (S_ISLNK(status->mode)) {
        return PolicyVerdict::denied("policy.denied.symlink");
    }
    if (isElsewhere) {
        return PolicyVerdict::denied("policy.denied.symlinkParent");
    }
    if (expectedIdentity && !isSameObject(*expectedIdentity, status->identity)) {
        return PolicyVerdict::denied("policy.denied.identityChanged");
    }
    if (S_ISDIR(status->mode) && holdsProjectEntry(way->opened)) {
        return PolicyVerdict::denied("policy.denied.sourceRoot");
    }
    return PolicyVerdict::allowed();
}

}  // namespace tovra

#pragma once

// The last word on whether a path may ever be moved to the Trash. Every refusal is a denied verdict
// carrying a "policy.denied.*" text, never an error.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/engine/CleanupRule.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/model/Target.hpp"
#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/FolderIdentities.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/StoreLook.hpp"
#include "TovraCore/platform/UserFolders.hpp"

namespace tovra {

/// The answer of the safety policy: allowed, or denied with the reason to show.
struct PolicyVerdict {
    /// Absent exactly when the path is allowed.
    std::optional<LocalizedText> denial;

    [[nodiscard]] static PolicyVerdict allowed() { return {}; }
    [[nodiscard]] static PolicyVerdict denied(std::string key, std::vector<std::string> args = {}) {
        return {LocalizedText{std::move(key), std::move(args)}};
    }
    [[nodiscard]] bool isAllowed() const { return !denial.has_value(); }

    friend bool operator==(const PolicyVerdict&, const PolicyVerdict&) = default;
};

/// A value built for one user's folders. Paths are compared as byte text, in every form of the
/// folders: their resolved forms, read with them, make a path reached through a linked home, data home
/// or cache home meet the same protections and trusted roots as the given one. The protected folders
/// are also known by their identity, read when the policy is built, so that one reached by another
/// path (a link to it, a bind mount of it or of a folder above it) is protected all the same, and so
/// is a folder that a store of the user's leads to (a link in it leading out, a mount in it) and a
/// folder of a protected one shown elsewhere by a bind mount;
/// `check` looks up the identities of the path and of the folders that hold it, and `revalidate`
/// looks at the file system as it is at that moment.
///
/// The build, `check` and `revalidate` look at a file system that may not answer (a network share,
/// FUSE, an automount point, a virtual machine's share) by the one rule of the job's answers
/// (FileSystemAnswers, which the scan or the run that the policy serves holds and hands to each of
/// them; the policy keeps none): it is asked first,
/// within the deadline; one that answered is read like a local disk, links on it followed and
/// identities read; one that did not is sent nothing more, what is protected there is protected by its
/// path, and an item there is refused ("policy.denied.didNotAnswer", naming its mount point). Every
/// path is walked by the texts of the links on its way (LinkTexts.hpp), so that a folder on the way
/// that became a link onto such a file system is never followed into it unasked.
class SafetyPolicy {
public:
    /// The policy for the user whose folders are `folders`: `home` is stored without trailing slashes,
    /// and the other folders place protections (the data home holds the home Trash and Tovra's data
    /// folder; the user folders and every base folder are never a target themselves) and the rule
    /// roots "~/", "{cacheHome}", "{configHome}", "{dataHome}" and "{downloads}", each in every form
    /// of the folders (`UserFolders::forms`). A home that is not a canonical absolute path other than
    /// "/", in either form, makes every verdict a denial ("policy.denied.invalidHome"): without a home
    /// the home-relative protections would mean nothing. Otherwise the identity of every protected
    /// root and subtree that exists is read (what its path leads to, and a link's own), that of the
    /// system roots and of every folder that is or holds the home, through whichever mount of the
    /// home's file system shows it, and those of the other ways into the protected subtrees: the
    /// mounts into them, from the mount table, and what the links in each of the user's stores lead to
    /// (StoreLook.hpp). The file systems that may not answer are looked at by the job's `answers` and
    /// their mount table, which the policy does not keep.
    SafetyPolicy(UserFolders folders, FileSystemAnswers& answers);

    /// The policy for `folders`, built with answers of its own (`FileSystemAnswers::forThisProcess`).
    explicit SafetyPolicy(UserFolders folders);

    /// The policy for `home` with its default folders (no XDG variable, no user-dirs.dirs), built with
    /// answers of its own.
    explicit SafetyPolicy(std::string_view home);

    /// The policy for `home` with the user's folders as this process reads them now, by `answers`.
    [[nodiscard]] static SafetyPolicy forEnvironment(std::string_view home, FileSystemAnswers& answers);

    /// The same with answers of its own.
    [[nodiscard]] static SafetyPolicy forEnvironment(std::string_view home);

    [[nodiscard]] const std::string& home() const { return home_; }
    [[nodiscard]] const UserFolders& folders() const { return folders_; }

    /// Exact paths that are never a target (tested for equality only).
    [[nodiscard]] const std::vector<std::string>& protectedRoots() const { return protectedRoots_; }
    /// Folders that are never a target, nor is anything below them. The first match names the denial.
    [[nodiscard]] const std::vector<std::string>& protectedSubtrees() const { return protectedSubtrees_; }
    /// The identities of the protected subtrees as they were when the policy was built: a move checks
    /// the folders on its way against them.
    [[nodiscard]] const FolderIdentities& protectedFolders() const { return known_.identities; }

    /// Whether `rule` may act on `path`, looking by the job's `answers`. The tests run in a fixed order and the first failure gives
    /// the denial: not absolute, not canonical, a protected root, inside a protected subtree or a
    /// sandboxed application's folder (`~/snap/<app>`, `~/.var/app/<app>`; the folder as argument),
    /// the same by path where a store leads onto a file system that did not answer, a way that reaches
    /// a file system that did not answer ("policy.denied.didNotAnswer", its mount point as argument),
    /// then by identity (the path's own identity is a protected root's; it or a folder that really holds
    /// it is a protected subtree, the first in table order named, or a folder a link or mount in a store
    /// leads to, "policy.denied.reachedFromProtectedFolder" naming the store), a protected component or a
    /// device's Trash folder (".Trash", ".Trash-<uid>": what is already in a Trash is never trashed again)
    /// anywhere on the path (the component as argument), a leaf the rule does not allow (the leaf as
    /// argument), and outside every trusted root of the rule within its depth limit. Last, a path that
    /// would be allowed is refused while a store could not be looked through for links within the look's
    /// bounds ("policy.denied.storeNotLookedThrough." followed by the bound it reached, `LookCut`; the
    /// store as argument): what it keeps elsewhere is unknown.
    [[nodiscard]] PolicyVerdict check(const std::string& path, const CleanupRule& rule,
                                      const std::vector<std::string>& selectedRoots,
                                      FileSystemAnswers& answers) const;

    /// The file-system re-check made right before a move, looking by the job's `answers`: the path exists, is no symbolic link, has
    /// no symbolic link on its way (its real path is itself), still has `expectedIdentity` when one
    /// is given, and is no project's source folder. The way is walked one name at a time, so a link on
    /// it is seen as one and never followed onto a file system that has not answered; an item whose
    /// own way reaches one that did not answer is refused with "policy.denied.didNotAnswer".
    [[nodiscard]] PolicyVerdict revalidate(const std::string& path,
                                           const std::optional<FileIdentity>& expectedIdentity,
                                           FileSystemAnswers& answers) const;

    /// The rule's roots made absolute: "{selectedRoots}" becomes every selected root (normalised),
    /// "~/x" becomes home + "/x" and a root that begins with "{cacheHome}", "{configHome}",
    /// "{dataHome}" or "{downloads}" (alone or followed by "/") begins with that folder instead, each
    /// once for every form of the folders (the given form first; a root both forms give alike once),
    /// anything else is normalised. Then dropped: roots that are not canonical, "/", roots equal to a
    /// protected subtree, and selected roots and user folders that are too broad to trust (equal to a
    /// system protected root, or the home folder in either form or a folder holding it; by path, or
    /// by identity through whatever link or mount leads to them). A root made from "~/" or a folder
    /// placeholder is followed by its resolved form (`resolvedFolderPath`) when a link on its way
    /// leads elsewhere, unless that is too broad to trust, a protected root or in a protected subtree.
    /// What lies on a file system that may not answer is looked at by the job's `answers`.
    [[nodiscard]] std::vector<std::string> expandTrustedRoots(const std::vector<std::string>& ruleRoots,
                                                              const std::vector<std::string>& selectedRoots,
                                                              FileSystemAnswers& answers) const;

    /// Trailing slashes removed; a lone "/" and the empty text stay as they are.
    [[nodiscard]] static std::string normalize(std::string_view root);

    /// Absolute, no trailing slash (except "/" itself), no empty, "." or ".." component, no NUL byte.
    [[nodiscard]] static bool isCanonical(std::string_view path);

    /// The first matching pattern allows the leaf: "*" any leaf, "*" + S a leaf longer than S that
    /// ends with S, anything else an equal leaf. No pattern allows nothing.
    [[nodiscard]] static bool leafAllowed(std::string_view leaf, const std::vector<std::string>& patterns);

    /// Whether the folder holds a project marker or an entry with a project suffix. A folder that
    /// cannot be listed is no project root.
    [[nodiscard]] static bool isProjectRoot(const std::string& directory);

    /// The refusal that `findings` carry among their doubts while a store of the user's is not looked
    /// through ("policy.denied.storeNotLookedThrough.*", naming the store): `check` gives it to every
    /// path it would allow, so it is the reason nothing of theirs is offered. The first one met; absent
    /// when none carries it.
    [[nodiscard]] static std::optional<LocalizedText> storeNotLookedThrough(
        const std::vector<Finding>& findings);

    /// Names that may appear nowhere in a target path.
    static constexpr auto protectedComponents =
        std::to_array<std::string_view>({".git", ".svn", ".hg", "Assets", "ProjectSettings", ".ssh"});
    /// A component longer than one of these that ends with it (a bundle or package) is protected.
    static constexpr auto protectedComponentSuffixes =
        std::to_array<std::string_view>({".app", ".photoslibrary", ".xcodeproj", ".xcworkspace"});
    /// Entry names that make a folder a project's source root.
    static constexpr auto projectMarkers =
        std::to_array<std::string_view>({".git", "ProjectSettings", "package.json", "Package.swift",
                                         "Podfile", "Cargo.toml", "go.mod", "pyproject.toml"});
    /// Entry-name endings with the same effect (no length condition).
    static constexpr auto projectEntrySuffixes =
        std::to_array<std::string_view>({".xcodeproj", ".xcworkspace", ".csproj", ".fsproj", ".sln"});

    friend bool operator==(const SafetyPolicy&, const SafetyPolicy&) = default;

private:
    /// The policy for `folders`, built by `answers`; null: answers of its own.
    SafetyPolicy(UserFolders folders, FileSystemAnswers* answers);

    [[nodiscard]] bool hasUsableHome() const;
    [[nodiscard]] bool isTooBroadToTrust(const std::string& folder, FileSystemAnswers& answers) const;
    /// Whether a rule root that a link leads to is no place to clean in: too broad to trust, a folder
    /// that is never a target itself (a user folder, a base folder), or in a protected subtree.
    [[nodiscard]] bool isUntrustedLinkTarget(const std::string& folder, FileSystemAnswers& answers) const;
    /// The trusted roots (see `expandTrustedRoots`); with a `candidate`, the identity of a root is
    /// looked at only when the candidate lies below it.
    [[nodiscard]] std::vector<std::string> trustedRoots(const std::vector<std::string>& ruleRoots,
                                                        const std::vector<std::string>& selectedRoots,
                                                        const std::string* candidate,
                                                        FileSystemAnswers& answers) const;
    /// Reads the identities of the protected folders, of those too broad to trust, and of the other
    /// ways into the protected folders.
    void readIdentities(FileSystemAnswers& answers);
    /// The sandboxed applications' folders that exist.
    void knowSandboxedStores(FileSystemAnswers& answers);
    /// The protected roots and subtrees that exist.
    void knowProtectedFolders(FileSystemAnswers& answers);
    /// The system roots, and the home and every folder that holds it, by every path of `mounts` that
    /// shows them.
    void knowFoldersTooBroadToTrust(const std::vector<MountTable::MountEntry>& mounts,
                                    FileSystemAnswers& answers);
    /// The denial of a path whose way reached `unread`, on a file system that did not answer, naming the
    /// mount point of the first one on that way that has not answered.
    [[nodiscard]] PolicyVerdict notAnsweringDenial(const std::string& unread,
                                                   const FileSystemAnswers& answers) const;
    /// The denial of a path that is a protected root, or in a protected subtree, by identity: its own
    /// (absent when it does not exist) and those of the folders that really hold it.
    [[nodiscard]] std::optional<PolicyVerdict> identityDenial(const std::optional<FileIdentity>& own,
                                                              const std::vector<FileIdentity>& holders) const;
    /// The denial of a path inside a sandboxed application's folder, naming that folder.
    [[nodiscard]] std::optional<PolicyVerdict> sandboxDenial(const std::string& path) const;
    /// A rule root that begins with a placeholder: the user's folder it stands for, and the root with
    /// the placeholder replaced by that folder.
    struct PlaceholderRoot {
        std::string folder;
        std::string root;
    };
    /// One for each form of the folders; none when `root` begins with no placeholder.
    [[nodiscard]] std::vector<PlaceholderRoot> expandPlaceholder(const std::string& root) const;

    std::string home_;
    UserFolders folders_;
    /// `folders_.forms()`, normalised.
    std::vector<UserFolderPaths> forms_;
    std::vector<std::string> protectedRoots_;
    std::vector<std::string> protectedSubtrees_;
    /// "~/snap" and "~/.var/app" in every form: each folder in them is a protected subtree.
    std::vector<std::string> sandboxes_;
    /// The folders in them that existed when the policy was built.
    std::vector<std::string> sandboxedStores_;
    /// The protected roots that exist, in table order; a link is there twice, as what it leads to and
    /// as itself.
    std::vector<KnownFolder> knownRoots_;
    /// The same, where they lie on a file system that did not answer.
    std::vector<std::string> rootsByPath_;
    /// The protected subtrees and sandboxed applications' folders that exist, and the folders that the
    /// other ways into them lead to.
    KnownFolders known_;
    /// The system roots, the home and every folder that holds it; by path where they are shown on a
    /// file system that did not answer.
    FolderIdentities tooBroad_;
    std::vector<std::string> tooBroadByPath_;
};

}  // namespace tovra

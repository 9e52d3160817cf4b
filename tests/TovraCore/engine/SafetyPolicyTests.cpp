#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/ScanFixture.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

const std::string kHome = "/home/al";

CleanupRule trashRule(std::vector<std::string> roots, std::vector<std::string> leaves,
                      std::optional<std::int64_t> depth = std::nullopt) {
    CleanupRule rule;
    rule.id = "test.rule";
    rule.operation = OperationKind::moveToTrash;
    rule.trustedRoots = std::move(roots);
    rule.allowedLeafNames = std::move(leaves);
    rule.maxDepthBelowRoot = depth;
    return rule;
}

PolicyVerdict denied(std::string key, std::vector<std::string> args = {}) {
    return PolicyVerdict::denied(std::move(key), std::move(args));
}

std::string describe(const PolicyVerdict& verdict) {
    if (verdict.isAllowed()) {
        return "allowed";
    }
    std::string text = verdict.denial->key;
    for (const auto& arg : verdict.denial->args) {
        text += " [" + arg + "]";
    }
    return text;
}

/// The verdicts of `rule` for `paths`, looking by a job's `answers`, one line each, with the home written
/// as "~".
std::string verdictLines(const SafetyPolicy& policy, FileSystemAnswers& answers, const CleanupRule& rule,
                         const std::vector<std::string>& paths, const std::vector<std::string>& selected) {
    std::string lines;
    for (const std::string& path : paths) {
        std::string verdict = describe(policy.check(path, rule, selected, answers));
        const std::string home = policy.home() + "/";
        for (auto at = verdict.find(home); at != std::string::npos; at = verdict.find(home)) {
            verdict.replace(at, home.size() - 1, "~");
        }
        lines += verdict + "\n";
    }
    return lines;
}

/// The same with answers of their own, for a policy whose file systems all answer.
std::string verdictLines(const SafetyPolicy& policy, const CleanupRule& rule,
                         const std::vector<std::string>& paths, const std::vector<std::string>& selected) {
    return verdictLines(policy, *FileSystemAnswers::forThisProcess(), rule, paths, selected);
}

TEST(SafetyPolicy, Normalize) {
    const auto answers = FileSystemAnswers::forThisProcess();
    const std::pair<const char*, const char*> rows[] = {
        {"/", "/"}, {"//", "/"}, {"/a/", "/a"}, {"/a///", "/a"}, {"", ""}, {"a/", "a"}, {"/a/b", "/a/b"},
    };
    for (const auto& [input, expected] : rows) {
        EXPECT_EQ(SafetyPolicy::normalize(input), expected) << input;
    }
    EXPECT_EQ(SafetyPolicy(kHome + "//").home(), kHome);
    // A home written with doubled slashes is the same home.
    EXPECT_EQ(SafetyPolicy("/home//al/"), SafetyPolicy(kHome));
    EXPECT_TRUE(SafetyPolicy("//home/al")
                    .check(kHome + "/.npm/_cacache", trashRule({"~/.npm"}, {"_cacache"}, 1), {}, *answers)
                    .isAllowed());
}

TEST(SafetyPolicy, IsCanonical) {
    const std::pair<const char*, bool> rows[] = {
        {"/", true},        {"/a", true},     {"/a/b c/.d", true}, {"", false},      {"a/b", false},
        {"~/a", false},     {"/a/", false},   {"//a", false},      {"/a//b", false}, {"/a/./b", false},
        {"/a/../b", false}, {"/a/..", false}, {"/.", false},       {"/a/...", true},
    };
    for (const auto& [path, expected] : rows) {
        EXPECT_EQ(SafetyPolicy::isCanonical(path), expected) << path;
    }
    // The system reads a path only up to a NUL byte: "/a\0/b.avd" would name "/a".
    EXPECT_FALSE(SafetyPolicy::isCanonical(std::string("/a\0/b.avd", 9)));
}

TEST(SafetyPolicy, LeafAllowed) {
    struct Row {
        const char* leaf;
        std::vector<std::string> patterns;
        bool expected;
    };
    const Row rows[] = {
        {"anything", {}, false},
        {"anything", {"*"}, true},
        {"build.log", {"*.log"}, true},
        {".log", {"*.log"}, false},  // the suffix alone is not enough
        {"ü.log", {"*.log"}, true},
        {"build.log.gz", {"*.log"}, false},
        {"Library", {"Temp", "Library"}, true},
        {"library", {"Library"}, false},  // case-sensitive
        {"*", {"x"}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SafetyPolicy::leafAllowed(row.leaf, row.patterns), row.expected) << row.leaf;
    }
}

TEST(SafetyPolicy, ExpandTrustedRoots) {
    const auto answers = FileSystemAnswers::forThisProcess();
    const SafetyPolicy policy(kHome);
    struct Row {
        const char* name;
        std::vector<std::string> ruleRoots;
        std::vector<std::string> selected;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"homeRelative", {"~/Library/Caches", "~/a b/"}, {}, {kHome + "/Library/Caches"}},
        {"absoluteNormalised", {"/data/cache//", "/data/x"}, {}, {"/data/cache", "/data/x"}},
        {"selectedInOrder",
         {"{selectedRoots}", "/fixed"},
         {"/home/al/Projects/", "/srv/work"},
         {"/home/al/Projects", "/srv/work", "/fixed"}},
        {"duplicatesKept", {"{selectedRoots}", "{selectedRoots}"}, {"/w"}, {"/w", "/w"}},
        {"dropped",
         {"/", "//", "relative", "~", "/a/../b", "/Library", "~/.ssh", "~/.local/share/Trash"},
         {},
         {}},
        {"belowSubtreeKept", {"/Library/Caches"}, {}, {"/Library/Caches"}},
        // Scan folders that would open far more than the rule's own candidates.
        {"broadScanFoldersDropped",
         {"{selectedRoots}"},
         {"/", "/home", "/home/", "/home/al", "/mnt", "/media", "/tmp", "/usr", "/home/al/.ssh", "/x/../y"},
         {}},
        // Folders below home are ordinary scan folders, even those that are themselves never a target.
        {"homeFoldersKept",
         {"{selectedRoots}"},
         {"/home/al/Documents", "/home/al/Downloads/", "/home/alice", "/mnt/disk"},
         {"/home/al/Documents", "/home/al/Downloads", "/home/alice", "/mnt/disk"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(policy.expandTrustedRoots(row.ruleRoots, row.selected, *answers), row.expected) << row.name;
    }
    EXPECT_TRUE(SafetyPolicy("").expandTrustedRoots({"/fixed"}, {}, *answers).empty());
}

// Every path the policy is asked about, with the verdict it must give.
TEST(SafetyPolicy, CheckVerdicts) {
    const auto answers = FileSystemAnswers::forThisProcess();
    const SafetyPolicy policy(kHome);
    const CleanupRule anything = trashRule({"/"}, {"*"});  // "/" is never a trusted root
    const CleanupRule underData = trashRule({"/data"}, {"*"});
    const CleanupRule caches = trashRule({"~/Library/Caches"}, {"*"}, 1);
    const CleanupRule twoDeep = trashRule({"/data/archives"}, {"*.xcarchive"}, 2);
    const CleanupRule projects = trashRule({"{selectedRoots}"}, {"node_modules"});
    const std::vector<std::string> noRoots;
    const std::vector<std::string> scanFolders{"/home/al/Projects/", "/"};

    struct Row {
        std::string path;
        CleanupRule rule;
        std::vector<std::string> selected;
        PolicyVerdict expected;
    };
    std::vector<Row> rows = {
        // Form of the path.
        {"relative/path", anything, noRoots, denied("policy.denied.notAbsolute")},
        {"", anything, noRoots, denied("policy.denied.notAbsolute")},
        {"~/Library/Caches/x", caches, noRoots, denied("policy.denied.notAbsolute")},
        {"/home/al/Library/Caches/", caches, noRoots, denied("policy.denied.notCanonical")},
        {"/home/al/Library/Caches/x/", caches, noRoots, denied("policy.denied.notCanonical")},
        {"/data//x", underData, noRoots, denied("policy.denied.notCanonical")},
        {"/data/./x", underData, noRoots, denied("policy.denied.notCanonical")},
        {"/data/x/../../etc", underData, noRoots, denied("policy.denied.notCanonical")},
        // Protected components anywhere in the path, the first one named.
        {"/data/.git", underData, noRoots, denied("policy.denied.protectedComponent", {".git"})},
        {"/data/repo/.svn/x", underData, noRoots, denied("policy.denied.protectedComponent", {".svn"})},
        {"/data/.hg/.git", underData, noRoots, denied("policy.denied.protectedComponent", {".hg"})},
        {"/data/Game/Assets/big", underData, noRoots, denied("policy.denied.protectedComponent", {"Assets"})},
        {"/data/Game/ProjectSettings", underData, noRoots,
         denied("policy.denied.protectedComponent", {"ProjectSettings"})},
        {"/data/u/.ssh/id", underData, noRoots, denied("policy.denied.protectedComponent", {".ssh"})},
        {"/data/Tool.app/Contents", underData, noRoots,
         denied("policy.denied.protectedComponent", {"Tool.app"})},
        {"/data/Me.photoslibrary", underData, noRoots,
         denied("policy.denied.protectedComponent", {"Me.photoslibrary"})},
        {"/data/App.xcodeproj/x", underData, noRoots,
         denied("policy.denied.protectedComponent", {"App.xcodeproj"})},
        {"/data/App.xcworkspace", underData, noRoots,
         denied("policy.denied.protectedComponent", {"App.xcworkspace"})},
        {"/data/.app", underData, noRoots, PolicyVerdict::allowed()},  // the bare suffix is a plain name
        {"/data/assets/x.git", underData, noRoots, PolicyVerdict::allowed()},
        // What already lies in a device's Trash, and such a Trash itself.
        {"/data/.Trash-1000/files/x", underData, noRoots,
         denied("policy.denied.protectedComponent", {".Trash-1000"})},
        {"/data/.Trash-0", underData, noRoots, denied("policy.denied.protectedComponent", {".Trash-0"})},
        {"/data/.Trash/1000/files/x", underData, noRoots,
         denied("policy.denied.protectedComponent", {".Trash"})},
        {"/data/.Trash-", underData, noRoots, PolicyVerdict::allowed()},
        {"/data/.Trash-1000x/x", underData, noRoots, PolicyVerdict::allowed()},
        {"/data/.Trashcan/x", underData, noRoots, PolicyVerdict::allowed()},
        // Leaves.
        {"/home/al/Library/Caches/x", trashRule({"~/Library/Caches"}, {}), noRoots,
         denied("policy.denied.leafNotAllowed", {"x"})},
        {"/data/archives/2024/.xcarchive", twoDeep, noRoots,
         denied("policy.denied.leafNotAllowed", {".xcarchive"})},
        {"/data/archives/2024/App.xcarchive", twoDeep, noRoots, PolicyVerdict::allowed()},
        // Trusted roots and depth limits: the root itself never qualifies.
        {"/data", underData, noRoots, denied("policy.denied.outsideTrustedRoot")},
        {"/data/a/b/c/d/e", underData, noRoots, PolicyVerdict::allowed()},
        {"/database/x", underData, noRoots, denied("policy.denied.outsideTrustedRoot")},
        {"/etcetera/x", anything, noRoots, denied("policy.denied.outsideTrustedRoot")},
        {"/home/al/Library/Caches/com.example.App", caches, noRoots, PolicyVerdict::allowed()},
        {"/home/al/Library/Caches/com.example.App/deeper", caches, noRoots,
         denied("policy.denied.outsideTrustedRoot")},
        {"/data/archives/2024/App.xcarchive/x.xcarchive", twoDeep, noRoots,
         denied("policy.denied.outsideTrustedRoot")},
        {"/data/x", trashRule({"/data"}, {"*"}, 0), noRoots, denied("policy.denied.outsideTrustedRoot")},
        {"/data/x", trashRule({"/data"}, {"*"}, -1), noRoots, denied("policy.denied.outsideTrustedRoot")},
        {"/data/x/y", trashRule({"/elsewhere", "/data"}, {"*"}, 2), noRoots, PolicyVerdict::allowed()},
        {"/home/al/tools/cache/x", trashRule({"~/tools/cache"}, {"*"}, 1), noRoots, PolicyVerdict::allowed()},
        // Selected roots: a trailing slash is dropped, "/" is never a root.
        {"/home/al/Projects/web/node_modules", projects, scanFolders, PolicyVerdict::allowed()},
        {"/home/al/Projects/node_modules", projects, scanFolders, PolicyVerdict::allowed()},
        {"/srv/web/node_modules", projects, scanFolders, denied("policy.denied.outsideTrustedRoot")},
        {"/home/al/Projects/web/node_modules", projects, noRoots, denied("policy.denied.outsideTrustedRoot")},
        {"/home/al/web/node_modules", projects, {kHome}, denied("policy.denied.outsideTrustedRoot")},
        {"/home/al/Documents/web/node_modules", projects, {"/home/al/Documents"}, PolicyVerdict::allowed()},
    };

    // Every protected root, with what lies directly below it decided by the rule alone.
    const std::vector<std::string> systemRoots{
        "/",      "/System", "/Library", "/Applications", "/Users", "/private", "/usr",
        "/bin",   "/sbin",   "/opt",     "/etc",          "/var",   "/tmp",     "/Volumes",
        "/cores", "/boot",   "/dev",     "/proc",         "/sys",   "/run",     "/lib",
        "/lib64", "/snap",   "/srv",     "/home",         "/root",  "/media",   "/mnt"};
    const std::vector<std::string> homeRoots{"",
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
                                             "/.ollama",
                                             "/.config",
                                             "/.local",
                                             "/.local/share",
                                             "/.local/state",
                                             "/.local/bin",
                                             "/.var",
                                             "/.var/app",
                                             "/snap",
                                             "/.cache/huggingface",
                                             "/.local/share/pnpm"};
    std::vector<std::string> protectedRoots = systemRoots;
    for (const auto& relative : homeRoots) {
        protectedRoots.push_back(kHome + relative);
    }
    ASSERT_EQ(protectedRoots.size(), 60u);
    EXPECT_EQ(policy.protectedRoots().size(), protectedRoots.size());
    const std::set<std::string> rootsThatAreSubtrees{
        "/System", "/Library", "/Applications", "/usr", "/bin", "/sbin",  "/etc", "/boot",
        "/dev",    "/proc",    "/sys",          "/run", "/lib", "/lib64", "/snap"};
    for (const auto& root : protectedRoots) {
        rows.push_back({root, anything, noRoots, denied("policy.denied.protectedRoot")});
        // Each sandboxed application's folder is a protected subtree of its own.
        const bool isSandbox = root == kHome + "/snap" || root == kHome + "/.var/app";
        if (root != "/" && !rootsThatAreSubtrees.contains(root)) {
            rows.push_back({root + "/entry", trashRule({root}, {"*"}, 1), noRoots,
                            isSandbox ? denied("policy.denied.protectedSubtree", {root + "/entry"})
                                      : PolicyVerdict::allowed()});
        }
        if (isSandbox) {
            rows.push_back({root + "/org.app/x/y", anything, noRoots,
                            denied("policy.denied.protectedSubtree", {root + "/org.app"})});
        }
    }

    // Every protected subtree, in table order: the folder itself and anything below it.
    const std::vector<std::string> subtrees{"/System",
                                            "/Library",
                                            "/Applications",
                                            "/usr",
                                            "/bin",
                                            "/sbin",
                                            "/private/etc",
                                            "/private/var/db",
                                            kHome + "/Library/Keychains",
                                            kHome + "/.ssh",
                                            kHome + "/.gnupg",
                                            kHome + "/.aws",
                                            kHome + "/.kube",
                                            kHome + "/.docker",
                                            kHome + "/Library/Containers",
                                            kHome + "/Library/Group Containers",
                                            kHome + "/Library/Mobile Documents",
                                            kHome + "/Library/Mail",
                                            kHome + "/Library/Messages",
                                            kHome + "/Library/Photos",
                                            kHome + "/Library/Accounts",
                                            kHome + "/Library/Cookies",
                                            kHome + "/Library/Preferences",
                                            kHome + "/.Trash",
                                            kHome + "/Library/Application Support/MobileSync",
                                            "/boot",
                                            "/dev",
                                            "/proc",
                                            "/sys",
                                            "/run",
                                            "/lib",
                                            "/lib64",
                                            "/etc",
                                            "/snap",
                                            kHome + "/.pki",
                                            kHome + "/.local/share/keyrings",
                                            kHome + "/.password-store",
                                            kHome + "/.mozilla",
                                            kHome + "/.thunderbird",
                                            kHome + "/.local/share/flatpak",
                                            kHome + "/.local/share/containers",
                                            kHome + "/.local/share/Trash",
                                            kHome + "/.local/share/tovra"};
    EXPECT_EQ(policy.protectedSubtrees(), subtrees);
    for (const auto& subtree : subtrees) {
        const auto inside = denied("policy.denied.protectedSubtree", {subtree});
        if (!std::count(protectedRoots.begin(), protectedRoots.end(), subtree)) {
            rows.push_back({subtree, anything, noRoots, inside});
        }
        rows.push_back({subtree + "/x/y", anything, noRoots, inside});
        rows.push_back({subtree + "-sibling/x", trashRule({subtree + "-sibling"}, {"*"}), noRoots,
                        PolicyVerdict::allowed()});
    }
    // A trusted root inside a subtree is kept, and the subtree still refuses everything below it.
    rows.push_back({"/Library/Caches/x", trashRule({"/Library/Caches"}, {"*"}), noRoots,
                    denied("policy.denied.protectedSubtree", {"/Library"})});

    for (const auto& row : rows) {
        EXPECT_EQ(policy.check(row.path, row.rule, row.selected, *answers), row.expected)
            << row.path << " gave " << describe(policy.check(row.path, row.rule, row.selected, *answers));
    }
}

TEST(SafetyPolicy, TheUserFoldersPlaceProtections) {
    const auto answers = FileSystemAnswers::forThisProcess();
    const SafetyPolicy policy(test::foldersElsewhere(kHome));
    const CleanupRule anywhere = trashRule({"/data", "/home"}, {"*"});
    const CleanupRule storeRule = trashRule({"{dataHome}/pnpm"}, {"store"}, 1);
    const CleanupRule modelRule = trashRule({"{cacheHome}/huggingface"}, {"hub"}, 1);
    struct Row {
        std::string path;
        CleanupRule rule;
        PolicyVerdict expected;
    };
    const auto root = denied("policy.denied.protectedRoot");
    const auto subtree = [](std::string folder) {
        return denied("policy.denied.protectedSubtree", {std::move(folder)});
    };
    const Row rows[] = {
        // Every base folder and user folder where the user keeps it, and the folders that hold a
        // store or an access token.
        {"/data/cache", anywhere, root},
        {"/data/config", anywhere, root},
        {"/data/share", anywhere, root},
        {"/data/state", anywhere, root},
        {kHome + "/Masaüstü", anywhere, root},
        {kHome + "/Belgeler", anywhere, root},
        {kHome + "/İndirilenler", anywhere, root},
        {"/data/share/pnpm", anywhere, root},
        {"/data/cache/huggingface", anywhere, root},
        {kHome + "/.cache/huggingface", anywhere, root},
        // What lies in them is up to the rule.
        {"/data/share/pnpm/store", storeRule, PolicyVerdict::allowed()},
        {"/data/cache/huggingface/hub", modelRule, PolicyVerdict::allowed()},
        {"/data/cache/huggingface/token", modelRule, denied("policy.denied.leafNotAllowed", {"token"})},
        {kHome + "/.local/share/pnpm/store", storeRule, denied("policy.denied.outsideTrustedRoot")},
        // The data home's Trash, our own folder and the data of the tools that follow it.
        {"/data/share/Trash/files/x", anywhere, subtree("/data/share/Trash")},
        {"/data/share/tovra/history.json", anywhere, subtree("/data/share/tovra")},
        {"/data/share/flatpak/app/x", anywhere, subtree("/data/share/flatpak")},
        {"/data/share/containers/storage", anywhere, subtree("/data/share/containers")},
        {"/data/share/keyrings/login.keyring", anywhere, subtree("/data/share/keyrings")},
        // The default places stay protected too.
        {kHome + "/.local/share/flatpak/x", anywhere, subtree(kHome + "/.local/share/flatpak")},
        {kHome + "/.local/share/Trash/x", anywhere, PolicyVerdict::allowed()},
        {kHome + "/.mozilla/firefox/x", anywhere, subtree(kHome + "/.mozilla")},
        {kHome + "/.password-store/mail.gpg", anywhere, subtree(kHome + "/.password-store")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(policy.check(row.path, row.rule, {}, *answers), row.expected)
            << row.path << " gave " << describe(policy.check(row.path, row.rule, {}, *answers));
    }
}

TEST(SafetyPolicy, FolderPlaceholdersOfTrustedRoots) {
    const auto answers = FileSystemAnswers::forThisProcess();
    struct Row {
        const char* name;
        UserFolders folders;
        std::vector<std::string> ruleRoots;
        std::vector<std::string> expected;
    };
    UserFolders cacheIsHome = UserFolders::defaultsFor(kHome);
    cacheIsHome.cacheHome = kHome;
    UserFolders cacheAboveHome = UserFolders::defaultsFor(kHome);
    cacheAboveHome.cacheHome = "/home";
    UserFolders cacheIsRoot = UserFolders::defaultsFor(kHome);
    cacheIsRoot.cacheHome = "/";
    const std::vector<std::string> all{"{cacheHome}", "{configHome}/", "{dataHome}/pnpm", "{downloads}"};
    const Row rows[] = {
        {"defaults",
         UserFolders::defaultsFor(kHome),
         all,
         {kHome + "/.cache", kHome + "/.config", kHome + "/.local/share/pnpm", kHome + "/Downloads"}},
        {"elsewhere",
         test::foldersElsewhere(kHome),
         all,
         {"/data/cache", "/data/config", "/data/share/pnpm", kHome + "/İndirilenler"}},
        // A setting that would open the home folder, or more, to a rule is not followed.
        {"cacheIsHome", cacheIsHome, {"{cacheHome}", "{cacheHome}/yarn"}, {}},
        {"cacheAboveHome", cacheAboveHome, {"{cacheHome}/yarn"}, {}},
        {"cacheIsRoot", cacheIsRoot, {"{cacheHome}/yarn"}, {}},
        // Only whole placeholders count.
        {"unknown", UserFolders::defaultsFor(kHome), {"{cacheHomes}", "{cacheHome}x", "{home}/x"}, {}},
        {"protectedSubtree", UserFolders::defaultsFor(kHome), {"{dataHome}/Trash"}, {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SafetyPolicy(row.folders).expandTrustedRoots(row.ruleRoots, {}, *answers), row.expected) << row.name;
    }
}

TEST(SafetyPolicy, ForEnvironmentReadsTheUsersFolders) {
    test::TempDir home;
    test::writeFile(home / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n");
    const test::ScopedEnv config("XDG_CONFIG_HOME", home / "config");
    const test::ScopedEnv data("XDG_DATA_HOME", "/elsewhere/");
    const test::ScopedEnv cache("XDG_CACHE_HOME", "relative");
    const SafetyPolicy policy = SafetyPolicy::forEnvironment(home.path());
    EXPECT_EQ(policy.folders().dataHome, "/elsewhere");
    EXPECT_EQ(policy.folders().cacheHome, home / ".cache");
    EXPECT_EQ(policy.folders().downloads, home / "İndirilenler");
    EXPECT_EQ(policy, SafetyPolicy(policy.folders()));
}

TEST(SafetyPolicy, TheResolvedFoldersMeetTheSameProtectionsAndRoots) {
    const auto answers = FileSystemAnswers::forThisProcess();
    // The home is a link to "/disk/al", the cache and data homes links to other disks.
    UserFolders folders = UserFolders::defaultsFor(kHome);
    UserFolderPaths real = UserFolders::defaultsFor("/disk/al");
    real.cacheHome = "/fast/cache";
    real.dataHome = "/big/share";
    folders.resolved = real;
    const SafetyPolicy policy(folders);

    const CleanupRule anywhere = trashRule({"/disk", "/big", "/fast", "/home"}, {"*"});
    const CleanupRule caches = trashRule({"{cacheHome}", "~/.npm"}, {"pip", "_cacache"}, 1);
    const CleanupRule selectedOnly = trashRule({"{selectedRoots}"}, {"*"});
    const auto root = denied("policy.denied.protectedRoot");
    const auto subtree = [](std::string folder) {
        return denied("policy.denied.protectedSubtree", {std::move(folder)});
    };
    struct Row {
        std::string path;
        CleanupRule rule;
        std::vector<std::string> selected;
        PolicyVerdict expected;
    };
    const Row rows[] = {
        {"/disk/al", anywhere, {}, root},
        {"/disk/al/.cache", anywhere, {}, root},
        {"/disk/al/Downloads", anywhere, {}, root},
        {"/fast/cache", anywhere, {}, root},
        {"/fast/cache/huggingface", anywhere, {}, root},
        {"/big/share", anywhere, {}, root},
        {"/big/share/pnpm", anywhere, {}, root},
        {"/disk/al/.gnupg/key", anywhere, {}, subtree("/disk/al/.gnupg")},
        {"/disk/al/.thunderbird/p/Mail/INBOX", anywhere, {}, subtree("/disk/al/.thunderbird")},
        {"/big/share/Trash/files/old.iso", anywhere, {}, subtree("/big/share/Trash")},
        {"/big/share/tovra/last-scan.json", anywhere, {}, subtree("/big/share/tovra")},
        {"/big/share/containers/storage/layer", anywhere, {}, subtree("/big/share/containers")},
        {"/big/share/keyrings/login.keyring", anywhere, {}, subtree("/big/share/keyrings")},
        // The given forms keep their protections.
        {kHome + "/.gnupg/key", anywhere, {}, subtree(kHome + "/.gnupg")},
        {kHome + "/.local/share/Trash/x", anywhere, {}, subtree(kHome + "/.local/share/Trash")},
        // The rule's roots in both forms.
        {"/fast/cache/pip", caches, {}, PolicyVerdict::allowed()},
        {kHome + "/.cache/pip", caches, {}, PolicyVerdict::allowed()},
        {"/disk/al/.npm/_cacache", caches, {}, PolicyVerdict::allowed()},
        {kHome + "/.npm/_cacache", caches, {}, PolicyVerdict::allowed()},
        // A scan folder that holds the home in either form is too broad to trust.
        {"/disk/al/work/x.iso", selectedOnly, {"/disk"}, denied("policy.denied.outsideTrustedRoot")},
        {"/disk/al/work/x.iso", selectedOnly, {"/disk/al"}, denied("policy.denied.outsideTrustedRoot")},
        {kHome + "/work/x.iso", selectedOnly, {kHome}, denied("policy.denied.outsideTrustedRoot")},
        {"/disk/al/work/x.iso", selectedOnly, {"/disk/al/work"}, PolicyVerdict::allowed()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(policy.check(row.path, row.rule, row.selected, *answers), row.expected)
            << row.path << " gave " << describe(policy.check(row.path, row.rule, row.selected, *answers));
    }
    EXPECT_EQ(policy.expandTrustedRoots({"{cacheHome}/yarn", "~/.npm", "{configHome}"}, {}, *answers),
              (std::vector<std::string>{kHome + "/.cache/yarn", "/fast/cache/yarn", kHome + "/.npm",
                                        "/disk/al/.npm", kHome + "/.config", "/disk/al/.config"}));

    // A cache home that resolves to the home itself opens nothing; a home that resolves to "/" is no
    // home at all.
    UserFolders cacheIsHome = folders;
    cacheIsHome.resolved->cacheHome = "/disk/al";
    EXPECT_EQ(SafetyPolicy(cacheIsHome).expandTrustedRoots({"{cacheHome}/yarn"}, {}, *answers),
              std::vector<std::string>{kHome + "/.cache/yarn"});
    UserFolders homeIsRoot = folders;
    homeIsRoot.resolved->home = "/";
    EXPECT_EQ(SafetyPolicy(homeIsRoot).check("/fast/cache/pip", caches, {}, *answers),
              denied("policy.denied.invalidHome"));
}

TEST(SafetyPolicy, ProtectedFoldersLinkedOntoAnotherDiskAreProtectedWhereTheyLead) {
    const auto answers = FileSystemAnswers::forThisProcess();
    // Mail, keys, container storage and a package cache kept on a bigger disk, each by a link from the
    // home; that disk is the scan folder.
    const test::DefaultXdgFolders defaults;
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string data = dir / "data";
    test::makeMailAndKeyStores(home, data);
    test::writeFile(data + "/npm/_cacache/index", "x");
    test::makeLink(data + "/npm", home + "/.npm");
    test::writeFile(data + "/movie.mkv", "x");
    const SafetyPolicy policy = SafetyPolicy::forEnvironment(home);

    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    const auto subtree = [&](const std::string& inHome) {
        return denied("policy.denied.protectedSubtree", {home + "/" + inHome});
    };
    const std::pair<std::string, PolicyVerdict> rows[] = {
        {data + "/thunderbird/p/Mail/INBOX", subtree(".thunderbird")},
        {data + "/gnupg", subtree(".gnupg")},
        {data + "/gnupg/private-keys-v1.d/key", subtree(".gnupg")},
        {data + "/ssh/id_ed25519", subtree(".ssh")},
        {data + "/containers/storage/layer.tar", subtree(".local/share/containers")},
        {data + "/keyrings/login.keyring", subtree(".local/share/keyrings")},
        // A folder that is never a target itself still lets the rule decide what lies in it.
        {data + "/npm", denied("policy.denied.protectedRoot")},
        {data + "/npm/_cacache", PolicyVerdict::allowed()},
        {data + "/movie.mkv", PolicyVerdict::allowed()},
        // The links themselves keep the protection of their paths.
        {home + "/.gnupg", subtree(".gnupg")},
    };
    for (const auto& [path, expected] : rows) {
        const PolicyVerdict verdict = policy.check(path, anywhere, {data}, *answers);
        EXPECT_EQ(verdict, expected) << path << " gave " << describe(verdict);
    }
}

TEST(SafetyPolicy, RuleRootsInTheHomeAreAlsoPlacedWhereTheirLinksLead) {
    const auto answers = FileSystemAnswers::forThisProcess();
    // Tool folders kept on a data disk by links from the home, and links that lead nowhere a rule
    // may clean: the home itself, "/", a key store or a user folder, nothing, or round in a loop.
    const test::DefaultXdgFolders defaults;
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string disk = dir / "disk";
    test::makeDirs(home + "/.ssh/m2");
    test::makeDirs(home + "/Documents");
    test::makeDirs(home + "/.cache");
    for (const char* folder : {"npm", "gradle", "hf"}) {
        test::makeDirs(disk + "/" + folder);
    }
    test::makeLink(disk + "/npm", disk + "/npm-now");
    test::makeLink(disk + "/npm-now", home + "/.npm");  // a link to a link
    test::makeLink(disk + "/gradle", home + "/.gradle");
    test::makeLink(disk + "/hf", home + "/.cache/huggingface");
    test::makeLink(home, home + "/.nuget");
    test::makeLink("/", home + "/.ollama");
    test::makeLink(home + "/.ssh", home + "/.lmstudio");
    test::makeLink(home + "/.ssh/m2", home + "/.m2");
    test::makeLink(home + "/Documents", home + "/.cargo");
    test::makeLink(disk + "/gone", home + "/.android");
    test::makeLink(home + "/.loop", home + "/.loop");
    const SafetyPolicy policy = SafetyPolicy::forEnvironment(home);

    struct Row {
        std::string ruleRoot;
        std::vector<std::string> expected;
        /// A path where the link leads, and the verdict of a rule of that one root for it.
        std::string path;
        std::string verdict;
    };
    const std::vector<Row> rows{
        {"~/.npm", {home + "/.npm", disk + "/npm"}, disk + "/npm/_cacache", "allowed"},
        {"~/.gradle", {home + "/.gradle", disk + "/gradle"}, disk + "/gradle/caches", "allowed"},
        {"{cacheHome}/huggingface",
         {home + "/.cache/huggingface", disk + "/hf"},
         disk + "/hf/hub",
         "allowed"},
        {"~/.nuget", {home + "/.nuget"}, home + "/packages", "policy.denied.outsideTrustedRoot"},
        {"~/.ollama", {home + "/.ollama"}, "/models", "policy.denied.outsideTrustedRoot"},
        {"~/.lmstudio",
         {home + "/.lmstudio"},
         home + "/.ssh/models",
         "policy.denied.protectedSubtree [" + home + "/.ssh]"},
        {"~/.m2", {home + "/.m2"}, home + "/.ssh/m2/x", "policy.denied.protectedSubtree [" + home + "/.ssh]"},
        {"~/.cargo", {home + "/.cargo"}, home + "/Documents/x", "policy.denied.outsideTrustedRoot"},
        {"~/.android/avd",
         {home + "/.android/avd"},
         disk + "/gone/avd/x",
         "policy.denied.outsideTrustedRoot"},
        {"~/.loop", {home + "/.loop"}, home + "/.loop/x", "allowed"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(policy.expandTrustedRoots({row.ruleRoot}, {}, *answers), row.expected) << row.ruleRoot;
        EXPECT_EQ(describe(policy.check(row.path, trashRule({row.ruleRoot}, {"*"}, 1), {}, *answers)), row.verdict)
            << row.path;
    }
}

TEST(SafetyPolicy, AFolderInsideAProtectedFolderIsProtectedWhicheverWayTheDiskReachesIt) {
    // Mail, container storage and private keys given a bigger disk from inside their stores, which is
    // the scan folder. What the disk shows of a store meets the store's protection, as the same file in
    // the home does in the control; the disk's own file stays open to the rule.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    const auto verdicts = [&](const std::string& home, const std::string& disk,
                              const std::vector<std::string>& files) {
        const auto answers = FileSystemAnswers::forThisProcess();
        const SafetyPolicy policy = SafetyPolicy::forEnvironment(home);
        std::string lines;
        for (const std::string& file : files) {
            for (const std::string& path : {file, FS::parentPath(file)}) {
                lines += describe(policy.check(path, anywhere, {disk}, *answers)) + "\n";
            }
        }
        lines += describe(policy.check(disk + "/movie.mkv", anywhere, {disk}, *answers));
        for (auto at = lines.find(home + "/"); at != std::string::npos; at = lines.find(home + "/")) {
            lines.replace(at, home.size(), "~");
        }
        return lines;
    };
    // What the store shows elsewhere lies inside it; what its link or mount leads to is reached from it.
    const auto expectedFor = [](test::SecondWayIn way) {
        const bool isReached = way == test::SecondWayIn::linkOut || way == test::SecondWayIn::bindInto;
        std::string expected;
        for (const char* store : {"~/.thunderbird", "~/.local/share/containers", "~/.gnupg"}) {
            // The file, and the folder that holds it.
            const std::string line = std::string(isReached ? "policy.denied.reachedFromProtectedFolder ["
                                                           : "policy.denied.protectedSubtree [") +
                                     store + "]\n";
            expected += line + line;
        }
        return expected + "allowed";
    };

    for (const auto& [way, name] : test::kSecondWaysIn) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string disk = dir / "disk";
        const auto stores = test::makeStoresWithASecondWayIn(home, disk, way);
        test::writeFile(disk + "/movie.mkv", "x");
        if (!stores.bindMounts.empty() && !test::canMakeBindMount()) {
            GTEST_SKIP() << "no bind mount can be made here (needs root)";
        }
        const auto seen = test::runWithBindMounts(stores.bindMounts,
                                                  [&] { return verdicts(home, disk, stores.shownFiles); });
        EXPECT_EQ(seen.value_or("<child failed>"), expectedFor(way));
    }
}

TEST(SafetyPolicy, AHomeSeenThroughABindMountKeepsWhatTheRealHomeProtects) {
    // The home lies in "disk/home/al"; bind-mounted on "home", it is the home by another path that no
    // resolving shows. Both must give what the real home gives, with the home written as "~".
    const test::DefaultXdgFolders defaults;
    test::TempDir dir;
    const std::string disk = dir / "disk";
    const std::string real = disk + "/home/al";
    const std::string alias = dir / "home";
    test::makeDirs(alias);
    for (const char* file : {".local/share/tovra/last-scan.json", ".local/share/Trash/files/old.iso",
                             ".gnupg/key", ".cache/pip/a.whl", "work/movie.mkv"}) {
        test::writeFile(real + "/" + file, "x");
    }
    test::writeFile(disk + "/other/movie.mkv", "x");

    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    struct Row {
        std::string path;
        std::vector<std::string> selected;
        std::string expected;
    };
    const std::vector<Row> rows{
        {real + "/.local/share/tovra/last-scan.json",
         {disk},
         "policy.denied.protectedSubtree [~/.local/share/tovra]"},
        {real + "/.local/share/Trash/files/old.iso",
         {disk},
         "policy.denied.protectedSubtree [~/.local/share/Trash]"},
        {real + "/.gnupg/key", {disk}, "policy.denied.protectedSubtree [~/.gnupg]"},
        {real, {disk}, "policy.denied.protectedRoot"},
        {real + "/.cache", {disk}, "policy.denied.protectedRoot"},
        // A scan folder that holds the home is too broad to trust, for what lies outside the home too.
        {real + "/work/movie.mkv", {disk}, "policy.denied.outsideTrustedRoot"},
        {disk + "/other/movie.mkv", {disk}, "policy.denied.outsideTrustedRoot"},
        {real + "/work/movie.mkv", {real}, "policy.denied.outsideTrustedRoot"},
        {real + "/work/movie.mkv", {real + "/work"}, "allowed"},
    };
    const auto verdicts = [&](const std::string& home) {
        const auto answers = FileSystemAnswers::forThisProcess();
        const SafetyPolicy policy = SafetyPolicy::forEnvironment(home);
        std::string lines;
        for (const Row& row : rows) {
            std::string verdict = describe(policy.check(row.path, anywhere, row.selected, *answers));
            for (auto at = verdict.find(home + "/"); at != std::string::npos; at = verdict.find(home + "/")) {
                verdict.replace(at, home.size(), "~");
            }
            lines += row.path.substr(dir.path().size()) + ": " + verdict + "\n";
        }
        return lines;
    };
    std::string expected;
    for (const Row& row : rows) {
        expected += row.path.substr(dir.path().size()) + ": " + row.expected + "\n";
    }
    EXPECT_EQ(verdicts(real), expected);

    const auto throughTheMount = test::runWithBindMount(real, alias, [&] { return verdicts(alias); });
    if (!throughTheMount) {
        GTEST_SKIP() << "no bind mount can be made here (needs root)";
    }
    EXPECT_EQ(*throughTheMount, expected);
}

TEST(SafetyPolicy, AStoreThatLeadsToASilentShareIsProtectedWithoutAskingTheShare) {
    // A mail store kept on a network share whose server stopped answering: a folder of the profile
    // linked to it, or the share mounted inside the profile, or the whole store a link to it. The policy
    // is built and decides by path, waiting on the share no longer than the deadline; the data disk's
    // own file stays open.
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    }
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    enum class Layout { linkedOut, mountedInside, storeLinked };
    for (const Layout layout : {Layout::linkedOut, Layout::mountedInside, Layout::storeLinked}) {
        SCOPED_TRACE(static_cast<int>(layout));
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string data = dir / "data";
        const std::string share = dir / "share";
        const std::string profile = home + "/.thunderbird/p";
        test::writeFile(data + "/movie.mkv", "x");
        std::string mountPoint = share;
        std::string shareFolder = share + "/mail";
        switch (layout) {
            case Layout::linkedOut:
                test::writeFile(profile + "/prefs.js", "x");
                test::makeLink(shareFolder, profile + "/Mail");
                break;
            case Layout::mountedInside:
                test::writeFile(profile + "/prefs.js", "x");
                mountPoint = profile + "/ImapMail";
                shareFolder = mountPoint;
                break;
            case Layout::storeLinked:
                test::makeDirs(home);
                test::makeLink(share + "/thunderbird", home + "/.thunderbird");
                shareFolder = share + "/thunderbird/p";
                break;
        }
        test::makeDirs(mountPoint);
        const auto seen = test::runWithSilentShareAt(mountPoint, std::chrono::seconds(3), [&] {
            const auto answers = FileSystemAnswers::forThisProcess(std::chrono::milliseconds(300));
            return verdictLines(SafetyPolicy::forEnvironment(home, *answers), *answers, anywhere,
                                {shareFolder + "/INBOX", shareFolder, data + "/movie.mkv"}, {data, share});
        });
        ASSERT_TRUE(seen.has_value()) << "the child failed";
        // What the store leads to is reached from it; the store itself and what is mounted in it are in it.
        const std::string byTheShare = layout == Layout::linkedOut
                                           ? "policy.denied.reachedFromProtectedFolder [~/.thunderbird]\n"
                                           : "policy.denied.protectedSubtree [~/.thunderbird]\n";
        EXPECT_EQ(*seen, byTheShare + byTheShare + "allowed\n");
    }
}

/// `text` with every `folder` in it written as `shown`.
std::string withFolderShown(std::string text, const std::string& folder, const std::string& shown) {
    for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at + shown.size())) {
        text.replace(at, folder.size(), shown);
    }
    return text;
}

TEST(SafetyPolicy, AStoreLinkedOntoAShareIsFollowedOnTheShareWhenItAnswers) {
    // A mail profile's folder linked onto a share, where the share's "mail" is itself a link to
    // "archive/mail". On a local disk, and on a share that answers (bindfs), the folder the links lead to
    // is reached from the store and refused, and the share's other files stay open. On a share that never
    // answers, on one whose server stopped before the policy asked it, and on one that answers for its
    // root and never for a name, nothing there is asked: what the store's link names is refused by its
    // path, and everything else there as lying where the disk did not answer.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    const test::TempDir dir;
    const std::vector<std::string> kinds{"local", "answering", "silent", "stopped", "root-only"};
    for (const std::string& content : {dir / "source", dir / "local"}) {
        test::writeFile(content + "/archive/mail/Inbox", "x");
        test::writeFile(content + "/other/notes.txt", "x");
        test::makeLink("archive/mail", content + "/mail");
    }
    for (const std::string& kind : kinds) {
        test::makeDirs(dir / kind);
        test::writeFile(dir / ("home-" + kind + "/.thunderbird/p/prefs.js"), "x");
        test::makeLink(dir / (kind + "/mail"), dir / ("home-" + kind + "/.thunderbird/p/Mail"));
    }
    const auto seen =
        test::runWithShareKinds(dir.path(), std::chrono::seconds(10), [&](test::ShareKinds& shares) {
            shares.stopped.fallSilent(std::chrono::seconds(8));
            std::string out;
            for (const std::string& kind : kinds) {
                const std::string share = dir / kind;
                const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
                const SafetyPolicy policy = SafetyPolicy::forEnvironment(dir / ("home-" + kind), *answers);
                out += kind + ":\n" +
                       verdictLines(
                           policy, *answers, anywhere,
                           {share + "/archive/mail/Inbox", share + "/mail/Inbox", share + "/other/notes.txt"},
                           {share});
            }
            return withFolderShown(out, dir.path(), "DIR");
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    const std::string followed =
        "policy.denied.reachedFromProtectedFolder [~/.thunderbird]\n"
        "policy.denied.reachedFromProtectedFolder [~/.thunderbird]\nallowed\n";
    const auto byPath = [](const std::string& share) {
        return "policy.denied.didNotAnswer [DIR/" + share + "]\n" +
               "policy.denied.reachedFromProtectedFolder [~/.thunderbird]\n" +
               "policy.denied.didNotAnswer [DIR/" + share + "]\n";
    };
    EXPECT_EQ(*seen, "local:\n" + followed + "answering:\n" + followed + "silent:\n" + byPath("silent") +
                         "stopped:\n" + byPath("stopped") + "root-only:\n" + byPath("root-only"));
}

TEST(SafetyPolicy, AFolderOnTheWaySwappedForALinkIsNeverFollowedOntoAShareThatDidNotAnswer) {
    // After the policy was built, as a run builds it before its items, the folder that holds an item is
    // swapped for a link: onto a local folder, a share that answers (bindfs), a share that never answers,
    // a share whose server stopped, a share that answers for its root and never for a name. `check` reads
    // the way by the link's text and looks no further than a share that did not answer, which it names;
    // `revalidate` refuses every swapped folder as a link on the way, without asking where it leads. The
    // item that stayed passes both.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    const test::TempDir dir;
    const std::vector<std::string> kinds{"stays", "local", "answering", "silent", "stopped", "root-only"};
    for (const std::string& kind : kinds) {
        test::writeFile(dir / ("work-" + kind + "/build/out.bin"), "x");
        test::makeDirs(dir / kind);
    }
    test::writeFile(dir / "source/build/out.bin", "x");
    test::writeFile(dir / "local/build/out.bin", "x");
    test::makeDirs(dir / "home");
    const auto seen =
        test::runWithShareKinds(dir.path(), std::chrono::seconds(10), [&](test::ShareKinds& shares) {
            const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
            const SafetyPolicy policy = SafetyPolicy::forEnvironment(dir / "home", *answers);
            shares.stopped.fallSilent(std::chrono::seconds(8));
            std::string out;
            for (const std::string& kind : kinds) {
                const std::string work = dir / ("work-" + kind);
                const auto identity = FS::identity(work + "/build/out.bin");
                if (kind != "stays") {
                    ::rename((work + "/build").c_str(), (work + "/old").c_str());
                    test::makeLink(dir / (kind + "/build"), work + "/build");
                }
                out += kind + ": " + describe(policy.check(work + "/build/out.bin", anywhere, {work}, *answers)) +
                       " / " + describe(policy.revalidate(work + "/build/out.bin", identity, *answers)) + "\n";
            }
            return withFolderShown(out, dir.path(), "DIR");
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen,
              "stays: allowed / allowed\n"
              "local: allowed / policy.denied.symlinkParent\n"
              "answering: allowed / policy.denied.symlinkParent\n"
              "silent: policy.denied.didNotAnswer [DIR/silent] / policy.denied.symlinkParent\n"
              "stopped: policy.denied.didNotAnswer [DIR/stopped] / policy.denied.symlinkParent\n"
              "root-only: policy.denied.didNotAnswer [DIR/root-only] / policy.denied.symlinkParent\n");
}

TEST(SafetyPolicy, AnItemOnALocalDiskMountedInsideAShareThatFellSilentIsRefusedWithoutWaiting) {
    // A local disk mounted on a folder of a share (bindfs) that answered when the disk was mounted: the
    // item on the local disk is reached only through the share. While the share answers the item passes;
    // once its server stopped, neither `check` nor `revalidate` looks at the item, and both name the share.
    if (!test::hasBindfs()) {
        GTEST_SKIP() << "needs bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    std::string out;
    for (const bool fallsSilent : {false, true}) {
        const test::TempDir dir;
        test::makeDirs(dir / "source/dir/local");
        test::makeDirs(dir / "share");
        test::makeDirs(dir / "home");
        const auto seen = test::runWithPrivateMount(dir / "home", [&] {
            // The share that falls silent is given the short deadline of one that does not answer.
            test::AnsweringShare share(dir / "source", dir / "share",
                                       fallsSilent ? std::optional<std::string>("tovra-stopped") : std::nullopt);
            const std::string local = dir / "share/dir/local";
            if (!share.isMounted() || ::mount("tovra-test", local.c_str(), "tmpfs", 0, "size=1m") != 0) {
                return std::string("not mounted");
            }
            test::writeFile(local + "/item", "x");
            const auto identity = FS::identity(local + "/item");
            const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
            const SafetyPolicy policy = SafetyPolicy::forEnvironment(dir / "home", *answers);
            if (fallsSilent) {
                share.fallSilent(std::chrono::seconds(8));
            }
            std::string verdicts = describe(policy.check(local + "/item", anywhere, {local}, *answers)) + " / " +
                                   describe(policy.revalidate(local + "/item", identity, *answers)) + "\n";
            const bool wasCutOff = share.wasCutOff();
            // The disk's mount point is reached through the share, which the kernel asks on the way.
            share.answerAgain();
            ::umount2(local.c_str(), MNT_DETACH);
            return withFolderShown(verdicts, dir.path(), "DIR") + (wasCutOff ? "the share was cut off" : "");
        });
        if (!seen) {
            GTEST_SKIP() << "no private mount can be made here (needs root)";
        }
        out += *seen;
    }
    EXPECT_EQ(out,
              "allowed / allowed\n"
              "policy.denied.didNotAnswer [DIR/share] / policy.denied.didNotAnswer [DIR/share]\n");
}

TEST(SafetyPolicy, WhatAStoreLeadsToIsProtectedAndSaysWhy) {
    // Mail and browser profiles, of sandboxed applications too, with a folder linked elsewhere: to the
    // user's documents, or to a data disk. Linked, each file is refused and named by the store its link
    // lies in; in the control, the same files lie in the same places without a link to them and stay
    // open to the rule. The sandboxed applications' own folders protect what lies in them, and their
    // own links (the current revision, the home) protect nothing else.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    struct Layout {
        const char* link;
        const char* target;
        const char* store;
    };
    const Layout layouts[] = {
        {".thunderbird/p/Mail", "home/Documents/mail", "~/.thunderbird"},
        {"snap/thunderbird/common/.thunderbird/p/Mail", "data/snap-mail", "~/snap/thunderbird"},
        {"snap/firefox/common/.mozilla/firefox/p", "data/snap-firefox", "~/snap/firefox"},
        {".var/app/org.mozilla.firefox/.mozilla/firefox/p", "data/flatpak-firefox",
         "~/.var/app/org.mozilla.firefox"},
    };
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "control");
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string data = dir / "data";
        test::writeFile(home + "/work/movie.mkv", "x");
        for (const char* app : {"firefox", "thunderbird"}) {
            test::makeDirs(home + "/snap/" + app + "/101");
            test::makeLink("101", home + "/snap/" + app + "/current");
            test::makeLink("../../..", home + "/snap/" + app + "/101/home");
        }
        std::vector<std::string> files;
        std::string expected;
        for (const auto& [link, target, store] : layouts) {
            const std::string real = dir / target;
            test::writeFile(real + "/INBOX", "x");
            files.push_back(real + "/INBOX");
            if (linked) {
                test::makeDirs(FS::parentPath(home + "/" + link));
                test::makeLink(real, home + "/" + link);
            }
            expected += linked ? "policy.denied.reachedFromProtectedFolder [" + std::string(store) + "]\n"
                               : "allowed\n";
        }
        // The sandboxed profile's own file, by its path; the home and a scan folder in it.
        test::writeFile(home + "/snap/firefox/common/.mozilla/firefox/installs.ini", "x");
        files.push_back(home + "/snap/firefox/common/.mozilla/firefox/installs.ini");
        expected += "policy.denied.protectedSubtree [~/snap/firefox]\n";
        files.push_back(home + "/work/movie.mkv");
        expected += "allowed\n";

        const SafetyPolicy policy = SafetyPolicy::forEnvironment(home);
        EXPECT_EQ(verdictLines(policy, anywhere, files,
                               {data, home + "/Documents", home + "/snap", home + "/work"}),
                  expected);
    }
}

TEST(SafetyPolicy, ASandboxedApplicationsProfilesAreLookedIntoAsDeepAsAClassicStore) {
    // A snap keeps a home of its own in "common" and in each revision folder, a Flatpak application in
    // its own folder: the profiles lie one level deeper there than in the home, and a link kept as deep
    // in them as in a classic profile leads out all the same. The control keeps the same files on the
    // data disk without a link to them, beside a file of the disk's own.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    struct Layout {
        const char* link;
        const char* store;
    };
    const Layout layouts[] = {
        {"snap/firefox/common/.mozilla/firefox/p/storage", "~/snap/firefox"},
        {"snap/thunderbird/common/.thunderbird/p/ImapMail/imap.example.org", "~/snap/thunderbird"},
        {"snap/firefox/4336/.mozilla/firefox/p/storage/default", "~/snap/firefox"},
        {"snap/thunderbird/512/.thunderbird/p/ImapMail/imap.example.org", "~/snap/thunderbird"},
        {".var/app/org.mozilla.firefox/.mozilla/firefox/p/storage/default", "~/.var/app/org.mozilla.firefox"},
    };
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "control");
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string data = dir / "data";
        test::writeFile(data + "/movie.mkv", "x");
        test::makeDirs(home + "/snap/firefox/4336");
        test::makeLink("4336", home + "/snap/firefox/current");
        test::makeDirs(home + "/snap/thunderbird/512");
        test::makeLink("512", home + "/snap/thunderbird/current");
        std::vector<std::string> files;
        std::string expected;
        for (std::size_t i = 0; i < std::size(layouts); ++i) {
            const std::string onDisk = data + "/profile" + std::to_string(i);
            test::writeFile(onDisk + "/data.sqlite", "x");
            files.push_back(onDisk + "/data.sqlite");
            test::makeDirs(FS::parentPath(home + "/" + layouts[i].link));
            if (linked) {
                test::makeLink(onDisk, home + "/" + layouts[i].link);
            }
            expected +=
                linked ? "policy.denied.reachedFromProtectedFolder [" + std::string(layouts[i].store) + "]\n"
                       : "allowed\n";
        }
        files.push_back(data + "/movie.mkv");
        expected += "allowed\n";
        EXPECT_EQ(verdictLines(SafetyPolicy::forEnvironment(home), anywhere, files, {data}), expected);
    }
}

TEST(SafetyPolicy, AMaildirOfManyMessagesBehindAProfileLinkLeavesTheRestCleanable) {
    // Mail kept one file per message on the data disk, by a link from the profile: the look counts what
    // can lead out (folders and links), so 140,000 messages are read past, each refused, and the disk's
    // own file stays open to the rule.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string data = dir / "data";
    const std::string messages = data + "/mail/Local Folders/Inbox/cur";
    test::makeDirs(messages);
    test::makeDirs(data + "/mail/Local Folders/Inbox/new");
    test::makeDirs(data + "/mail/Local Folders/Inbox/tmp");
    const FileDescriptor folder(::open(messages.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(folder.get(), 0);
    for (int message = 0; message < 140'000; ++message) {
        const std::string name = std::to_string(message) + ".eml";
        ASSERT_TRUE(FileDescriptor(::openat(folder.get(), name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644))
                        .isOpen())
            << name;
    }
    test::writeFile(data + "/movie.mkv", "x");
    test::makeDirs(home + "/.thunderbird/p");
    test::makeLink(data + "/mail", home + "/.thunderbird/p/Mail");
    EXPECT_EQ(verdictLines(SafetyPolicy::forEnvironment(home), anywhere,
                           {messages + "/0.eml", messages + "/139999.eml", data + "/movie.mkv"}, {data}),
              "policy.denied.reachedFromProtectedFolder [~/.thunderbird]\n"
              "policy.denied.reachedFromProtectedFolder [~/.thunderbird]\n"
              "allowed\n");
}

TEST(SafetyPolicy, EachSandboxedApplicationOfALinkedHomeIsLookedIntoOnce) {
    // A home given as a link, as $HOME may be, with 130 Flatpak applications: each is one application,
    // whichever form of the home names it. The last one keeps its data on the disk by a link.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string real = dir / "disk/home";
    const std::string data = dir / "data";
    test::makeDirs(real);
    test::makeLink(real, home);
    for (int app = 0; app < 130; ++app) {
        test::makeDirs(real + "/.var/app/org.example.App" + std::to_string(app) + "/config");
    }
    test::writeFile(data + "/app-data/state.bin", "x");
    test::makeLink(data + "/app-data", real + "/.var/app/org.example.App129/data");
    test::writeFile(data + "/movie.mkv", "x");
    EXPECT_EQ(verdictLines(SafetyPolicy::forEnvironment(home), anywhere,
                           {data + "/app-data/state.bin", data + "/movie.mkv"}, {data}),
              "policy.denied.reachedFromProtectedFolder [~/.var/app/org.example.App129]\nallowed\n");
    // Past the bound of applications, what they keep elsewhere is unknown, and the reason says so.
    for (std::size_t app = 130; app <= StoreLook::maxSandboxedStores; ++app) {
        test::makeDirs(real + "/.var/app/org.example.App" + std::to_string(app) + "/config");
    }
    EXPECT_EQ(verdictLines(SafetyPolicy::forEnvironment(home), anywhere, {data + "/movie.mkv"}, {data}),
              "policy.denied.storeNotLookedThrough.sandboxedApplications [~/.var/app]\n");
}

TEST(SafetyPolicy, AThousandSandboxedApplicationsAreEachLookedIntoAndLeaveWhatLiesElsewhereCleanable) {
    // Flatpak applications' folders stay after the applications are removed, and gather over the years:
    // a thousand of them, with the folders such an application keeps, in a home given as a link and in
    // one that is not. Each is looked into, one of them keeping its configuration on the disk by a link
    // and the last its data; the disk's own file stays open to the rule.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    for (const bool linkedHome : {true, false}) {
        SCOPED_TRACE(linkedHome ? "a home given as a link" : "a home of its own");
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string real = linkedHome ? dir / "disk/home" : home;
        const std::string data = dir / "data";
        test::makeDirs(real + "/.var/app");
        if (linkedHome) {
            test::makeLink(real, home);
        }
        for (int app = 0; app < 1000; ++app) {
            const std::string folder = real + "/.var/app/org.example.App" + std::to_string(app);
            for (const char* kept : {"/config/glib-2.0", "/cache/tmp", "/.local/state"}) {
                test::makeDirs(folder + kept);
            }
            if (app != 999) {
                test::makeDirs(folder + "/data");
            }
        }
        test::writeFile(data + "/app-config/settings.ini", "x");
        test::writeFile(data + "/app-data/state.bin", "x");
        test::writeFile(data + "/movie.mkv", "x");
        test::makeLink(data + "/app-config", real + "/.var/app/org.example.App500/config/editor");
        test::makeLink(data + "/app-data", real + "/.var/app/org.example.App999/data");
        EXPECT_EQ(verdictLines(
                      SafetyPolicy::forEnvironment(home), anywhere,
                      {data + "/app-config/settings.ini", data + "/app-data/state.bin", data + "/movie.mkv"},
                      {data}),
                  "policy.denied.reachedFromProtectedFolder [~/.var/app/org.example.App500]\n"
                  "policy.denied.reachedFromProtectedFolder [~/.var/app/org.example.App999]\n"
                  "allowed\n");
    }
}

TEST(SafetyPolicy, SnapsAndFlatpakApplicationsPastTheBoundTogetherLeaveNothingToClean) {
    // Neither folder alone holds more than the bound, both together do: the first application past it
    // names its folder.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string data = dir / "data";
    const std::size_t snaps = StoreLook::maxSandboxedStores / 2;
    for (std::size_t app = 0; app <= StoreLook::maxSandboxedStores; ++app) {
        test::makeDirs(app < snaps ? home + "/snap/app" + std::to_string(app)
                                   : home + "/.var/app/org.example.App" + std::to_string(app));
    }
    test::writeFile(data + "/movie.mkv", "x");
    EXPECT_EQ(verdictLines(SafetyPolicy::forEnvironment(home), anywhere, {data + "/movie.mkv"}, {data}),
              "policy.denied.storeNotLookedThrough.sandboxedApplications [~/.var/app]\n");
}

TEST(SafetyPolicy, AVolumeNamedLikeAStorageDriverIsLookedInto) {
    // The bulk of a container store is passed over at its own place only: a volume may be named
    // "overlay", and its data linked to the disk is reached from the store.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string data = dir / "data";
    const std::string storage = home + "/.local/share/containers/storage";
    test::makeDirs(storage + "/overlay/l");
    test::writeFile(storage + "/overlay-layers/layers.json", "[]");
    test::writeFile(data + "/volume/db.bin", "x");
    test::writeFile(data + "/movie.mkv", "x");
    test::makeDirs(storage + "/volumes/overlay");
    test::makeLink(data + "/volume", storage + "/volumes/overlay/_data");
    EXPECT_EQ(verdictLines(SafetyPolicy::forEnvironment(home), anywhere,
                           {data + "/volume/db.bin", data + "/movie.mkv"}, {data}),
              "policy.denied.reachedFromProtectedFolder [~/.local/share/containers]\nallowed\n");
}

TEST(SafetyPolicy, ManyMountsBelowASystemFolderLeaveTheStoresLookWhole) {
    // 300 mounts below a protected system folder, as snaps and containers leave them, and a mail
    // profile with a folder linked to the data disk: the link is still seen.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string data = dir / "data";
    test::writeFile(data + "/mail/INBOX", "x");
    test::writeFile(data + "/movie.mkv", "x");
    test::makeDirs(home + "/.thunderbird/p");
    test::makeLink(data + "/mail", home + "/.thunderbird/p/Mail");
    const auto seen = test::runWithOwnDeviceAt("/boot", [&] {
        for (int i = 0; i < 300; ++i) {
            const std::string mountPoint = "/boot/m" + std::to_string(i);
            if (::mkdir(mountPoint.c_str(), 0755) != 0 ||
                ::mount("tovra-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
                return std::string("mount failed");
            }
        }
        return verdictLines(SafetyPolicy::forEnvironment(home), anywhere,
                            {data + "/mail/INBOX", data + "/movie.mkv"}, {data});
    });
    if (!seen) {
        GTEST_SKIP() << "no mount namespace of its own can be made here (needs root)";
    }
    EXPECT_EQ(*seen, "policy.denied.reachedFromProtectedFolder [~/.thunderbird]\nallowed\n");
}

TEST(SafetyPolicy, AContainerStoreOfManyLayersHasItsVolumesLookedInto) {
    // A container store of 2,500 layers (made first, so that a folder that lists in the order made
    // lists them before the volumes), with a volume's data linked to the data disk.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string data = dir / "data";
    const std::string storage = home + "/.local/share/containers/storage";
    test::makeDirs(storage + "/overlay/l");
    for (int layer = 0; layer < 2500; ++layer) {
        const std::string id = "layer" + std::to_string(layer);
        test::makeDirs(storage + "/overlay/" + id + "/diff");
        test::makeDirs(storage + "/overlay/" + id + "/work");
        test::writeFile(storage + "/overlay/" + id + "/link", "L" + id);
        test::makeLink("../" + id + "/diff", storage + "/overlay/l/L" + id);
        test::writeFile(storage + "/overlay-layers/" + id + ".tar-split.gz", "");
    }
    test::writeFile(storage + "/overlay-layers/layers.json", "[]");
    test::writeFile(data + "/volume/db.bin", "x");
    test::writeFile(data + "/movie.mkv", "x");
    test::makeDirs(storage + "/volumes/db");
    test::makeLink(data + "/volume", storage + "/volumes/db/_data");
    EXPECT_EQ(verdictLines(SafetyPolicy::forEnvironment(home), anywhere,
                           {data + "/volume/db.bin", data + "/movie.mkv"}, {data}),
              "policy.denied.reachedFromProtectedFolder [~/.local/share/containers]\nallowed\n");
}

TEST(SafetyPolicy, AStoreNotLookedThroughLeavesNothingToClean) {
    const auto answers = FileSystemAnswers::forThisProcess();
    // A mail profile with more links out than its look follows: what the links not followed lead to is
    // unknown, so nothing is offered, and the reason names the store.
    const test::DefaultXdgFolders defaults;
    const CleanupRule anywhere = trashRule({"{selectedRoots}"}, {"*"});
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string data = dir / "data";
    test::writeFile(data + "/movie.mkv", "x");
    test::makeDirs(home + "/.thunderbird/p");
    for (std::size_t i = 0; i <= StoreLook::foldersPerStore; ++i) {
        const std::string folder = data + "/mail" + std::to_string(i);
        test::makeDirs(folder);
        test::makeLink(folder, home + "/.thunderbird/p/Mail" + std::to_string(i));
    }
    const SafetyPolicy policy = SafetyPolicy::forEnvironment(home);
    EXPECT_EQ(verdictLines(policy, anywhere, {data + "/mail0/INBOX", data + "/movie.mkv"}, {data}),
              "policy.denied.reachedFromProtectedFolder [~/.thunderbird]\n"
              "policy.denied.storeNotLookedThrough.followedFolders [~/.thunderbird]\n");
    // The one reason that withholds every finding, known among the findings' other doubts.
    Finding refused;
    refused.uncertainty = {LocalizedText{"protection.inUse", {}},
                           *policy.check(data + "/movie.mkv", anywhere, {data}, *answers).denial};
    Finding other;
    other.uncertainty = {*policy.check(data + "/mail0/INBOX", anywhere, {data}, *answers).denial,
                         LocalizedText{"policy.denied.storeNotLookedThroughX", {}}};
    EXPECT_EQ(SafetyPolicy::storeNotLookedThrough({other, refused}), refused.uncertainty.back());
    EXPECT_EQ(SafetyPolicy::storeNotLookedThrough({other, Finding{}}), std::nullopt);
    // One link fewer, and the look is whole.
    ASSERT_EQ(::unlink((home + "/.thunderbird/p/Mail0").c_str()), 0);
    EXPECT_EQ(verdictLines(SafetyPolicy::forEnvironment(home), anywhere, {data + "/movie.mkv"}, {data}),
              "allowed\n");
}

TEST(SafetyPolicy, WithoutAUsableHomeEverythingIsDenied) {
    const auto answers = FileSystemAnswers::forThisProcess();
    const CleanupRule rule = trashRule({"/data"}, {"*"});
    test::TempDir dir;
    test::writeFile(dir / "file", "x");
    for (const char* home : {"", "/", "//", "relative/home", "/home/../al"}) {
        const SafetyPolicy policy(home);
        EXPECT_EQ(policy.check("/data/x", rule, {}, *answers), denied("policy.denied.invalidHome")) << home;
        EXPECT_EQ(policy.revalidate(dir / "file", std::nullopt, *answers), denied("policy.denied.invalidHome")) << home;
    }
}

TEST(SafetyPolicy, RevalidateLooksAtTheFileSystemNow) {
    const auto answers = FileSystemAnswers::forThisProcess();
    test::TempDir dir;
    test::writeFile(dir / "file", "x");
    test::makeDirs(dir / "plain");
    test::writeFile(dir / "plain/data.bin", "x");
    test::writeFile(dir / "web/package.json", "{}");
    test::makeDirs(dir / "mac/App.xcodeproj");
    test::writeFile(dir / "net/Api.csproj", "");
    test::makeDirs(dir / "git/.git");
    test::makeDirs(dir / "real/inner");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "fileLink").c_str()), 0);
    const auto fileIdentity = FS::identity(dir / "file");
    const auto plainIdentity = FS::identity(dir / "plain");
    ASSERT_TRUE(fileIdentity && plainIdentity);

    // The same name now holds another file.
    test::writeFile(dir / "replaced", "old");
    const auto oldIdentity = FS::identity(dir / "replaced");
    test::writeFile(dir / "replacement", "new");
    ASSERT_EQ(::rename((dir / "replacement").c_str(), (dir / "replaced").c_str()), 0);

    const SafetyPolicy policy(kHome);
    struct Row {
        std::string path;
        std::optional<FileIdentity> expected;
        PolicyVerdict verdict;
    };
    const Row rows[] = {
        {dir / "file", fileIdentity, PolicyVerdict::allowed()},
        {dir / "file", std::nullopt, PolicyVerdict::allowed()},
        {dir / "plain", plainIdentity, PolicyVerdict::allowed()},
        {dir / "missing", std::nullopt, denied("policy.denied.missing")},
        {dir / "fileLink", std::nullopt, denied("policy.denied.symlink")},
        {dir / "link/inner", std::nullopt, denied("policy.denied.symlinkParent")},
        {dir / "plain/../file", std::nullopt, denied("policy.denied.symlinkParent")},
        {dir / "plain/", std::nullopt, denied("policy.denied.symlinkParent")},
        {dir / "replaced", oldIdentity, denied("policy.denied.identityChanged")},
        {dir / "file", plainIdentity, denied("policy.denied.identityChanged")},
        {dir / "web", std::nullopt, denied("policy.denied.sourceRoot")},
        {dir / "mac", std::nullopt, denied("policy.denied.sourceRoot")},
        {dir / "net", std::nullopt, denied("policy.denied.sourceRoot")},
        {dir / "git", std::nullopt, denied("policy.denied.sourceRoot")},
        {dir / "web/package.json", std::nullopt, PolicyVerdict::allowed()},  // a file is never a source root
    };
    for (const auto& row : rows) {
        EXPECT_EQ(policy.revalidate(row.path, row.expected, *answers), row.verdict)
            << row.path << " gave " << describe(policy.revalidate(row.path, row.expected, *answers));
    }
}

TEST(SafetyPolicy, ProjectRootMarkers) {
    test::TempDir dir;
    const std::vector<std::string> markers{
        ".git",       "ProjectSettings", "package.json",   "Package.swift", "Podfile",
        "Cargo.toml", "go.mod",          "pyproject.toml", "A.xcodeproj",   "A.xcworkspace",
        "A.csproj",   "A.fsproj",        "A.sln",          ".sln"};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const std::string folder = dir / ("p" + std::to_string(i));
        test::writeFile(folder + "/" + markers[i], "");
        EXPECT_TRUE(SafetyPolicy::isProjectRoot(folder)) << markers[i];
    }
    test::writeFile(dir / "none/package.json.bak", "");
    test::writeFile(dir / "none/Package.Swift", "");
    EXPECT_FALSE(SafetyPolicy::isProjectRoot(dir / "none"));
    EXPECT_FALSE(SafetyPolicy::isProjectRoot(dir / "missing"));
}

TEST(SafetyPolicy, UnlistableFolderIsNoSourceRoot) {
    test::TempDir dir;
    test::writeFile(dir / "locked/package.json", "{}");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    const std::string path = dir / "locked";
    const auto verdict = test::runUnprivileged([&] {
        const auto answers = FileSystemAnswers::forThisProcess();
        const SafetyPolicy policy(kHome);
        return describe(policy.revalidate(path, std::nullopt, *answers)) + " " +
               (SafetyPolicy::isProjectRoot(path) ? "project" : "none");
    });
    EXPECT_EQ(verdict, "allowed none");
}

}  // namespace
}  // namespace tovra

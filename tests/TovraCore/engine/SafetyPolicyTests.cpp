#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/platform/FS.hpp"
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

TEST(SafetyPolicy, Normalize) {
    const std::pair<const char*, const char*> rows[] = {
        {"/", "/"}, {"//", "/"}, {"/a/", "/a"}, {"/a///", "/a"}, {"", ""}, {"a/", "a"}, {"/a/b", "/a/b"},
    };
    for (const auto& [input, expected] : rows) {
        EXPECT_EQ(SafetyPolicy::normalize(input), expected) << input;
    }
    EXPECT_EQ(SafetyPolicy(kHome + "//").home(), kHome);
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
        EXPECT_EQ(policy.expandTrustedRoots(row.ruleRoots, row.selected), row.expected) << row.name;
    }
    EXPECT_TRUE(SafetyPolicy("").expandTrustedRoots({"/fixed"}, {}).empty());
}

// Every path the policy is asked about, with the verdict it must give.
TEST(SafetyPolicy, CheckVerdicts) {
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
                                             "/.ollama"};
    std::vector<std::string> protectedRoots = systemRoots;
    for (const auto& relative : homeRoots) {
        protectedRoots.push_back(kHome + relative);
    }
    ASSERT_EQ(protectedRoots.size(), 50u);
    EXPECT_EQ(policy.protectedRoots().size(), protectedRoots.size());
    const std::set<std::string> rootsThatAreSubtrees{
        "/System", "/Library", "/Applications", "/usr", "/bin", "/sbin",  "/etc", "/boot",
        "/dev",    "/proc",    "/sys",          "/run", "/lib", "/lib64", "/snap"};
    for (const auto& root : protectedRoots) {
        rows.push_back({root, anything, noRoots, denied("policy.denied.protectedRoot")});
        if (root != "/" && !rootsThatAreSubtrees.contains(root)) {
            rows.push_back({root + "/entry", trashRule({root}, {"*"}, 1), noRoots, PolicyVerdict::allowed()});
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
        EXPECT_EQ(policy.check(row.path, row.rule, row.selected), row.expected)
            << row.path << " gave " << describe(policy.check(row.path, row.rule, row.selected));
    }
}

TEST(SafetyPolicy, DataHomeFollowsXdgDataHome) {
    const SafetyPolicy policy(kHome, "/data/xdg/");
    const CleanupRule rule = trashRule({"/data"}, {"*"});
    EXPECT_EQ(policy.check("/data/xdg/Trash/files/x", rule, {}),
              denied("policy.denied.protectedSubtree", {"/data/xdg/Trash"}));
    EXPECT_EQ(policy.check("/data/xdg/tovra/history.json", rule, {}),
              denied("policy.denied.protectedSubtree", {"/data/xdg/tovra"}));
    // The default location is then an ordinary folder.
    EXPECT_TRUE(policy.check("/data/home/.local/share/Trash/x", rule, {}).isAllowed());

    // A relative value is ignored, as it is for the data folder itself.
    const SafetyPolicy relative(kHome, "relative/xdg");
    EXPECT_EQ(relative.protectedSubtrees(), SafetyPolicy(kHome).protectedSubtrees());

    test::ScopedEnv xdg("XDG_DATA_HOME", "/elsewhere");
    EXPECT_EQ(SafetyPolicy::forEnvironment(kHome), SafetyPolicy(kHome, "/elsewhere"));
}

TEST(SafetyPolicy, WithoutAUsableHomeEverythingIsDenied) {
    const CleanupRule rule = trashRule({"/data"}, {"*"});
    test::TempDir dir;
    test::writeFile(dir / "file", "x");
    for (const char* home : {"", "/", "//", "relative/home", "/home/../al", "/home//al"}) {
        const SafetyPolicy policy(home);
        EXPECT_EQ(policy.check("/data/x", rule, {}), denied("policy.denied.invalidHome")) << home;
        EXPECT_EQ(policy.revalidate(dir / "file", std::nullopt), denied("policy.denied.invalidHome")) << home;
    }
}

TEST(SafetyPolicy, RevalidateLooksAtTheFileSystemNow) {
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
        EXPECT_EQ(policy.revalidate(row.path, row.expected), row.verdict)
            << row.path << " gave " << describe(policy.revalidate(row.path, row.expected));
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
        const SafetyPolicy policy(kHome);
        return describe(policy.revalidate(path, std::nullopt)) + " " +
               (SafetyPolicy::isProjectRoot(path) ? "project" : "none");
    });
    EXPECT_EQ(verdict, "allowed none");
}

}  // namespace
}  // namespace tovra

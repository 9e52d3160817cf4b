/*
 * Checks how a user's folders are worked out. Text-only functions are fed rows of input: XDG base
 * values, user-dirs lines, and the combined record with its defaults. readUserFolders,
 * defaultScanFolders and resolvedFolderPath run against temporary folders, links and scoped
 * environment overrides. FileSystemAnswers decides how each path is queried. Tests that need real
 * shares skip unless the host can mount them, and the last test maps table locations onto the
 * folders of this platform.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/HomeLocations.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/ScriptedAnswers.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

// Home for the text-only tests; each expected path is built by appending to it.
const std::string kUserHome = "/home/al";

/// The folders of `home` read with answers of their own, as a job reads them.
UserFolders readFolders(const std::string& home) {
    // The answers object is a temporary, so it lives until the full expression ends, which covers
    // the whole read.
    return readUserFolders(home, *FileSystemAnswers::forThisProcess());
}

std::vector<std::string> defaultFoldersOf(const std::string& home) {
    // One answers object serves both the read and the choice of scan folders, so both query the
    // file system through the same instance.
    const auto answers = FileSystemAnswers::forThisProcess();
    return defaultScanFolders(readUserFolders(home, *answers), *answers);
}

// Only absolute values are taken; unset, empty, relative and "~" values give the fallback.
// Absolute ones lose repeated and trailing slashes, so "//data//cache" gives "/data/cache", while
// "/" stays "/".
TEST(UserFolders, BaseFoldersFollowOnlyAbsoluteSettings) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> rows{
        {std::nullopt, "/fallback"},
        {"", "/fallback"},
        {"relative/cache", "/fallback"},
        {"~/cache", "/fallback"},
        {"/data/cache", "/data/cache"},
        {"/data/cache//", "/data/cache"},
        {"//data//cache", "/data/cache"},
        {"/", "/"},
    };
    for (const auto& [value, expected] : rows) {
        // value_or labels the unset row "(unset)" so a failure names its row.
        EXPECT_EQ(xdgBaseFolder(value, "/fallback"), expected) << value.value_or("(unset)");
    }
}

// Only a quoted "$HOME/..." value counts, with escapes decoded and "." and empty components
// dropped. A later valid line replaces an earlier one, and a malformed one is skipped. The nulByte
// row passes length 28 (16 for the key, "=", the quote, "$HOME/a", the NUL, "b" and the closing
// quote), so the NUL stays inside the string instead of ending it.
TEST(UserFolders, UserDirsLinesBelowTheHomeFolder) {
    struct Row {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Row> rows{
        {"localised", "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n", kUserHome + "/İndirilenler"},
        {"asWritten",
         "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\nXDG_MUSIC_DIR=\"$HOME/Müzik\"\n",
         kUserHome + "/İndirilenler"},
        {"blanksAroundTheSign", "  XDG_DOWNLOAD_DIR = \"$HOME/Down loads\"", kUserHome + "/Down loads"},
        {"escapes", R"(XDG_DOWNLOAD_DIR="$HOME/My \"Files\" \\ here")", kUserHome + R"(/My "Files" \ here)"},
        {"emptyAndDotComponents", "XDG_DOWNLOAD_DIR=\"$HOME/./a//b/\"", kUserHome + "/a/b"},
        {"lastLineWins", "XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"$HOME/two\"\n",
         kUserHome + "/two"},
        {"malformedLaterLineIgnored", "XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"$HOME/two\n",
         kUserHome + "/one"},
        // The folder is switched off, or named in a form this reader does not follow.
        {"homeItself", "XDG_DOWNLOAD_DIR=\"$HOME/\"", std::nullopt},
        {"homeWithoutSlash", "XDG_DOWNLOAD_DIR=\"$HOME\"", std::nullopt},
        {"onlyDots", "XDG_DOWNLOAD_DIR=\"$HOME/./\"", std::nullopt},
        {"absolute", "XDG_DOWNLOAD_DIR=\"/srv/downloads\"", std::nullopt},
        {"climbsOut", "XDG_DOWNLOAD_DIR=\"$HOME/../bob/Downloads\"", std::nullopt},
        {"otherVariable", "XDG_DOWNLOAD_DIR=\"$HOMEDIR/x\"", std::nullopt},
        {"unquoted", "XDG_DOWNLOAD_DIR=$HOME/x", std::nullopt},
        {"commentedOut", "# XDG_DOWNLOAD_DIR=\"$HOME/x\"", std::nullopt},
        {"longerKey", "XDG_DOWNLOAD_DIRS=\"$HOME/x\"", std::nullopt},
        {"nulByte", std::string("XDG_DOWNLOAD_DIR=\"$HOME/a\0b\"", 28), std::nullopt},
        {"none", "", std::nullopt},
    };
    for (const auto& row : rows) {
        // row.name identifies which row failed.
        EXPECT_EQ(userDirsFolder(row.text, "XDG_DOWNLOAD_DIR", kUserHome), row.expected) << row.name;
    }
}

// The home is given with a trailing slash, and the variables come in cache, config, data, state
// order, as the expected record shows. The absolute cache and state values are used, the cache one
// without its trailing slash. The relative config and empty data values fall back to the home
// defaults. "$HOME/" for documents gives the default Documents folder rather than the home.
TEST(UserFolders, EveryFolderFromTheVariablesAndUserDirs) {
    const XdgBaseVariables variables{"/data/cache/", "relative", "", "/data/state"};
    const std::string userDirs =
        "XDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\nXDG_DOCUMENTS_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"$HOME/"
        "İndirilenler\"\n";
    // Made from text alone, nothing is resolved.
    const UserFolders expected{
        {kUserHome, "/data/cache", kUserHome + "/.config", kUserHome + "/.local/share", "/data/state",
         kUserHome + "/Masaüstü", kUserHome + "/Documents", kUserHome + "/İndirilenler"},
        std::nullopt};
    EXPECT_EQ(userFoldersFor(kUserHome + "/", variables, userDirs), expected);

    const UserFolders defaults{
        {kUserHome, kUserHome + "/.cache", kUserHome + "/.config", kUserHome + "/.local/share", kUserHome + "/.local/state",
         kUserHome + "/Desktop", kUserHome + "/Documents", kUserHome + "/Downloads"},
        std::nullopt};
    // defaultsFor builds the fixed layout under the home and carries no resolved form.
    EXPECT_EQ(UserFolders::defaultsFor(kUserHome), defaults);
}

TEST(UserFolders, ReadFromTheEnvironmentAndTheConfigurationFolder) {
    test::TempDir home;
    test::writeFile(home / "elsewhere/config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n");
    test::writeFile(home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Default config\"\n");
    const test::DefaultXdgFolders clean;
    {
        // The inner block ends both overrides before the relative setting below is tried.
        const test::ScopedEnv config("XDG_CONFIG_HOME", home / "elsewhere/config");
        const test::ScopedEnv cache("XDG_CACHE_HOME", home / "elsewhere/cache");
        const UserFolders folders = readFolders(home.path());
        // The download folder comes from the file under XDG_CONFIG_HOME, not the one under
        // ~/.config.
        EXPECT_EQ(folders.downloads, home / "İndirilenler");
        EXPECT_EQ(folders.cacheHome, home / "elsewhere/cache");
    }
    // A relative setting is ignored: the file is read from the default place.
    const test::ScopedEnv relative("XDG_CONFIG_HOME", "elsewhere/config");
    // The relative value is skipped, so the file under ~/.config supplies the download folder.
    EXPECT_EQ(readFolders(home.path()).downloads, home / "Default config");

    // The scan folders of a user who chose none: those that exist, the localised ones included.
    test::makeDirs(home / "Desktop");
    test::makeDirs(home / "Default config");
    // Documents is made a link to Desktop, so it exists and is listed. The download folder named
    // in the file ("Default config") is listed too.
    test::makeLink(home / "Desktop", home / "Documents");
    EXPECT_EQ(defaultFoldersOf(home.path()),
              (std::vector<std::string>{home / "Desktop", home / "Documents", home / "Default config"}));
    ::rmdir((home / "Desktop").c_str());
    // With Desktop removed the Documents link dangles, so both drop out and only the download
    // folder is left.
    EXPECT_EQ(defaultFoldersOf(home.path()), std::vector<std::string>{home / "Default config"});

    // xdg-user-dirs points a folder it has not made at the home itself, which is no scan folder (a
    // scan of the whole home), however it is written; nor is "/".
    test::makeLink(home.path(), home / "Documents-link");
    test::writeFile(home / ".config/user-dirs.dirs",
                    "XDG_DOWNLOAD_DIR=\"$HOME/\"\nXDG_DESKTOP_DIR=\"/\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents-link\"\n");
    EXPECT_EQ(defaultFoldersOf(home.path()), std::vector<std::string>{});
}

TEST(UserFolders, AHomeWrittenWithDoubledOrTrailingSlashesIsThePlainHome) {
    const test::DefaultXdgFolders defaults;
    // Each spelling collapses to "/home/al", both in defaultsFor and in homeFolder when it is read
    // from HOME.
    for (const char* written : {"/home//al", "//home/al/", "/home/al//", "/home///al///"}) {
        EXPECT_EQ(UserFolders::defaultsFor(written), UserFolders::defaultsFor(kUserHome)) << written;
        const test::ScopedEnv home("HOME", written);
        EXPECT_EQ(homeFolder(), kUserHome) << written;
    }
    test::TempDir dir;
    // The trailing "//" is dropped from a home read from disk. With no link in the way, forms()
    // holds only the defaults.
    const UserFolders read = readFolders(dir.path() + "//");
    EXPECT_EQ(read.home, dir.path());
    EXPECT_EQ(read.forms(), std::vector<UserFolderPaths>{UserFolders::defaultsFor(dir.path())});

    // Nothing else is made of it: ".." keeps its own handling, and "/" is still no home.
    EXPECT_EQ(UserFolders::defaultsFor("/home/../al").home, "/home/../al");
    EXPECT_EQ(UserFolders::defaultsFor("//").home, "/");
    const test::ScopedEnv root("HOME", "//");
    EXPECT_EQ(homeFolder(), "/");
}

TEST(UserFolders, ReadInTheirGivenAndResolvedForms) {
    // The home is a link, so is the data home inside it; the cache home does not exist yet.
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string real = dir / "disk/al";
    test::makeDirs(real + "/.local");
    test::makeDirs(dir / "big/share");
    test::makeLink(real, home);
    test::makeLink(dir / "big/share", real + "/.local/share");
    test::makeLink(dir / "gone/docs", real + "/Documents");  // dangling: resolved as far as it goes
    const test::DefaultXdgFolders defaults;

    const UserFolders folders = readFolders(home + "/");
    // Seen through its UserFolderPaths base, the read record equals the defaults for the link
    // path, so links change only the resolved form.
    EXPECT_EQ(static_cast<const UserFolderPaths&>(folders), UserFolders::defaultsFor(home));
    ASSERT_TRUE(folders.resolved.has_value());
    // The home resolves through its link to disk/al, and the data home through the inner link to
    // big/share.
    EXPECT_EQ(folders.resolved->home, real);
    EXPECT_EQ(folders.resolved->dataHome, dir / "big/share");
    // The cache home does not exist yet but is still placed under the real home.
    EXPECT_EQ(folders.resolved->cacheHome, real + "/.cache");
    EXPECT_EQ(folders.resolved->downloads, real + "/Downloads");
    // The dangling Documents link stays at its own path under the real home, not at its missing
    // target.
    EXPECT_EQ(folders.resolved->documents, real + "/Documents");
    // real() gives the resolved form when there is one.
    EXPECT_EQ(folders.real(), *folders.resolved);
    // forms() lists the given form first, then the resolved one.
    EXPECT_EQ(folders.forms(), (std::vector<UserFolderPaths>{folders, *folders.resolved}));
    // One Trash under the data home of each form: the given .local/share path and the resolved
    // big/share path.
    EXPECT_EQ(folders.homeTrashes(),
              (std::vector<std::string>{home + "/.local/share/Trash", dir / "big/share/Trash"}));

    // Without links both forms are one.
    const UserFolders plain = readFolders(dir / "big");
    // A home with no links yields a single form.
    EXPECT_EQ(plain.forms().size(), 1u);
    // real() then gives the folders as given.
    EXPECT_EQ(plain.real().home, dir / "big");
    // A record built by defaultsFor, which has no resolved form, yields the same single form as
    // one read from disk.
    EXPECT_EQ(UserFolders::defaultsFor(dir / "big").forms(), plain.forms());
}

// Links in the existing prefix are followed and a missing tail is kept after the resolved prefix.
// ".." after a link is taken from the link's target, so link/../link/inner gives real/inner. Paths
// without links, "/" and a path that does not exist come back unchanged.
TEST(UserFolders, ResolvedFolderPath) {
    test::TempDir dir;
    test::makeDirs(dir / "real/inner");
    test::makeLink(dir / "real", dir / "link");
    const std::pair<std::string, std::string> rows[] = {
        {dir / "link", dir / "real"},
        {dir / "link/inner", dir / "real/inner"},
        {dir / "link/missing/deeper", dir / "real/missing/deeper"},
        {dir / "link/../link/inner", dir / "real/inner"},
        {dir / "real/inner", dir / "real/inner"},
        {"/", "/"},
        {"/nonexistent-tovra-folder/x", "/nonexistent-tovra-folder/x"},
    };
    // Answers scripted to reply "answered" are used for every path in the rows.
    const auto answers = test::answersThatAllReply("", Reply::answered);
    for (const auto& [path, expected] : rows) {
        EXPECT_EQ(resolvedFolderPath(path, *answers), expected) << path;
    }
}

TEST(UserFolders, AFolderLinkedOntoAShareIsReadByWhatTheShareAnswers) {
    // The Download folder linked onto a share, by a link on the share itself: a share that never
    // answers, bindfs that answers, bindfs whose server stopped, a share that answers for its root and
    // never for a name, and a local folder. The folders are read
    // without waiting past the deadline: one that answered is followed like a local folder, one that
    // did not is written as far as it was read, and stays a scan folder, for the scan to tell whether it
    // answers. Answers that ask nothing (the window's) never ask, and leave every share unread.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const test::TempDir dir;
    const std::vector<std::string> kinds{"silent", "answering", "stopped", "root-only", "local"};
    for (const std::string& kind : kinds) {
        test::makeDirs(dir / kind);
        test::makeDirs(dir / ("home-" + kind + "/Documents"));
        // Each home's Downloads is a link to "<kind>/dl", and "dl" lies on the share or folder of
        // that kind.
        test::makeLink(dir / (kind + "/dl"), dir / ("home-" + kind + "/Downloads"));
    }
    // What the shares show, and the same on the local disk.
    for (const std::string& content : {dir / "source", dir / "local"}) {
        test::makeDirs(content + "/downloads");
        // "dl" is a relative link to "downloads", so following it gives "<kind>/downloads".
        test::makeLink("downloads", content + "/dl");
    }
    const auto seen =
        test::runWithShareKinds(dir.path(), std::chrono::seconds(10), [&](test::ShareKinds& shares) {
            shares.stopped.fallSilent(std::chrono::seconds(8));
            // The temporary folder prefix and its slash are stripped, so the expected text does
            // not depend on where the folder lies.
            const auto relative = [&](const std::string& path) { return path.substr(dir.path().size() + 1); };
            const auto line = [&](const std::string& kind, FileSystemAnswers& answers) {
                const UserFolders folders = readUserFolders(dir / ("home-" + kind), answers);
                // Each line holds the kind, the resolved download folder relative to dir, then the
                // last component of each scan folder.
                std::string out = kind + ": " + relative(folders.real().downloads) + ";";
                for (const std::string& folder : defaultScanFolders(folders, answers)) {
                    out += " " + FS::lastPathComponent(folder);
                }
                return out + "\n";
            };
            // shareDeadlines bounds how long each share is waited on.
            const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
            std::string out;
            for (const std::string& kind : kinds) {
                out += line(kind, *answers);
            }
            // Built over the same table but asking nothing, so even the answering share's link
            // stays unfollowed.
            const auto window = FileSystemAnswers::askingNothing(answers->table());
            return out + "asking nothing, " + line("answering", *window);
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen,
              "silent: silent/dl; Documents Downloads\n"
              "answering: answering/downloads; Documents Downloads\n"
              "stopped: stopped/dl; Documents Downloads\n"
              "root-only: root-only/dl; Documents Downloads\n"
              "local: local/downloads; Documents Downloads\n"
              "asking nothing, answering: answering/dl; Documents Downloads\n");
}

// Locations from the tables map onto this platform's folders. Application Support entries go under
// the config home, Caches entries under the cache home, and the store entry under the data home.
// Dot folders in the home stay unchanged, and entries with no counterpart give nullopt.
// test::foldersElsewhere moves the XDG folders, as the movedAway column shows.
TEST(HomeLocations, WhereEachLocationOfTheTablesLiesHere) {
    const UserFolders elsewhere = test::foldersElsewhere(kUserHome);
    struct Row {
        const char* location;
        std::optional<std::string> byDefault;
        std::optional<std::string> movedAway;
    };
    const std::vector<Row> rows{
        {"Library/Application Support/Code", kUserHome + "/.config/Code", "/data/config/Code"},
        {"Library/Application Support/Code - Insiders", kUserHome + "/.config/Code - Insiders",
         "/data/config/Code - Insiders"},
        {"Library/Application Support/Cursor", kUserHome + "/.config/Cursor", "/data/config/Cursor"},
        {".cache/huggingface", kUserHome + "/.cache/huggingface/hub", "/data/cache/huggingface/hub"},
        {"Library/Caches", kUserHome + "/.cache", "/data/cache"},
        {"Library/Caches/Yarn", kUserHome + "/.cache/yarn", "/data/cache/yarn"},
        {"Library/Caches/Homebrew", kUserHome + "/.cache/Homebrew", "/data/cache/Homebrew"},
        {"Library/Caches/org.swift.swiftpm", kUserHome + "/.cache/org.swift.swiftpm",
         "/data/cache/org.swift.swiftpm"},
        {"Library/Caches/pip", kUserHome + "/.cache/pip", "/data/cache/pip"},
        {"Library/pnpm/store", kUserHome + "/.local/share/pnpm/store", "/data/share/pnpm/store"},
        // Unchanged, wherever the XDG folders lie.
        {".npm/_cacache", kUserHome + "/.npm/_cacache", kUserHome + "/.npm/_cacache"},
        {".ollama/models", kUserHome + "/.ollama/models", kUserHome + "/.ollama/models"},
        {".android/avd", kUserHome + "/.android/avd", kUserHome + "/.android/avd"},
        // No meaning here.
        {"Library/Application Support/Claude/vm_bundles", std::nullopt, std::nullopt},
        {"Library/Caches/CocoaPods", std::nullopt, std::nullopt},
        {"Library/Logs", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        // Each row is checked against the default layout and against the moved one.
        EXPECT_EQ(homeLocation(row.location, UserFolders::defaultsFor(kUserHome)), row.byDefault)
            << row.location;
        EXPECT_EQ(homeLocation(row.location, elsewhere), row.movedAway) << row.location;
    }
}

}  // namespace
}  // namespace tovra

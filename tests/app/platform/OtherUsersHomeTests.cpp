#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "app/platform/OtherUsersHome.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

using Variables = std::map<std::string, std::string>;

EnvironmentValue valuesOf(const Variables& variables) {
    return [variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

TEST(OtherUsersHome, TheFoldersWrittenIntoFollowTheXdgVariablesThatHoldAbsolutePaths) {
    struct Row {
        const char* name;
        Variables variables;
        std::vector<std::string> folders;
    };
    const Row rows[] = {
        {"the home's own places",
         {},
         {"/h", "/h/.config", "/h/.config/autostart", "/h/.local/share", "/h/.local/share/tovra",
          "/h/.local/share/Trash", "/h/.cache", "/h/.local/state"}},
        {"variables with absolute paths, and the runtime folder",
         {{"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d//"},
          {"XDG_CACHE_HOME", "/k"},
          {"XDG_STATE_HOME", "/s"},
          {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"/h", "/c", "/c/autostart", "/d", "/d/tovra", "/d/Trash", "/k", "/s", "/run/user/1000"}},
        {"relative and empty values count as unset",
         {{"XDG_CONFIG_HOME", "c"}, {"XDG_DATA_HOME", ""}, {"XDG_RUNTIME_DIR", "run"}},
         {"/h", "/h/.config", "/h/.config/autostart", "/h/.local/share", "/h/.local/share/tovra",
          "/h/.local/share/Trash", "/h/.cache", "/h/.local/state"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(foldersWrittenInto("/h", valuesOf(row.variables)), row.folders) << row.name;
    }
}

// Root with a user's folders: decided by who owns each folder, or the nearest folder above it that
// exists, where it would be made. Nothing is made by asking.
TEST(OtherUsersHome, RootIsToldOfTheFirstFolderAnotherUserOwnsWhereverItLies) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give folders to another user";
    }
    test::TempDir dir;
    const uid_t uid = test::unprivilegedUid();
    const std::string theirs = dir / "theirs";
    const std::string roots = dir / "roots";
    test::makeDirs(theirs + "/.config");
    test::makeDirs(dir / "their-runtime");
    test::makeDirs(roots + "/.config");
    for (const std::string& path : {theirs, theirs + "/.config", dir / "their-runtime"}) {
        ASSERT_EQ(::chown(path.c_str(), uid, test::unprivilegedGid()), 0) << path;
    }
    ASSERT_EQ(::symlink(theirs.c_str(), (dir / "linked").c_str()), 0);
    struct Row {
        const char* name;
        uid_t runningAs;
        std::string home;
        Variables variables;
        std::optional<OtherUsersFolder> expected;
    };
    const std::vector<Row> rows{
        {"their home", 0, theirs, {}, OtherUsersFolder{theirs, uid}},
        {"their home given as root's link", 0, dir / "linked", {}, OtherUsersFolder{dir / "linked", uid}},
        {"root's home, their configuration folder",
         0,
         roots,
         {{"XDG_CONFIG_HOME", theirs + "/.config"}},
         OtherUsersFolder{theirs + "/.config", uid}},
        // Missing, it would be made in their home.
        {"root's home, their data home not made yet",
         0,
         roots,
         {{"XDG_DATA_HOME", theirs + "/.local/share"}},
         OtherUsersFolder{theirs + "/.local/share", uid}},
        {"root's home, their runtime folder",
         0,
         roots,
         {{"XDG_RUNTIME_DIR", dir / "their-runtime"}},
         OtherUsersFolder{dir / "their-runtime", uid}},
        {"root's own folders, some not made yet",
         0,
         roots,
         {{"XDG_CACHE_HOME", dir / "cache"}},
         std::nullopt},
        {"another user with their home", uid, theirs, {}, std::nullopt},
        {"another user with root's home", 1000, roots, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(
            otherUsersFolderForRoot(row.runningAs, foldersWrittenInto(row.home, valuesOf(row.variables))),
            row.expected)
            << row.name;
    }
    EXPECT_FALSE(test::pathExists(theirs + "/.local"));
    EXPECT_FALSE(test::pathExists(roots + "/.local"));
    EXPECT_FALSE(test::pathExists(dir / "cache"));
}

TEST(OtherUsersHome, AUserIsNamedByThePasswordDatabaseElseByNumber) {
    const passwd* nobody = ::getpwuid(test::unprivilegedUid());
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(userName(test::unprivilegedUid()), nobody->pw_name);
    EXPECT_EQ(userName(0), "root");
    // No such user on any system this runs on.
    ASSERT_EQ(::getpwuid(3'999'999'999u), nullptr);
    EXPECT_EQ(userName(3'999'999'999u), "3999999999");
}

TEST(OtherUsersHome, LeavingTheirFoldersPointsTheHomeAtRootsAndKeepsTheDisplaysKey) {
    const std::string roots = ::getpwuid(0)->pw_dir;
    for (const std::optional<std::string>& authority :
         {std::optional<std::string>(), std::optional<std::string>("/x/auth")}) {
        const test::ScopedEnv home("HOME", "/home/them");
        const test::ScopedEnv xauthority("XAUTHORITY", authority);
        const test::ScopedEnv config("XDG_CONFIG_HOME", "/home/them/.config");
        const test::ScopedEnv data("XDG_DATA_HOME", "/home/them/.local/share");
        const test::ScopedEnv cache("XDG_CACHE_HOME", "/home/them/.cache");
        const test::ScopedEnv state("XDG_STATE_HOME", "/home/them/.local/state");
        const test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        leaveOtherUsersFolders("/home/them");
        EXPECT_STREQ(std::getenv("HOME"), roots.c_str());
        EXPECT_STREQ(std::getenv("XAUTHORITY"), authority.value_or("/home/them/.Xauthority").c_str());
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            EXPECT_EQ(std::getenv(name), nullptr) << name;
        }
    }
}

}  // namespace
}  // namespace tovra::app

/*
 * Tests the checks that keep Tovra from running as root with another user's folders. They cover
 * which folders the XDG variables make it write into, who owns each folder or the nearest existing
 * folder above it, how a refusal is worded, and how a share that never answers is cut off by
 * deadlines. Tests that need root, /dev/fuse or bindfs skip without them, and the share tests run
 * their body in a child and compare the text it returns. Others check the repaired environment:
 * another user's folders left behind, a private runtime folder chosen, and the Wayland display
 * kept reachable. The last test runs the built program as root and checks the single line it
 * prints and its exit status.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/platform/ChildProcess.hpp"
#include "app/model/L10n.hpp"
#include "app/platform/OtherUsersHome.hpp"
#include "support/FileFixtures.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

using Variables = std::map<std::string, std::string>;

// The code under test reads these variables through the returned lookup, not through the process
// environment. A name missing from the map reads as unset. The map is captured by value, so the
// lookup outlives `variables`.
EnvironmentValue valuesOf(const Variables& variables) {
    return [variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

/// `text` with every `dir` in it written "~".
std::string shortened(std::string text, const std::string& dir) {
    // The search restarts one past the match, so a "~" just written is never matched again. For
    // example, dir "/tmp/x" turns "HOME=/tmp/x/silent" into "HOME=~/silent".
    for (auto at = text.find(dir); at != std::string::npos; at = text.find(dir, at + 1)) {
        text.replace(at, dir.size(), "~");
    }
    return text;
}

// The plain paths, in the form lookAtFolders takes.
std::vector<std::string> pathsOf(const std::vector<WrittenFolder>& folders) {
    std::vector<std::string> paths;
    for (const WrittenFolder& folder : folders) {
        paths.push_back(folder.folder);
    }
    return paths;
}

TEST(OtherUsersHome, TheFoldersWrittenIntoFollowTheXdgVariablesThatHoldAbsolutePaths) {
    struct Row {
        const char* name;
        Variables variables;
        std::vector<WrittenFolder> folders;
    };
    const WrittenFolder home{"/h", "HOME", "/h"};
    const auto inHome = [](const char* folder) { return WrittenFolder{folder, "HOME", "/h"}; };
    // Expected when no usable XDG variable is set: the home itself and seven folders below it,
    // each one put there by HOME with the value "/h".
    const std::vector<WrittenFolder> homesOwn{home,
                                              inHome("/h/.config"),
                                              inHome("/h/.config/autostart"),
                                              inHome("/h/.local/share"),
                                              inHome("/h/.local/share/tovra"),
                                              inHome("/h/.local/share/Trash"),
                                              inHome("/h/.cache"),
                                              inHome("/h/.local/state")};
    // Order matters, because whole vectors are compared. The second field names the variable, and
    // the third keeps its value exactly as given ("/d//"), while the folder itself is normalised
    // to "/d".
    const Row rows[] = {
        {"the home's own places", {}, homesOwn},
        // The runtime folder is no folder the application writes into: root gets one of its own.
        {"variables with absolute paths",
         {{"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d//"},
          {"XDG_CACHE_HOME", "/k"},
          {"XDG_STATE_HOME", "/s"},
          {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {home,
          {"/c", "XDG_CONFIG_HOME", "/c"},
          {"/c/autostart", "XDG_CONFIG_HOME", "/c"},
          {"/d", "XDG_DATA_HOME", "/d//"},
          {"/d/tovra", "XDG_DATA_HOME", "/d//"},
          {"/d/Trash", "XDG_DATA_HOME", "/d//"},
          {"/k", "XDG_CACHE_HOME", "/k"},
          {"/s", "XDG_STATE_HOME", "/s"}}},
        {"relative and empty values count as unset",
         {{"XDG_CONFIG_HOME", "c"}, {"XDG_DATA_HOME", ""}, {"XDG_RUNTIME_DIR", "run"}},
         homesOwn},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(foldersWrittenInto("/h", valuesOf(row.variables)), row.folders) << row.name;
    }
}

TEST(OtherUsersHome, ARefusalNamesItsFolderByTheVariableThatPutsItThere) {
    // Refusal texts are compared in English.
    L10n::apply(AppLanguage::en);
    const uid_t nobody = test::unprivilegedUid();
    const std::string name = ::getpwuid(nobody)->pw_name;
    struct Row {
        RootRefusal refusal;
        std::string text;
    };
    // The first three rows cover a folder that is a variable's own value, named "HOME=/home/al",
    // and one below it, named "path (HOME=/root)". The last row has no owner, meaning the folder
    // did not answer, so the text says "does not answer" and "its user" stands where a name would
    // be.
    const Row rows[] = {
        {{{"/home/al", "HOME", "/home/al"}, nobody},
         "Tovra is running as root, but HOME=/home/al belongs to " + name + ". Start Tovra as " + name +
             ", or as root with root's own environment (su -)."},
        {{{"/home/al/.config", "XDG_CONFIG_HOME", "/home/al/.config/"}, nobody},
         "Tovra is running as root, but XDG_CONFIG_HOME=/home/al/.config/ belongs to " + name +
             ". Start Tovra as " + name + ", or as root with root's own environment (su -)."},
        {{{"/root/.config/autostart", "HOME", "/root"}, nobody},
         "Tovra is running as root, but /root/.config/autostart (HOME=/root) belongs to " + name +
             ". Start Tovra as " + name + ", or as root with root's own environment (su -)."},
        {{{"/net/al", "HOME", "/net/al"}, std::nullopt},
         "Tovra is running as root, but HOME=/net/al does not answer: its disk or share is not responding, "
         "so whose folder it is cannot be told. Start Tovra as its user, or as root with root's own "
         "environment (su -)."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(refusalText(row.refusal).toStdString(), row.text);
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
    // Another user gets their home, its .config and a runtime folder, while everything under
    // `roots` stays root's.
    for (const std::string& path : {theirs, theirs + "/.config", dir / "their-runtime"}) {
        ASSERT_EQ(::chown(path.c_str(), uid, test::unprivilegedGid()), 0) << path;
    }
    // A link to their home: the refusal must name the link as given, while ownership is judged
    // through it.
    ASSERT_EQ(::symlink(theirs.c_str(), (dir / "linked").c_str()), 0);
    struct Row {
        const char* name;
        uid_t runningAs;
        std::string home;
        Variables variables;
        std::optional<RootRefusal> expected;
    };
    // runningAs 0 is root. The last two rows run as other users and expect no refusal even with
    // another user's or root's home, so only root is ever refused.
    const std::vector<Row> rows{
        {"their home", 0, theirs, {}, RootRefusal{{theirs, "HOME", theirs}, uid}},
        {"their home given as root's link",
         0,
         dir / "linked",
         {},
         RootRefusal{{dir / "linked", "HOME", dir / "linked"}, uid}},
        {"root's home, their configuration folder",
         0,
         roots,
         {{"XDG_CONFIG_HOME", theirs + "/.config"}},
         RootRefusal{{theirs + "/.config", "XDG_CONFIG_HOME", theirs + "/.config"}, uid}},
        // Missing, it would be made in their home.
        {"root's home, their data home not made yet",
         0,
         roots,
         {{"XDG_DATA_HOME", theirs + "/.local/share"}},
         RootRefusal{{theirs + "/.local/share", "XDG_DATA_HOME", theirs + "/.local/share"}, uid}},
        // What plain su and sudo -EH leave: root gets a runtime folder of its own instead.
        {"root's home, their runtime folder",
         0,
         roots,
         {{"XDG_RUNTIME_DIR", dir / "their-runtime"}},
         std::nullopt},
        {"root's own folders, some not made yet",
         0,
         roots,
         {{"XDG_CACHE_HOME", dir / "cache"}},
         std::nullopt},
        {"another user with their home", uid, theirs, {}, std::nullopt},
        {"another user with root's home", 1000, roots, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        // Empty deadlines are passed to lookAtFolders here; these folders are all local and
        // answer.
        const auto folders = foldersWrittenInto(row.home, valuesOf(row.variables));
        EXPECT_EQ(refusalForRoot(row.runningAs, folders, lookAtFolders(pathsOf(folders), {})), row.expected)
            << row.name;
    }
    // Looking creates nothing: the missing data home and cache are judged by the nearest folder
    // above them, and none of them appears afterwards.
    EXPECT_FALSE(test::pathExists(theirs + "/.local"));
    EXPECT_FALSE(test::pathExists(roots + "/.local"));
    EXPECT_FALSE(test::pathExists(dir / "cache"));
}

TEST(OtherUsersHome, AFolderOnAShareThatDoesNotAnswerRefusesRootByTheDeadline) {
    // Root's folders on a share that never answers, or in one that answers for its root only (a home
    // there, a cache there, a configuration folder linked there): each start check ends by the deadline
    // and a second, naming the folder. The controls: a local home of another user, refused as such, and
    // root's own home, which starts.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    test::TempDir dir;
    // The folders runWithShareKinds is given under dir, made before it is called, along with
    // root's own home and a home whose configuration folder is a link.
    for (const char* folder : {"source", "answering", "stopped", "silent", "roots/.config", "linking"}) {
        test::makeDirs(dir / folder);
    }
    // The link lies in the home and points into the silent share, so the home answers but its
    // configuration folder does not.
    test::makeLink(dir / "silent/config", dir / "linking/.config");
    test::makeDirs(dir / "theirs");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), test::unprivilegedUid(), test::unprivilegedGid()), 0);
    const std::string their = userName(test::unprivilegedUid());
    // Runs the body for at most 20 s; the result is its returned text, or nothing when the child
    // failed.
    const auto seen = test::runWithShareKinds(dir.path(), std::chrono::seconds(20), [&](test::ShareKinds&) {
        struct Row {
            const char* name;
            std::string home;
            Variables variables;
        };
        const Row rows[] = {
            {"home on the silent share", dir / "silent", {}},
            {"home in the root-only share", dir / "root-only/al", {}},
            {"cache on the silent share", dir / "roots", {{"XDG_CACHE_HOME", dir / "silent/cache"}}},
            {"configuration linked onto the silent share", dir / "linking", {}},
            {"their local home", dir / "theirs", {}},
            {"root's own home", dir / "roots", {}},
        };
        std::string out;
        for (const Row& row : rows) {
            // Each check is timed on its own and must end within kSilentShareDeadline plus a
            // second.
            const auto started = std::chrono::steady_clock::now();
            const RootStartCheck check =
                checkRootsFolders(row.home, valuesOf(row.variables), test::shareDeadlines());
            const auto took = std::chrono::steady_clock::now() - started;
            out += std::string(row.name) + ": ";
            if (!check.refusal) {
                out += "starts";
            } else {
                // The folder's name as the refusal gives it, with the temporary folder shortened
                // to "~" so the expected text is fixed.
                out += shortened(namedFolder(check.refusal->where), dir.path());
                out += check.refusal->owner ? " belongs to " + userName(*check.refusal->owner)
                                            : " does not answer";
            }
            // As expected below, the display key is not read in only the two rows where the home
            // itself does not answer.
            out += check.mayReadHomesDisplayKey ? ", key read" : ", key not read";
            out += took < test::kSilentShareDeadline + std::chrono::seconds(1) ? ", in time\n" : ", late\n";
        }
        return out;
    });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen,
              "home on the silent share: HOME=~/silent does not answer, key not read, in time\n"
              "home in the root-only share: HOME=~/root-only/al does not answer, key not read, in time\n"
              "cache on the silent share: XDG_CACHE_HOME=~/silent/cache does not answer, key read, in time\n"
              "configuration linked onto the silent share: ~/linking/.config (HOME=~/linking) does not "
              "answer, key read, in time\n"
              "their local home: HOME=~/theirs belongs to " +
                  their +
                  ", key read, in time\n"
                  "root's own home: starts, key read, in time\n");
}

TEST(OtherUsersHome, ALookHeldPastItsBoundCountsAsNotAnsweredAndIsLeftBehind) {
    // The looking child held (stopped here, as the kernel would hold it on a share that answered its
    // question and then fell silent) while it asks a share that never answers: the start waits the
    // longest deadline and a second, then goes on with that folder and the ones after it not answered,
    // the child killed and left to end.
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    }
    test::TempDir dir;
    test::makeDirs(dir / "share");
    const auto seen = test::runWithSilentShareAt(dir / "share", std::chrono::seconds(20), [&] {
        // /proc/self/comm ends in a newline, which is trimmed so the name can be matched against
        // children.
        std::string command = test::readFile("/proc/self/comm");
        command.erase(command.find_last_not_of('\n') + 1);
        // Written by the holder thread and read after the join; -1 means no child was ever
        // stopped.
        std::atomic<pid_t> held = -1;
        // The holder polls every 2 ms for a child of this process with that command name, stops
        // the first one SIGSTOP reaches and records its pid. The stop token ends the polling if no
        // child ever appears.
        std::jthread holder([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                for (const pid_t child : test::childrenOf(::getpid(), command)) {
                    if (::kill(child, SIGSTOP) == 0) {
                        held = child;
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // Every deadline short, the waking disk's too: the bound is 1.2 s.
        const AnswerDeadlines deadlines(std::chrono::milliseconds(200),
                                        {{"fuseblk", std::chrono::milliseconds(200)}});
        const auto started = std::chrono::steady_clock::now();
        // The share folder, then the temporary folder, which would answer on its own. Both are
        // expected unanswered, because the folders after the held look are given up on as well.
        const auto looks = lookAtFolders({dir / "share/al", dir.path()}, deadlines);
        const auto took = std::chrono::steady_clock::now() - started;
        holder.request_stop();
        holder.join();
        if (held < 0) {
            return std::string("the child was never held");
        }
        std::string out;
        for (const FolderLook& look : looks) {
            out += look.answered ? "answered, " : "not answered, ";
        }
        // The window runs from the 1.2 s bound to a second past it.
        const bool inItsBound =
            took >= std::chrono::milliseconds(1200) && took < std::chrono::milliseconds(2200);
        out += inItsBound ? "within its bound, " : "after " + std::to_string(took.count()) + " ns, ";
        // Killed: a zombie of this process's, at once or soon after.
        for (int tries = 0; tries < 100; ++tries) {
            const std::string status = test::readFile("/proc/" + std::to_string(held) + "/stat");
            const auto close = status.rfind(')');
            if (close == std::string::npos || status.substr(close + 2, 1) == "Z") {
                return out + "the child ended";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return out + "the child lives on";
    });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen, "not answered, not answered, within its bound, the child ended");
}

TEST(OtherUsersHome, AUserIsNamedByThePasswordDatabaseElseByNumber) {
    const passwd* nobody = ::getpwuid(test::unprivilegedUid());
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(userName(test::unprivilegedUid()), nobody->pw_name);
    EXPECT_EQ(userName(0), "root");
    // No such user on any system this runs on.
    ASSERT_EQ(::getpwuid(3'999'999'999u), nullptr);
    // With no password entry, the user is named by the decimal uid.
    EXPECT_EQ(userName(3'999'999'999u), "3999999999");
}

TEST(OtherUsersHome, LeavingTheirFoldersPointsTheHomeAtRootsAndKeepsTheDisplaysKeyWhereItAnswered) {
    // Root's home from the password database: HOME must end up as exactly this.
    const std::string roots = ::getpwuid(0)->pw_dir;
    struct Row {
        std::optional<std::string> authority;
        bool mayReadHomesKey;
        std::optional<std::string> expectedAuthority;
    };
    // With XAUTHORITY unset, it is pointed at the old home's .Xauthority only when the key may be
    // read. A set XAUTHORITY is kept either way.
    const Row rows[] = {
        {std::nullopt, true, "/home/them/.Xauthority"},
        {std::nullopt, false, std::nullopt},
        {"/x/auth", true, "/x/auth"},
        {"/x/auth", false, "/x/auth"},
    };
    for (const Row& row : rows) {
        const test::ScopedEnv home("HOME", "/home/them");
        const test::ScopedEnv xauthority("XAUTHORITY", row.authority);
        const test::ScopedEnv config("XDG_CONFIG_HOME", "/home/them/.config");
        const test::ScopedEnv data("XDG_DATA_HOME", "/home/them/.local/share");
        const test::ScopedEnv cache("XDG_CACHE_HOME", "/home/them/.cache");
        const test::ScopedEnv state("XDG_STATE_HOME", "/home/them/.local/state");
        leaveOtherUsersFolders("/home/them", row.mayReadHomesKey);
        EXPECT_STREQ(std::getenv("HOME"), roots.c_str());
        const char* authority = std::getenv("XAUTHORITY");
        EXPECT_EQ(authority ? std::optional<std::string>(authority) : std::nullopt, row.expectedAuthority);
        // Every XDG folder variable is unset, so root's defaults apply afterwards.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            EXPECT_EQ(std::getenv(name), nullptr) << name;
        }
    }
}

TEST(OtherUsersHome, ARuntimeFolderOfItsOwnIsTheUsersPrivateFolder) {
    // The preferred folder where it is the user's with mode 0700; else the fallback, made or made
    // private where it is the user's; else a fresh one beside it.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give folders to another user";
    }
    test::TempDir dir;
    // Makes a folder under dir with the given mode and owner, group 0, and returns its path.
    const auto folder = [&](const std::string& name, mode_t mode, uid_t owner) {
        test::makeDirs(dir / name);
        EXPECT_EQ(::chmod((dir / name).c_str(), mode), 0);
        EXPECT_EQ(::chown((dir / name).c_str(), owner, 0), 0);
        return dir / name;
    };
    const uid_t nobody = test::unprivilegedUid();
    const std::string own = folder("own", 0700, 0);
    const std::string open = folder("open", 0755, 0);
    const std::string theirs = folder("theirs", 0700, nobody);
    const std::string fallbackOpen = folder("fallback-open", 0755, 0);
    test::makeLink(own, dir / "link");

    // A root-owned 0700 preferred folder is used as it is, and the fallback is not touched.
    EXPECT_EQ(privateRuntimeFolder(own, dir / "unused"), own);
    // A link is not accepted as the preferred folder even though it points at a good one, so the
    // missing fallback is made instead.
    EXPECT_EQ(privateRuntimeFolder(dir / "link", dir / "made"), dir / "made");
    // An open preferred folder is passed over for the root-owned fallback, which is made 0700, as
    // checked below.
    EXPECT_EQ(privateRuntimeFolder(open, fallbackOpen), fallbackOpen);
    // A fallback owned by another user, or one that is a link, gives way to a fresh folder named
    // after it plus "-". It must be a real directory, owned by root, with mode 0700.
    for (const std::string& fallback : {theirs, dir / "link"}) {
        const auto fresh = privateRuntimeFolder(dir / "missing", fallback);
        ASSERT_TRUE(fresh.has_value());
        EXPECT_TRUE(fresh->starts_with(fallback + "-")) << *fresh;
        struct stat status {};
        ASSERT_EQ(::lstat(fresh->c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
    for (const std::string& made : {dir / "made", fallbackOpen}) {
        struct stat status {};
        ASSERT_EQ(::lstat(made.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
    }
    struct stat status {};
    // The other user's fallback keeps its owner and mode: a fresh folder is made beside it, and it
    // is never taken over.
    ASSERT_EQ(::stat(theirs.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, nobody) << "another user's folder is left as it was";
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST(OtherUsersHome, RootsOwnRuntimeFolderKeepsTheWindowWhereItWouldHaveBeenDrawn) {
    struct Row {
        const char* name;
        std::optional<std::string> runtime;
        std::optional<std::string> wayland;
        std::optional<std::string> own;
        std::optional<std::string> expectedRuntime;
        std::optional<std::string> expectedWayland;
    };
    // When the runtime folder is switched, a relative WAYLAND_DISPLAY is made absolute under the
    // old folder so the same socket is still found. An absolute display, an unset runtime folder
    // or root's own folder leave the display unchanged. With no folder of its own, both variables
    // end up unset.
    const Row rows[] = {
        {"the user's, a display in it", "/run/user/1000", "wayland-0", "/run/user/0", "/run/user/0",
         "/run/user/1000/wayland-0"},
        {"the user's, a display by its path", "/run/user/1000", "/tmp/w", "/run/user/0", "/run/user/0",
         "/tmp/w"},
        {"unset", std::nullopt, "wayland-0", "/run/user/0", "/run/user/0", "wayland-0"},
        {"root's own already", "/run/user/0", "wayland-0", "/run/user/0", "/run/user/0", "wayland-0"},
        {"none to be had", "/run/user/1000", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        const test::ScopedEnv runtime("XDG_RUNTIME_DIR", row.runtime);
        const test::ScopedEnv wayland("WAYLAND_DISPLAY", row.wayland);
        useRuntimeFolder(row.own);
        const auto value = [](const char* name) {
            const char* text = std::getenv(name);
            return text ? std::optional<std::string>(text) : std::nullopt;
        };
        EXPECT_EQ(value("XDG_RUNTIME_DIR"), row.expectedRuntime) << row.name;
        EXPECT_EQ(value("WAYLAND_DISPLAY"), row.expectedWayland) << row.name;
    }
}

/// The built program, run as root with `variables` as its only environment and a display that cannot
/// be opened: what it printed, its exit status and how long it took to print its first line.
struct ProgramRun {
    // Everything the program wrote on either stream, in arrival order.
    std::string errors;
    int status = -1;
    // Zero means no newline has been seen yet; it is set once, at the first newline.
    std::chrono::steady_clock::duration tookToSay{};
};

ProgramRun runProgram(const Variables& variables) {
    // The program gets only these entries and `variables`, nothing inherited from the test's own
    // environment.
    std::vector<std::string> environment{"DISPLAY=:4711", "LANG=C.UTF-8"};
    for (const auto& [name, value] : variables) {
        environment.push_back(name + "=" + value);
    }
    ProgramRun run;
    const auto started = std::chrono::steady_clock::now();
    auto spawned = ChildProcess::spawn(TOVRA_APP_PATH, {"tovra"}, environment);
    // spawn yields a variant; no ChildProcess in it means the program did not start.
    auto* program = std::get_if<ChildProcess>(&spawned);
    if (program == nullptr) {
        run.errors = "did not start";
        return run;
    }
    // Reads in 50 ms slices until the output closes, then reaps the program for its exit status.
    while (program->isOutputOpen()) {
        program->readAvailable(std::chrono::milliseconds(50),
                               [&](ChildProcess::Stream, std::string_view data) {
                                   run.errors.append(data);
                                   if (run.tookToSay == std::chrono::steady_clock::duration{} &&
                                       run.errors.find('\n') != std::string::npos) {
                                       run.tookToSay = std::chrono::steady_clock::now() - started;
                                   }
                               });
    }
    run.status = program->reap();
    return run;
}

TEST(TheProgramAsRoot, SaysWhyItDoesNotStartBeforeAnythingWaitsOrQtSpeaks) {
    // Started by root with another user's local home (the control), with a home on a share that never
    // answers and in one that answers only for its root, on a display it cannot open: the line comes
    // alone, for a share by the deadline and a second after the control's (which is the program's own
    // start), and the program ends with 1 without Qt's abort.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    test::TempDir dir;
    for (const char* folder : {"source", "answering", "stopped", "silent"}) {
        test::makeDirs(dir / folder);
    }
    test::makeDirs(dir / "theirs");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), test::unprivilegedUid(), test::unprivilegedGid()), 0);
    const std::string their = userName(test::unprivilegedUid());
    const auto seen = test::runWithShareKinds(dir.path(), std::chrono::seconds(30), [&](test::ShareKinds&) {
        std::string out;
        std::optional<std::chrono::steady_clock::duration> control;
        // The other user's local home comes first and is the control: its time to the first line
        // is the program's own start, which the two share homes are measured against.
        for (const std::string& home : {dir / "theirs", dir / "silent", dir / "root-only/al"}) {
            const ProgramRun run = runProgram({{"HOME", home}, {"XDG_RUNTIME_DIR", dir / "theirs"}});
            // Each home is shown relative to the temporary folder, so the expected text is fixed.
            out += home.substr(dir.path().size()) + ": status " + std::to_string(run.status) + ", ";
            if (!control) {
                control = run.tookToSay;
            } else if (run.tookToSay < *control + kAnswerDeadline + std::chrono::seconds(1)) {
                out += "in time, ";
            } else {
                out += "late (" + std::to_string(run.tookToSay / std::chrono::milliseconds(1)) +
                       " ms, the control " + std::to_string(*control / std::chrono::milliseconds(1)) +
                       " ms), ";
            }
            out += run.errors;
        }
        return out;
    });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    const auto notAnswering = [&](const std::string& home) {
        return "tovra: Tovra is running as root, but HOME=" + home +
               " does not answer: its disk or share is not responding, so whose folder it is cannot be told. "
               "Start Tovra as its user, or as root with root's own environment (su -).\n";
    };
    // Each run must print exactly one refusal line, prefixed "tovra: ", and end with status 1.
    EXPECT_EQ(*seen, "/theirs: status 1, tovra: Tovra is running as root, but HOME=" + dir / "theirs" +
                         " belongs to " + their + ". Start Tovra as " + their +
                         ", or as root with root's own environment (su -).\n"
                         "/silent: status 1, in time, " +
                         notAnswering(dir / "silent") + "/root-only/al: status 1, in time, " +
                         notAnswering(dir / "root-only/al"));
}

}  // namespace
}  // namespace tovra::app

/*
 * Checks how the proc-filesystem reader turns process entries into ProcessInfoSnapshot records. It
 * first tests the pure parsers for command lines, executable links and sandbox info text. It then
 * runs readProcessTable over fake trees of files and symlinks built in a temporary directory, and
 * finally lists the real system through SystemProcessListing. The fake trees show how a
 * ProcessInterest limits which fields are read for each process. The real listings use forked
 * children for an unreaped child, a freshly started program and, as root, a process seen by an
 * unprivileged user. A field that cannot be read stays empty; the process and the table are still
 * kept.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TovraCore/engine/SystemProcessListing.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/ProcFS.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using Args = std::vector<std::string>;
using namespace std::string_literals;

// Linear search by pid. It returns a pointer into table.processes, valid only while that table
// lives unchanged, or nullptr when the pid is not listed.
const ProcessInfoSnapshot* find(const ProcessTable& table, std::int32_t pid) {
    const auto it = std::find_if(table.processes.begin(), table.processes.end(),
                                 [&](const ProcessInfoSnapshot& p) { return p.pid == pid; });
    return it == table.processes.end() ? nullptr : &*it;
}

TEST(ProcFS, CommandLines) {
    // Each pair is raw cmdline bytes and the arguments expected. The s suffix keeps embedded NULs
    // that would otherwise end the literal. Empty fields between NULs are kept, so "a\0\0b\0"
    // gives three arguments with an empty middle one, while the trailing NUL adds none. Empty
    // input gives no arguments. In the last case the byte that is not UTF-8 is replaced rather
    // than passed through.
    const std::vector<std::pair<std::string, Args>> cases{
        {"", {}},
        {"sleep\0"s
         "30\0"s,
         {"sleep", "30"}},
        {"a\0\0b\0"s, {"a", "", "b"}},
        // A process that rewrote its title leaves one unterminated string.
        {"worker: idle (main)", {"worker: idle (main)"}},
        {"ok\0\xff\0"s, {"ok", "\xEF\xBF\xBD"}},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(ProcFS::parseCommandLine(bytes), expected);
    }
}

TEST(ProcFS, ExecutableLinks) {
    // The " (deleted)" suffix the kernel adds for a removed executable is stripped; a plain path
    // comes back unchanged.
    EXPECT_EQ(ProcFS::executablePathFromLink("/usr/share/code/code (deleted)"), "/usr/share/code/code");
    EXPECT_EQ(ProcFS::executablePathFromLink("/usr/bin/node"), "/usr/bin/node");
}

TEST(ProcFS, FlatpakApplicationIDs) {
    // The id is taken only from the name key inside the [Application] section, so a name in an
    // earlier section is ignored. Spaces around the key and the value are trimmed. A value holding
    // characters such as "$(" is refused. A missing section, a missing key or empty text gives
    // nullopt.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"[Application]\nname=org.example.Editor\nruntime=runtime/org.example.Platform/x86_64/23\n"
         "\n[Instance]\ninstance-id=123\n",
         "org.example.Editor"},
        {"[Instance]\nname=not.this.one\n[Application]\n name = org.example.Chat \n", "org.example.Chat"},
        {"[Runtime]\nname=org.example.Platform\n", std::nullopt},
        {"[Application]\nname=org.example.$(evil)\n", std::nullopt},
        {"[Application]\nruntime=x\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // Streaming the input makes a failing case identifiable in the output.
        EXPECT_EQ(ProcFS::parseFlatpakAppID(text), expected) << text;
    }
}

TEST(ProcFS, ReadsAFakeProcessTree) {
    test::TempDir dir;
    // The root is a parameter of readProcessTable, so a fake tree under a temporary directory
    // stands in for the real one.
    const std::string proc = dir / "proc";
    test::writeFile(proc + "/1/cmdline", "init\0splash\0"s);
    ASSERT_EQ(::symlink("/usr/lib/systemd/systemd", (proc + "/1/exe").c_str()), 0);
    ASSERT_EQ(::symlink("/", (proc + "/1/cwd").c_str()), 0);
    test::makeDirs(proc + "/42");  // a process that cannot be inspected
    // An empty cmdline file yields a present but empty argument list (Args{} below), unlike pid
    // 42, whose missing file leaves the arguments absent.
    test::writeFile(proc + "/77/cmdline", "");
    ASSERT_EQ(::symlink("/app/bin/chat (deleted)", (proc + "/77/exe").c_str()), 0);
    test::writeFile(dir / "sandbox/.flatpak-info", "[Application]\nname=org.example.Chat\n");
    // The application id is read from the info file under the process's root link, which here
    // points at the sandbox directory.
    ASSERT_EQ(::symlink((dir / "sandbox").c_str(), (proc + "/77/root").c_str()), 0);
    // None of these entries counts as a process: a non-numeric name, pid 0, a number above the
    // int32 range (2147483647) and the self link. That is why exactly three processes are
    // expected.
    test::makeDirs(proc + "/net");
    test::makeDirs(proc + "/0");
    test::makeDirs(proc + "/99999999999");
    ASSERT_EQ(::symlink("1", (proc + "/self").c_str()), 0);

    // With no interest given, every field is read, as the pid 1 result shows.
    const ProcessTable table = ProcFS::readProcessTable(proc);
    EXPECT_TRUE(table.listed);
    ASSERT_EQ(table.processes.size(), 3u);
    EXPECT_EQ(*find(table, 1),
              (ProcessInfoSnapshot{1, "/usr/lib/systemd/systemd", Args{"init", "splash"}, "/", {}}));
    EXPECT_EQ(*find(table, 42), (ProcessInfoSnapshot{42, {}, {}, {}, {}}));
    EXPECT_EQ(*find(table, 77), (ProcessInfoSnapshot{77, "/app/bin/chat", Args{}, {}, "org.example.Chat"}));
}

// A listing for one item's check: of a process whose executable none of the names asked for matches,
// only the executable is read; a sandboxed application's id only when ids are asked for.
TEST(ProcFS, ReadsOfEachProcessOnlyWhatTheInterestAsksFor) {
    test::TempDir dir;
    const std::string proc = dir / "proc";
    // Each fake process gets its executable path followed by "--flag" as cmdline, plus exe and cwd
    // links.
    const auto addProcess = [&](int pid, const std::string& exe, const std::string& cwd) {
        test::writeFile(proc + "/" + std::to_string(pid) + "/cmdline", exe + "\0--flag\0"s);
        ASSERT_EQ(::symlink(exe.c_str(), (proc + "/" + std::to_string(pid) + "/exe").c_str()), 0);
        ASSERT_EQ(::symlink(cwd.c_str(), (proc + "/" + std::to_string(pid) + "/cwd").c_str()), 0);
    };
    addProcess(1, "/usr/lib/systemd/systemd", "/");
    addProcess(10, "/usr/bin/node", "/work/app");
    addProcess(20, "/opt/Thunderbird/THUNDERBIRD", "/home");
    addProcess(30, "/usr/lib/python3.11/bin/python3", "/tmp");
    addProcess(77, "/app/bin/chat", "/app");
    test::writeFile(dir / "sandbox/.flatpak-info", "[Application]\nname=org.example.Chat\n");
    ASSERT_EQ(::symlink((dir / "sandbox").c_str(), (proc + "/77/root").c_str()), 0);

    // whole is a fully read process; exeOnly is one where only the executable link was read.
    const auto whole = [](int pid, const std::string& exe, const std::string& cwd,
                          std::optional<std::string> id = {}) {
        return ProcessInfoSnapshot{pid, exe, Args{exe, "--flag"}, cwd, std::move(id)};
    };
    const auto exeOnly = [](int pid, const std::string& exe) {
        return ProcessInfoSnapshot{pid, exe, {}, {}, {}};
    };
    struct Case {
        const char* name;
        // As used below, the three members are executable names, path fragments, and whether
        // application ids are wanted.
        ProcessInterest interest;
        std::vector<ProcessInfoSnapshot> expected;
    };
    // An empty interest reads nothing at all, not even the executable. Name matching ignores case
    // ("thunderbird" matches the upper-case file), and "/python" matches as a part of the path.
    // Asking for ids reads in full only the process that has one.
    const std::vector<Case> cases{
        {"nothing",
         {},
         {{1, {}, {}, {}, {}},
          {10, {}, {}, {}, {}},
          {20, {}, {}, {}, {}},
          {30, {}, {}, {}, {}},
          {77, {}, {}, {}, {}}}},
        {"aName",
         {{"node"}, {}, false},
         {exeOnly(1, "/usr/lib/systemd/systemd"), whole(10, "/usr/bin/node", "/work/app"),
          exeOnly(20, "/opt/Thunderbird/THUNDERBIRD"), exeOnly(30, "/usr/lib/python3.11/bin/python3"),
          exeOnly(77, "/app/bin/chat")}},
        {"aNameInAnotherCaseAndAPathPart",
         {{"thunderbird"}, {"/python"}, false},
         {exeOnly(1, "/usr/lib/systemd/systemd"), exeOnly(10, "/usr/bin/node"),
          whole(20, "/opt/Thunderbird/THUNDERBIRD", "/home"),
          whole(30, "/usr/lib/python3.11/bin/python3", "/tmp"), exeOnly(77, "/app/bin/chat")}},
        {"applicationIDs",
         {{}, {}, true},
         {exeOnly(1, "/usr/lib/systemd/systemd"), exeOnly(10, "/usr/bin/node"),
          exeOnly(20, "/opt/Thunderbird/THUNDERBIRD"), exeOnly(30, "/usr/lib/python3.11/bin/python3"),
          whole(77, "/app/bin/chat", "/app", "org.example.Chat")}},
    };
    for (const Case& c : cases) {
        ProcessTable table = ProcFS::readProcessTable(proc, c.interest);
        EXPECT_TRUE(table.listed) << c.name;
        // The tests do not rely on the listing's order; sorting by pid makes the comparison
        // independent of it.
        std::sort(table.processes.begin(), table.processes.end(),
                  [](const auto& a, const auto& b) { return a.pid < b.pid; });
        EXPECT_EQ(table.processes, c.expected) << c.name;
    }
}

TEST(ProcFS, ATableThatCannotBeReadIsNotAnEmptyOne) {
    test::TempDir dir;
    test::makeDirs(dir / "empty/net");
    // A root that does not exist and one holding only a non-numeric entry both give listed false.
    // This way an unreadable table can be told apart from a readable one that has no processes.
    for (const auto& root : {dir / "missing", dir / "empty"}) {
        const ProcessTable table = ProcFS::readProcessTable(root);
        EXPECT_FALSE(table.listed) << root;
        EXPECT_TRUE(table.processes.empty()) << root;
    }
}

TEST(ProcFS, ProcessesThatEndDuringTheListingKeepWhatWasRead) {
    test::TempDir dir;
    const std::string proc = dir / "proc";
    // The tree ends up with three entries: pid 1 with only a cmdline, 123 as a dangling link, and
    // 124 with only an exe link.
    test::writeFile(proc + "/1/cmdline", "init\0"s);
    // Listed, then gone before anything of it was read: the entry leads nowhere.
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (proc + "/123").c_str()), 0);
    // Gone after its executable was read.
    test::makeDirs(proc + "/124");
    ASSERT_EQ(::symlink("/usr/bin/node", (proc + "/124/exe").c_str()), 0);

    const ProcessTable table = ProcFS::readProcessTable(proc);
    EXPECT_TRUE(table.listed);
    ASSERT_EQ(table.processes.size(), 3u);
    // The entry that leads nowhere is still kept, with nothing but its pid.
    EXPECT_EQ(*find(table, 123), (ProcessInfoSnapshot{123, {}, {}, {}, {}}));
    EXPECT_EQ(*find(table, 124), (ProcessInfoSnapshot{124, "/usr/bin/node", {}, {}, {}}));

    // In the real table: a child that has ended but is not yet reaped has no executable or folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    siginfo_t info{};
    // WNOWAIT waits for the exit but leaves the child unreaped, so it stays in the table during
    // the listing; the waitpid after the listing reaps it.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    const ProcessTable real = SystemProcessListing{}.list();
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(real.listed);
    const auto* ended = find(real, child);
    ASSERT_NE(ended, nullptr);
    EXPECT_FALSE(ended->executablePath);
    EXPECT_FALSE(ended->workingDirectory);
}

TEST(SystemProcessListing, SeesARunningProcessWithItsDetails) {
    test::TempDir dir;
    // The executable link shows the resolved path, so the expected value is canonicalised; the
    // literal path is the fallback when resolving fails.
    const std::string sleepPath = FS::canonicalPath("/bin/sleep").value_or("/bin/sleep");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Running inside the temporary directory fixes the expected working directory. If chdir or
        // execl fails, the child exits with 127, never matches, and the loop runs out.
        if (::chdir(dir.path().c_str()) == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    // Wait until the child runs the program, not the copy of this one; a listing taken while it
    // executes may mix the old and the new program's details.
    const ProcessInfoSnapshot expected{child, sleepPath, Args{"sleep", "60"}, dir.path(), {}};
    ProcessTable table;
    // Up to 500 polls 10 ms apart, about five seconds, until the listed snapshot equals the
    // expected one.
    for (int attempt = 0; attempt < 500; ++attempt) {
        table = SystemProcessListing{}.list();
        const auto* snapshot = find(table, child);
        if (snapshot != nullptr && *snapshot == expected) {
            break;
        }
        ::usleep(10'000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    EXPECT_TRUE(table.listed);
    const auto* snapshot = find(table, child);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(*snapshot, expected);
    // The listing also includes the test process itself.
    EXPECT_NE(find(table, ::getpid()), nullptr);
}

TEST(SystemProcessListing, OtherUsersProcessesKeepWhatCannotBeRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to look at a process of another user";
    }
    const std::int32_t parent = ::getpid();  // owned by root, looked at as an unprivileged user
    // runUnprivileged runs the lambda as another, unprivileged user and returns its string, or
    // nothing on failure.
    const auto outcome = test::runUnprivileged([&] {
        const ProcessTable table = SystemProcessListing{}.list();
        const auto* snapshot = find(table, parent);
        if (snapshot == nullptr) {
            return std::string("missing");
        }
        // This builds a summary such as "listed - - args". The expected result is that the
        // root-owned process is still listed, its exe and cwd cannot be read, and its arguments
        // can.
        return std::string(table.listed ? "listed" : "unlisted") +
               (snapshot->executablePath ? " exe" : " -") + (snapshot->workingDirectory ? " cwd" : " -") +
               (snapshot->arguments ? " args" : " -");
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, "listed - - args");
}

}  // namespace
}  // namespace tovra

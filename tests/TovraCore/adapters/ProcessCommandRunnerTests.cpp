/*
 * Tests ProcessCommandRunner by pointing its docker and tmutil candidates at scripts or links in a
 * per-test temporary folder and checking each CommandResult: exit status, both streams,
 * truncation, the timeout flag and the signal. The tests cover the child's environment,
 * descriptors and signal state, per-stream output limits, time limits that stop the whole process
 * group, cancellation, launch failure, and which candidate paths pass the runner's trust checks.
 * The fixture rewrites one script per case, and run builds a fresh runner for each call. Scripts
 * that leave a background grandchild write its pid to a file, and recordedPid, isRunning and
 * waitUntil then poll /proc until that process has ended.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "support/CommandPrinters.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 4194304 bytes, the default per-stream limit, and also the exact length of the cut output
// expected in the flood test.
constexpr std::int64_t kFourMiB = 4 * 1024 * 1024;
/// Generous bounds: these tests check that runs end, not how fast.
constexpr CommandTimeout kAmpleTimeout{60};
// Serves both as the polling bound of waitUntil and as the upper bound on how long any run may
// take.
constexpr auto kMustEndWithin = 30s;

// A failing ASSERT here returns only from this helper, not from the calling test. Tests pass modes
// such as 0644, 0775 or 0757 to make a file the runner refuses.
void makeExecutable(const std::string& path, const std::string& content, mode_t mode = 0755) {
    test::writeFile(path, content);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

/// Lines of `text`, sorted.
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // Sorting makes the comparison independent of the order in which env or /proc prints its
    // lines.
    std::sort(lines.begin(), lines.end());
    return lines;
}

/// Whether the process still runs (a zombie left for an init that does not reap counts as ended).
bool isRunning(pid_t pid) {
    // The state letter is the field after the last ')' and a space, so it sits at close + 2; rfind
    // is used because the command name inside the parentheses may itself contain ')'. With no ')'
    // or nothing after it, the process counts as not running.
    const std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Polls every 20 ms and returns false once kMustEndWithin (30 s) has passed, so callers wrapping
// it in EXPECT_TRUE fail instead of hanging.
bool waitUntil(const std::function<bool()>& condition) {
    const auto giveUp = Clock::now() + kMustEndWithin;
    while (!condition()) {
        if (Clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

/// A runner whose only `docker` is a script in a temporary folder of the test's own.
class ProcessCommandRunnerTest : public ::testing::Test {
protected:
    // The folder is set to 0755 explicitly because the runner refuses candidates in group- or
    // world-writable folders, and the temporary folder's default mode is not relied on.
    void SetUp() override {
        test::makeDirs(dir / "bin");
        ASSERT_EQ(::chmod((dir / "bin").c_str(), 0755), 0);
    }

    // Each call overwrites the same path, so a loop over cases reuses one tool.
    void script(const std::string& body) { makeExecutable(tool, "#!/bin/sh\n" + body + "\n"); }

    /// The tool becomes a link to a system program, so the child is exactly that program.
    void linkTool(const std::string& name, const std::string& target) {
        // symlink fails if the name already exists, so each tool name can be linked only once per
        // test.
        ASSERT_EQ(::symlink(target.c_str(), (dir / ("bin/" + name)).c_str()), 0);
    }

    // The tmutil candidate exists only when a test links it; otherwise tmutil has no usable
    // candidate.
    [[nodiscard]] ProcessCommandRunner runner(std::int64_t limit = kFourMiB) const {
        return ProcessCommandRunner(
            limit, {{AllowedTool::docker, {tool}}, {AllowedTool::tmutil, {dir / "bin/tmutil"}}});
    }

    // Each call builds a new runner with the given limit and hands the stop token on by move.
    CommandOutcome<CommandResult> run(const std::vector<std::string>& arguments = {},
                                      CommandTimeout timeout = kAmpleTimeout, std::stop_token stop = {},
                                      std::int64_t limit = kFourMiB) {
        return runner(limit).run(AllowedTool::docker, arguments, timeout, std::move(stop));
    }

    // The scripts write $! of their background sleep to this file; stoi ignores echo's trailing
    // newline.
    [[nodiscard]] pid_t recordedPid() const { return std::stoi(test::readFile(dir / "pid")); }

    test::TempDir dir;
    std::string tool = dir / "bin/docker";
};

// A signal death is told apart from an exit with the same number only by the last field. For
// example, exit 137 gives 128 + SIGKILL = 137 but no signal.
TEST_F(ProcessCommandRunnerTest, ReportsOutputAndStatus) {
    struct Case {
        std::string script;
        CommandResult expected;
    };
    // Field order: exit status, stdout, stderr, truncated, timed out, then the optional signal.
    const std::vector<Case> cases{
        {"printf 'out\\n'; printf 'err' >&2", {0, "out\n", "err", false, false}},
        {"echo partial; exit 3", {3, "partial\n", "", false, false}},
        // A signal death is 128 + the signal, never 0, and names the signal; an exit with such a
        // status does not.
        {"kill -TERM $$", {128 + SIGTERM, "", "", false, false, SIGTERM}},
        {"kill -KILL $$", {128 + SIGKILL, "", "", false, false, SIGKILL}},
        {"exit 137", {128 + SIGKILL, "", "", false, false, std::nullopt}},
        // Invalid UTF-8 becomes U+FFFD, one per broken sequence; valid text passes unchanged.
        {"printf 'a\\377b\\342\\202'; printf '\\303\\251' >&2",
         {0, "a\uFFFDb\uFFFD", "\u00e9", false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        // Each case rewrites the script before running it, so every case sees only its own body.
        const auto outcome = run();
        ASSERT_TRUE(outcome.hasValue());
        EXPECT_EQ(*outcome, c.expected);
    }
}

// Every argument must reach the child as its own argv entry with no shell in between. If expanded,
// "$(touch pwned)" would run a command and "*" would glob. The empty string must survive as an
// empty argument, and "--" must be passed through.
TEST_F(ProcessCommandRunnerTest, PassesEachArgumentUnchanged) {
    script("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done");
    const std::vector<std::string> arguments{"a b", "$(touch pwned)",  "*", "x;y|z",
                                             "",    "it's \"quoted\"", "--"};
    const auto outcome = run(arguments);
    ASSERT_TRUE(outcome.hasValue());
    EXPECT_EQ(outcome->stdout, "[a b]\n[$(touch pwned)]\n[*]\n[x;y|z]\n[]\n[it's \"quoted\"]\n[--]\n");
}

// The child gets exactly five variables. HOME, LANG and LOGNAME carry the parent's values,
// DOCKER_HOST is dropped, PATH is replaced by a fixed list rather than the parent's dir/bin, and
// DOCKER_CLI_HINTS=false is added. USER and TMPDIR are unset here, so the expectation does not
// depend on how they would be handled.
TEST_F(ProcessCommandRunnerTest, ChildSeesOnlyTheFixedEnvironment) {
    linkTool("docker", "/usr/bin/env");
    const test::ScopedEnv home("HOME", "/home/someone");
    const test::ScopedEnv lang("LANG", "tr_TR.UTF-8");
    const test::ScopedEnv logname("LOGNAME", "someone");
    const test::ScopedEnv user("USER", std::nullopt);
    const test::ScopedEnv tmpdir("TMPDIR", std::nullopt);
    const test::ScopedEnv engine("DOCKER_HOST", "tcp://10.0.0.1:2375");
    const test::ScopedEnv path("PATH", dir / "bin");

    // executablePath reports the link's target, not the link in bin.
    EXPECT_EQ(runner().executablePath(AllowedTool::docker), "/usr/bin/env");
    const auto outcome = run();
    ASSERT_TRUE(outcome.hasValue());
    EXPECT_EQ(sortedLines(outcome->stdout),
              (std::vector<std::string>{
                  "DOCKER_CLI_HINTS=false", "HOME=/home/someone", "LANG=tr_TR.UTF-8", "LOGNAME=someone",
                  "PATH=/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin"}));
}

// docker is linked to ls and tmutil to grep, so each child's view of its own process state can be
// printed.
TEST_F(ProcessCommandRunnerTest, ChildSeesOnlyStandardDescriptorsAndDefaultSignals) {
    linkTool("docker", "/usr/bin/ls");
    linkTool("tmutil", "/usr/bin/grep");
    // A descriptor this process would leak if the launch did not close everything above 2.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // A blocked and an ignored signal that the child must not inherit.
    sigset_t block;
    sigset_t previousMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    // Blocks SIGUSR1 in this thread and ignores SIGUSR2, so a child that inherited either would
    // show a nonzero bit in its masks.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &previousMask), 0);
    const auto previousAction = ::signal(SIGUSR2, SIG_IGN);

    // ls lists its own open descriptors.
    const auto listing = run({"/proc/self/fd"});
    // grep prints the child's SigBlk and SigIgn lines; sorting later puts SigBlk first.
    const auto signals =
        runner().run(AllowedTool::tmutil, {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, kAmpleTimeout, {});
    // grep -c with no file counts the lines of standard input. If input were an inherited terminal
    // or an open pipe, it would wait until the time limit instead of printing 0 at once.
    const auto input = runner().run(AllowedTool::tmutil, {"-c", ""}, kAmpleTimeout, {});

    ::signal(SIGUSR2, previousAction);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::close(leaky);

    // The signal state and the descriptor are restored above before any ASSERT, since a failing
    // ASSERT returns from the test and would leave them in place for later tests.
    ASSERT_TRUE(listing.hasValue());
    // Descriptor 3 is the listing's own handle on the folder it lists.
    EXPECT_EQ(listing->stdout, "0\n1\n2\n3\n");
    ASSERT_TRUE(signals.hasValue());
    const auto masks = sortedLines(signals->stdout);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0], "SigBlk:\t0000000000000000");
    // Only the standard signals (1 to 31): the C library's launcher itself leaves its two private
    // real-time signals ignored.
    ASSERT_TRUE(masks[1].starts_with("SigIgn:\t"));
    // substr(8) skips "SigIgn:" and the tab. The mask 0x7FFFFFFF covers bits 0 to 30, which are
    // signals 1 to 31.
    EXPECT_EQ(std::stoull(masks[1].substr(8), nullptr, 16) & 0x7FFFFFFFull, 0u);
    // Standard input is the null device: counting its matching lines finds none, at once.
    ASSERT_TRUE(input.hasValue());
    EXPECT_EQ(input->stdout, "0\n");
}

// With a limit of 10 bytes per stream: exactly 10 bytes is not truncated and 11 is. Two writes
// split by a pause count together, and overflow on stderr alone sets the single truncated flag
// while stdout is kept whole.
TEST_F(ProcessCommandRunnerTest, KeepsAtMostTheLimitPerStream) {
    struct Case {
        std::string script;
        std::string expectedOut;
        std::string expectedErr;
        bool truncated;
    };
    const std::vector<Case> cases{
        {"printf 0123456789", "0123456789", "", false},
        {"printf 0123456789a", "0123456789", "", true},
        {"printf 01234; sleep 0.1; printf 56789a", "0123456789", "", true},
        {"printf abc; printf 0123456789a >&2", "abc", "0123456789", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        // Passes a limit of 10.
        const auto outcome = run({}, kAmpleTimeout, {}, 10);
        ASSERT_TRUE(outcome.hasValue());
        EXPECT_EQ(*outcome, (CommandResult{0, c.expectedOut, c.expectedErr, c.truncated, false}));
    }
}

// 5000000 bytes exceeds the 4194304 kept. The stream must still be read to its end, or tr would
// block on a full pipe and never reach the stderr line or exit 0.
TEST_F(ProcessCommandRunnerTest, FloodBeyondTheLimitIsReadToTheEndAndCut) {
    script("head -c 5000000 /dev/zero | tr '\\0' x; echo done >&2");
    const auto outcome = run();
    ASSERT_TRUE(outcome.hasValue());
    EXPECT_EQ(outcome->exitStatus, 0);
    EXPECT_FALSE(outcome->timedOut);
    EXPECT_TRUE(outcome->truncated);
    EXPECT_EQ(outcome->stdout, std::string(kFourMiB, 'x'));
    EXPECT_EQ(outcome->stderr, "done\n");
}

// In the first case, SIGTERM at one second ends the script, so the status is 128 + SIGTERM after
// at least 1000 ms. In the second, TERM is ignored and SIGKILL follows two seconds later, so at
// least 3000 ms pass. The grandchild's end shows the signals reach the whole group.
TEST_F(ProcessCommandRunnerTest, TimeLimitStopsTheWholeGroup) {
    struct Case {
        std::string script;
        int expectedStatus;
        std::chrono::milliseconds atLeast;
    };
    const std::vector<Case> cases{
        {"sleep 30 & echo $! > " + dir / "pid" + "; wait", 128 + SIGTERM, 1000ms},
        // SIGTERM is ignored by the script and its child; SIGKILL follows two seconds later.
        {"trap '' TERM; sleep 30 & echo $! > " + dir / "pid" + "; wait", 128 + SIGKILL, 3000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        const auto started = Clock::now();
        // A time limit of one second.
        const auto outcome = run({}, CommandTimeout(1));
        const auto took = Clock::now() - started;
        ASSERT_TRUE(outcome.hasValue());
        EXPECT_TRUE(outcome->timedOut);
        EXPECT_EQ(outcome->exitStatus, c.expectedStatus);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, kMustEndWithin);
        const pid_t grandchild = recordedPid();
        EXPECT_TRUE(waitUntil([&] { return !isRunning(grandchild); }));
    }
}

// The script exits 0 at once while its background sleep keeps stdout open. The result is neither
// timed out nor truncated, even though the group is killed after the grace period.
TEST_F(ProcessCommandRunnerTest, GrandchildHoldingThePipeDoesNotHangTheRun) {
    script("sleep 30 & echo $! > " + dir / "pid" + "; echo started");
    const auto started = Clock::now();
    const auto outcome = run();
    const auto took = Clock::now() - started;
    ASSERT_TRUE(outcome.hasValue());
    EXPECT_EQ(*outcome, (CommandResult{0, "started\n", "", false, false}));
    // The pipe is read for two more seconds after the child ended, then the group is killed.
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, kMustEndWithin);
    const pid_t grandchild = recordedPid();
    EXPECT_TRUE(waitUntil([&] { return !isRunning(grandchild); }));
}

// Output written 0.3 s after the script ended still lands in stdout.
TEST_F(ProcessCommandRunnerTest, WhatAGrandchildWritesSoonAfterTheChildEndedIsKept) {
    script("(sleep 0.3; echo late) & echo early");
    const auto started = Clock::now();
    const auto outcome = run();
    ASSERT_TRUE(outcome.hasValue());
    EXPECT_EQ(*outcome, (CommandResult{0, "early\nlate\n", "", false, false}));
    // It ends when the grandchild closes the pipe, not at the end of the grace period.
    EXPECT_LT(Clock::now() - started, 2s);
}

// The first run times out: the output written before closing is kept, and the status and signal
// are SIGTERM's. The second run is cancelled instead.
TEST_F(ProcessCommandRunnerTest, AChildThatClosesItsOutputRunsOnUntilItIsStopped) {
    // End of output is not the end of the child: it is stopped at its time limit, or when cancelled.
    script("echo before; exec >&- 2>&-; sleep 30 & echo $! > " + dir / "pid" + "; wait");
    const auto started = Clock::now();
    const auto timedOut = run({}, CommandTimeout(1));
    ASSERT_TRUE(timedOut.hasValue());
    EXPECT_EQ(*timedOut, (CommandResult{128 + SIGTERM, "before\n", "", false, true, SIGTERM}));
    EXPECT_GE(Clock::now() - started, 1s);
    EXPECT_LT(Clock::now() - started, kMustEndWithin);
    const pid_t grandchild = recordedPid();
    EXPECT_TRUE(waitUntil([&] { return !isRunning(grandchild); }));

    // Removes the first run's pid file so the canceller waits for the second run's script, not the
    // stale file.
    std::remove((dir / "pid").c_str());
    std::stop_source source;
    std::jthread canceller([&] {
        if (waitUntil([&] { return test::pathExists(dir / "pid"); })) {
            source.request_stop();
        }
    });
    // Cancellation replaces the whole result with the cancelled error.
    EXPECT_EQ(run({}, kAmpleTimeout, source.get_token()),
              CommandOutcome<CommandResult>(CommandError::cancelled()));
    canceller.join();
    // recordedPid is read inside the condition, after the second run has rewritten the file.
    EXPECT_TRUE(waitUntil([&] { return !isRunning(recordedPid()); }));
}

// The canceller waits for the pid file, so the stop arrives while the script runs, not before
// launch.
TEST_F(ProcessCommandRunnerTest, CancellationWhileRunningStopsTheGroup) {
    script("sleep 30 & echo $! > " + dir / "pid" + "; wait");
    std::stop_source source;
    std::jthread canceller([&] {
        if (waitUntil([&] { return test::pathExists(dir / "pid"); })) {
            source.request_stop();
        }
    });
    const auto started = Clock::now();
    const auto outcome = run({}, kAmpleTimeout, source.get_token());
    canceller.join();
    EXPECT_EQ(outcome, CommandOutcome<CommandResult>(CommandError::cancelled()));
    EXPECT_LT(Clock::now() - started, kMustEndWithin);
    const pid_t grandchild = recordedPid();
    EXPECT_TRUE(waitUntil([&] { return !isRunning(grandchild); }));
}

// The missing "ran" file proves the child was never started.
TEST_F(ProcessCommandRunnerTest, CancellationBeforeLaunchStartsNothing) {
    script("touch " + dir / "ran");
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(run({}, kAmpleTimeout, source.get_token()),
              CommandOutcome<CommandResult>(CommandError::cancelled()));
    EXPECT_FALSE(test::pathExists(dir / "ran"));
}

// The 0.2 s limit sends SIGTERM, and the trap marks it. The stop is then requested during the
// grace before SIGKILL, yet the outcome remains the timed-out result with SIGKILL's status, not
// cancelled.
TEST_F(ProcessCommandRunnerTest, CancellationAfterTheTimeLimitKeepsTheTimedOutResult) {
    // The script notes the SIGTERM of the time limit and goes on until SIGKILL.
    script("trap 'touch " + dir / "stopped" + "' TERM; while :; do sleep 0.1; done");
    std::stop_source source;
    std::jthread canceller([&] {
        if (waitUntil([&] { return test::pathExists(dir / "stopped"); })) {
            source.request_stop();
        }
    });
    const auto outcome = run({}, CommandTimeout(0.2), source.get_token());
    canceller.join();
    ASSERT_TRUE(outcome.hasValue());
    EXPECT_TRUE(outcome->timedOut);
    EXPECT_EQ(outcome->exitStatus, 128 + SIGKILL);
}

// The file has no interpreter line and is no binary, so the launch fails with ENOEXEC, reported as
// that error's generic message.
TEST_F(ProcessCommandRunnerTest, LaunchFailureIsReported) {
    makeExecutable(tool, "not a program\n");
    EXPECT_EQ(run(), CommandOutcome<CommandResult>(
                         CommandError::launchFailed(std::generic_category().message(ENOEXEC))));
}

// A candidate passes only if it is an existing, executable regular file that is not group- or
// world-writable, and no folder on its path is writable by others unless sticky. The file and its
// folders must also not belong to another user. Links are followed, the target's location is
// checked the same way, and the target's path is the one reported.
TEST(ProcessCommandRunner, OnlyTrustedExecutablesAreFound) {
    // Only root can chown to another user, so the cases marked needsRoot are skipped otherwise.
    const bool root = ::geteuid() == 0;
    const uid_t otherUser = test::unprivilegedUid();
    struct Case {
        std::string name;
        bool needsRoot;
        /// The candidate location, relative to the case's folder.
        std::string candidate;
        /// Builds the fixture in the folder and returns the expected path (relative), or "" for none.
        std::function<std::string(const test::TempDir&)> build;
    };
    const auto folder = [](const test::TempDir& dir, const std::string& relative, mode_t mode) {
        test::makeDirs(dir / relative);
        EXPECT_EQ(::chmod((dir / relative).c_str(), mode), 0);
    };
    const auto file = [&](const test::TempDir& dir, const std::string& relative, mode_t mode) {
        makeExecutable(dir / relative, "#!/bin/sh\n", mode);
    };
    const std::vector<Case> cases{
        {"plain", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             file(d, "bin/docker", 0755);
             return "bin/docker";
         }},
        {"not executable", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             file(d, "bin/docker", 0644);
             return "";
         }},
        {"group-writable file", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             file(d, "bin/docker", 0775);
             return "";
         }},
        {"world-writable file", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             file(d, "bin/docker", 0757);
             return "";
         }},
        {"group-writable folder", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0775);
             file(d, "bin/docker", 0755);
             return "";
         }},
        {"writable parent", false, "open/bin/docker",
         [&](auto& d) {
             folder(d, "open", 0777);
             folder(d, "open/bin", 0755);
             file(d, "open/bin/docker", 0755);
             return "";
         }},
        {"sticky parent", false, "shared/bin/docker",
         [&](auto& d) {
             folder(d, "shared", 01777);
             folder(d, "shared/bin", 0755);
             file(d, "shared/bin/docker", 0755);
             return "shared/bin/docker";
         }},
        {"link to a trusted file", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             folder(d, "real", 0755);
             file(d, "real/tool", 0755);
             EXPECT_EQ(::symlink((d / "real/tool").c_str(), (d / "bin/docker").c_str()), 0);
             return "real/tool";
         }},
        {"link into a writable folder", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             folder(d, "drop", 0777);
             file(d, "drop/tool", 0755);
             EXPECT_EQ(::symlink((d / "drop/tool").c_str(), (d / "bin/docker").c_str()), 0);
             return "";
         }},
        {"dangling link", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             EXPECT_EQ(::symlink((d / "nowhere").c_str(), (d / "bin/docker").c_str()), 0);
             return "";
         }},
        {"folder", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin/docker", 0755);
             return "";
         }},
        {"missing", false, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             return "";
         }},
        {"owned by another user", true, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             file(d, "bin/docker", 0755);
             EXPECT_EQ(::chown((d / "bin/docker").c_str(), otherUser, static_cast<gid_t>(-1)), 0);
             return "";
         }},
        {"link to a file of another user", true, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             folder(d, "theirs", 0755);
             file(d, "theirs/tool", 0755);
             EXPECT_EQ(::chown((d / "theirs/tool").c_str(), otherUser, static_cast<gid_t>(-1)), 0);
             EXPECT_EQ(::symlink((d / "theirs/tool").c_str(), (d / "bin/docker").c_str()), 0);
             return "";
         }},
        {"folder of another user", true, "bin/docker",
         [&](auto& d) {
             folder(d, "bin", 0755);
             file(d, "bin/docker", 0755);
             EXPECT_EQ(::chown((d / "bin").c_str(), otherUser, static_cast<gid_t>(-1)), 0);
             return "";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            continue;  // only root can hand a file to another user
        }
        test::TempDir dir;
        // build returns the expected path relative to dir, or "" when nothing may be found.
        const std::string expected = c.build(dir);
        const ProcessCommandRunner runner(kFourMiB, {{AllowedTool::docker, {dir / c.candidate}}});
        const auto found = runner.executablePath(AllowedTool::docker);
        // With no accepted candidate, run reports toolNotFound with the tool's name and launches
        // nothing.
        if (expected.empty()) {
            EXPECT_EQ(found, std::nullopt);
            EXPECT_EQ(runner.run(AllowedTool::docker, {}, kAmpleTimeout, {}),
                      CommandOutcome<CommandResult>(CommandError::toolNotFound("docker")));
        } else {
            EXPECT_EQ(found, dir / expected);
        }
    }
}

// The first acceptable candidate wins. The missing path is skipped and the group-writable one
// refused; second is taken although third would also pass. tmutil has no entry, so nothing is
// found for it.
TEST(ProcessCommandRunner, CandidatesAreTriedInOrder) {
    test::TempDir dir;
    for (const char* name : {"first", "second", "third"}) {
        test::makeDirs(dir / name);
        ASSERT_EQ(::chmod((dir / name).c_str(), 0755), 0);
    }
    makeExecutable(dir / "first/docker", "#!/bin/sh\n", 0775);  // refused: group-writable
    makeExecutable(dir / "second/docker", "#!/bin/sh\n");
    makeExecutable(dir / "third/docker", "#!/bin/sh\n");
    const ProcessCommandRunner runner(
        kFourMiB,
        {{AllowedTool::docker,
          {dir / "missing/docker", dir / "first/docker", dir / "second/docker", dir / "third/docker"}}});
    EXPECT_EQ(runner.executablePath(AllowedTool::docker), dir / "second/docker");
    EXPECT_EQ(runner.executablePath(AllowedTool::tmutil), std::nullopt);  // no candidates at all
}

// The production table lists two docker locations and an empty list for tmutil, so tmutil is never
// found and run reports toolNotFound without launching anything.
TEST(ProcessCommandRunner, ProductionLocationsAreTheVettedOnes) {
    const ProcessCommandRunner runner(kFourMiB);
    EXPECT_EQ(runner.outputLimit(), kFourMiB);
    EXPECT_EQ(
        ProcessCommandRunner::vettedLocations(),
        (ProcessCommandRunner::CandidateTable{
            {AllowedTool::docker, {"/usr/bin/docker", "/usr/local/bin/docker"}}, {AllowedTool::tmutil, {}}}));
    EXPECT_EQ(runner.executablePath(AllowedTool::tmutil), std::nullopt);
    EXPECT_EQ(runner.run(AllowedTool::tmutil, {"listlocalsnapshots", "/"}, kAmpleTimeout, {}),
              CommandOutcome<CommandResult>(CommandError::toolNotFound("tmutil")));
}

}  // namespace
}  // namespace tovra

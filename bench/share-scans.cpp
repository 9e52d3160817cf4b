// How scans fare beside shares: FUSE file systems of this program's own (tests/support/Shares.hpp), in a
// mount namespace of its own, so that nothing outside sees them. Needs root, /dev/fuse and bindfs.
//
//   share-scans --home HOME [--runs R]
//
// HOME is a developer home (bench/make-home makes one; a few thousand entries are enough). R defaults to 3.
// 1. HOME shown by bindfs (the control) and by a share that answers every request after 100 ms (a far
//    link), the kernel keeping what each answers for a second, as in everyday use: `tovra-scan` (the one
//    beside this program) scans the default folders of each, R times in turn, with its ordinary deadline
//    (2 s), after one untimed scan of the control (both show HOME: it warms the cache for both). Prints
//    the wall time of each run (process start to end) with its findings and issues, and the requests the
//    slow share answered, by kind, with the wall time per request: about 100 ms where the scan's requests
//    to a share are made one at a time. With a home of `bench/make-home HOME 2000` a scan on the slow
//    share asks about 4,700 requests and takes about seven and a half minutes.
// 2. A home of its own whose Downloads folder is a link onto a share that answers lookups and leaves
//    other requests unanswered (a share whose link dropped, answering from its cache), where "dl" is a
//    link to the folder "dl-real": with opens, listings and link texts each left unanswered alone, then
//    all three, a scan of the default folders and one of another folder, in this process as tovra-scan
//    runs them (its adapters, its 2 s deadline). Prints each scan's wall time, findings and issues, and
//    then how many threads of this process wait in the kernel on a share (their /proc wchan names a FUSE
//    wait) and how many requester threads live: at most one per share.
// 3. Four scans of the default folders of that home, all three kinds unanswered, each stopped 300 ms in,
//    the share given 30 s so that each is held until its stop: the time from the stop to the scan's end,
//    whether it was cancelled, and the threads that wait on the share afterwards.
// 4. `tovra-scan` of that home, all three kinds unanswered, sent SIGTERM 300 ms in, once the share holds
//    a request of it: the time from the signal to its end, its exit status and whether it wrote its
//    (cancelled) session; and, when it left its scanning process behind, where that process's threads
//    wait and how soon it ends once the share lets its requests go.
// Prints the machine's load first. The cache is warm: part 1 runs each scan once untimed first.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/engine/SystemProcessListing.hpp"
#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/Requesters.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"
#include "bench/Figures.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

extern char** environ;

namespace {

using namespace tovra;
using Clock = std::chrono::steady_clock;

/// Longer than the bench: no watchdog answers a request in its stead.
constexpr std::chrono::minutes kPatience{60};

int usage() {
    std::fputs("usage: share-scans --home HOME [--runs R]\n", stderr);
    return 2;
}

double millisecondsSince(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

/// The program `name` beside this one.
std::string besideThisProgram(const std::string& name) {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return name;
    }
    std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + name;
}

/// Starts `arguments` with its standard output sent to /dev/null and its standard error into a pipe
/// whose read end is returned in `errorFd`; the process id, or -1.
pid_t spawn(const std::vector<std::string>& arguments, int& errorFd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    errorFd = fds[0];
    return pid;
}

/// What a finished tovra-scan told: its exit status, and its last line of standard error (the figures:
/// "seconds=… findings=… issues=…", or why it failed).
struct ToolEnd {
    int status = -1;
    std::string lastLine;
};

ToolEnd awaitTool(pid_t pid, int errorFd) {
    test::ChildEnd end = test::awaitChild(pid, errorFd);
    ToolEnd tool;
    tool.status = WIFEXITED(end.status) ? WEXITSTATUS(end.status) : 128 + WTERMSIG(end.status);
    while (!end.output.empty() && end.output.back() == '\n') {
        end.output.pop_back();
    }
    tool.lastLine = end.output.substr(end.output.rfind('\n') + 1);
    return tool;
}

/// The value of `key=` in a tovra-scan figures line, or "?".
std::string figure(const std::string& line, const std::string& key) {
    const auto at = line.find(key + "=");
    if (at == std::string::npos) {
        return "?";
    }
    const auto start = at + key.size() + 1;
    return line.substr(start, line.find(' ', start) - start);
}

/// The default scan folders of `home`, found as tovra-scan finds them (asking nothing).
std::vector<std::string> defaultFoldersOf(const std::string& home) {
    int error = 0;
    auto table = MountTable::readMountTable(error);
    const auto answers = FileSystemAnswers::askingNothing(
        table ? std::make_shared<const std::vector<MountTable::MountEntry>>(std::move(*table)) : nullptr);
    const WatchScope watch(*answers);
    return defaultScanFolders(readUserFolders(home, *answers), *answers);
}

struct ScanEnd {
    ScanSession session;
    double milliseconds = 0;
    /// From the stop to the end, when the scan was stopped.
    std::optional<double> afterStop;
};

/// A scan of `folders` of the home `home` as tovra-scan runs it, with `deadlines`; stopped `stopAfter`
/// after it started, when given.
ScanEnd scanAsTheToolDoes(const std::string& home, const std::vector<std::string>& folders,
                          const AnswerDeadlines& deadlines,
                          std::optional<std::chrono::milliseconds> stopAfter = std::nullopt) {
    ScanOptions options = appScanOptions(folders, AppSettings{}.largeFileThresholdMB);
    options.answerDeadline = deadlines;
    const DiskScanner scanner = appScanner(DefaultAdapters::all(), RuleBook::load(),
                                           std::make_shared<SystemProcessListing>(), home);
    std::stop_source stop;
    std::optional<Clock::time_point> stopped;
    std::jthread stopper;
    const auto start = Clock::now();
    if (stopAfter) {
        stopper = std::jthread([&stop, &stopped, start, stopAfter](std::stop_token cancelled) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            if (!never.wait_until(lock, cancelled, start + *stopAfter, [] { return false; })) {
                stopped = Clock::now();
                stop.request_stop();
            }
        });
    }
    ScanEnd end{scanner.scan(options, {}, nullptr, stop.get_token()), 0, std::nullopt};
    const auto finished = Clock::now();
    end.milliseconds = std::chrono::duration<double, std::milli>(finished - start).count();
    stopper = {};
    if (stopped) {
        end.afterStop = std::chrono::duration<double, std::milli>(finished - *stopped).count();
    }
    return end;
}

/// How many requests of each kind `share` has answered so far.
struct Answered {
    std::size_t lookups = 0;
    std::size_t opens = 0;
    std::size_t listings = 0;
    std::size_t linkTexts = 0;
    std::size_t others = 0;

    static Answered by(const test::PassThroughShare& share) {
        return {share.answered(test::ShareRequestKind::lookups), share.answered(test::ShareRequestKind::opens),
                share.answered(test::ShareRequestKind::listings), share.answered(test::ShareRequestKind::linkTexts),
                share.answered(test::ShareRequestKind::others)};
    }
    [[nodiscard]] std::size_t total() const { return lookups + opens + listings + linkTexts + others; }
    /// "requests N: lookups …, opens …, listings …, link texts …, others …" since `before`.
    [[nodiscard]] std::string since(const Answered& before) const {
        return "requests " + std::to_string(total() - before.total()) + ": lookups " +
               std::to_string(lookups - before.lookups) +
               ", opens " + std::to_string(opens - before.opens) + ", listings " +
               std::to_string(listings - before.listings) + ", link texts " +
               std::to_string(linkTexts - before.linkTexts) + ", others " + std::to_string(others - before.others);
    }
};

/// Part 1: the home on bindfs and on the slow share, scanned by tovra-scan.
void scanHomes(const std::string& control, const std::string& slowHome, const test::PassThroughShare& slow,
               int runs) {
    const auto runTool = [](const std::vector<std::string>& arguments) {
        int errorFd = -1;
        const auto start = Clock::now();
        const pid_t pid = spawn(arguments, errorFd);
        if (pid < 0) {
            return std::pair{0.0, ToolEnd{}};
        }
        ToolEnd end = awaitTool(pid, errorFd);
        return std::pair{millisecondsSince(start), end};
    };
    const std::string tool = besideThisProgram("tovra-scan");
    struct Kind {
        const char* name;
        std::string home;
        bench::Figures figures;
    };
    std::vector<Kind> kinds{{"bindfs (control)", control, {}}, {"share answering after 100 ms", slowHome, {}}};
    // Both show the same folder: a scan of the control warms the cache for both.
    (void)runTool({tool, "--home", control});
    for (int run = 1; run <= runs; ++run) {
        for (Kind& kind : kinds) {
            const Answered before = Answered::by(slow);
            const auto [ms, end] = runTool({tool, "--home", kind.home});
            std::printf("home on %-28s run %d: %9.1f ms, findings %s, issues %s", kind.name, run, ms,
                        figure(end.lastLine, "findings").c_str(), figure(end.lastLine, "issues").c_str());
            if (end.status != 0) {
                std::printf(" (exit status %d: %s)", end.status, end.lastLine.c_str());
            }
            if (kind.home == slowHome) {
                const Answered after = Answered::by(slow);
                const std::size_t requests = after.total() - before.total();
                std::printf("; %s; %.1f ms a request", after.since(before).c_str(),
                            requests > 0 ? ms / static_cast<double>(requests) : 0.0);
            }
            std::printf("\n");
            std::fflush(stdout);
            kind.figures.samples.push_back(ms);
        }
    }
    for (Kind& kind : kinds) {
        kind.figures.print(("home on " + std::string(kind.name)).c_str(), 37);
    }
}

/// "findings F, issues I[, cancelled]" of a session.
std::string told(const ScanSession& session) {
    return "findings " + std::to_string(session.findings.size()) + ", issues " +
           std::to_string(session.issues.size()) + (session.cancelled ? ", cancelled" : "");
}

/// Part 2: the scans beside the share that answers lookups only.
void scanBesideLookupsOnly(test::PassThroughShare& share, const std::string& home, const std::string& other) {
    for (const auto& [name, stalled] : test::kLookupsOnlyStalls) {
        share.stall(stalled);
        for (const bool isOther : {false, true}) {
            const ScanEnd end = scanAsTheToolDoes(
                home, isOther ? std::vector<std::string>{other} : defaultFoldersOf(home), kAnswerDeadline);
            std::printf("%-10s unanswered, %-15s %8.1f ms, %s; threads held by shares %d, requesters %zu\n",
                        name, isOther ? "other folder:" : "default folders:", end.milliseconds,
                        told(end.session).c_str(), test::threadsWaitingOnShares(), Requesters::threadCount());
            std::fflush(stdout);
        }
        share.stall({});
        share.letGo();
    }
}

/// Part 3: four scans stopped while the share holds them.
void stopHeldScans(test::PassThroughShare& share, const std::string& home) {
    share.stall({.opens = true, .listings = true, .linkTexts = true});
    const AnswerDeadlines patient(kAnswerDeadline, {{"fuse.tovra-lookups-only", std::chrono::seconds(30)}});
    bench::Figures afterStop;
    for (int scan = 1; scan <= 4; ++scan) {
        const ScanEnd end =
            scanAsTheToolDoes(home, defaultFoldersOf(home), patient, std::chrono::milliseconds(300));
        char afterStopText[32] = "never stopped";
        if (end.afterStop) {
            std::snprintf(afterStopText, sizeof afterStopText, "%.1f ms", *end.afterStop);
        }
        std::printf(
            "stopped scan %d: %8.1f ms in all, %s after the stop, %s; threads held by shares %d, "
            "requesters %zu\n",
            scan, end.milliseconds, afterStopText, told(end.session).c_str(), test::threadsWaitingOnShares(),
            Requesters::threadCount());
        std::fflush(stdout);
        if (end.afterStop) {
            afterStop.samples.push_back(*end.afterStop);
        }
    }
    afterStop.print("stop to the scan's end", 37);
    share.stall({});
    share.letGo();
}

/// Part 4: tovra-scan told to end while the share holds it.
void terminateHeldTool(test::PassThroughShare& share, const std::string& home, const std::string& output) {
    share.stall({.opens = true, .listings = true, .linkTexts = true});
    int errorFd = -1;
    const pid_t pid = spawn({besideThisProgram("tovra-scan"), "--home", home, "--output", output}, errorFd);
    if (pid < 0) {
        std::puts("tovra-scan after SIGTERM:             the tool could not be started");
        return;
    }
    // As bench/run-scan.sh stops a scan: 300 ms in, here once the share holds a request of it too.
    const auto started = Clock::now();
    while ((share.unanswered() == 0 || Clock::now() - started < std::chrono::milliseconds(300)) &&
           Clock::now() - started < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool held = share.unanswered() > 0;
    const auto signalled = Clock::now();
    ::kill(pid, SIGTERM);
    const ToolEnd end = awaitTool(pid, errorFd);
    const double ms = millisecondsSince(signalled);
    std::ifstream written(output);
    const std::string session((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    std::printf("tovra-scan after SIGTERM (%s %.0f ms in): ended %.1f ms after the signal, exit status %d, "
                "session %s; its last line: %s\n",
                held ? "held by the share," : "not held within 10 s,",
                std::chrono::duration<double, std::milli>(signalled - started).count(), ms, end.status,
                session.empty()                                    ? "not written"
                : session.find("\"cancelled\": true") != std::string::npos ? "written, cancelled"
                                                                   : "written, not cancelled",
                end.lastLine.c_str());
    // Its scanning process, which it leaves behind when that does not end in time: a child of this one
    // now (the subreaper), told by where its threads wait.
    for (const pid_t left : test::childrenOf(::getpid(), "tovra-scan")) {
        std::string waits;
        const std::string tasks = "/proc/" + std::to_string(left) + "/task";
        if (DIR* folder = ::opendir(tasks.c_str())) {
            while (const dirent* task = ::readdir(folder)) {
                if (task->d_name[0] != '.') {
                    std::ifstream wchan(tasks + "/" + task->d_name + "/wchan");
                    std::string where;
                    std::getline(wchan, where);
                    waits += " " + (where.empty() ? std::string("-") : where);
                }
            }
            ::closedir(folder);
        }
        const auto letGo = Clock::now();
        share.letGo();
        int status = 0;
        const pid_t ended = ::waitpid(left, &status, 0);
        std::printf("  its scanning process was left behind, its threads waiting in:%s; it ended %.1f ms after the "
                    "share let its requests go%s\n",
                    waits.c_str(), millisecondsSince(letGo), ended == left ? "" : " (could not be waited for)");
    }
    share.stall({});
    share.letGo();
}

}  // namespace

int main(int argc, char** argv) {
    std::string home;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            home = argv[++i];
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            return usage();
        }
    }
    if (home.empty() || !home.starts_with('/') || runs < 1) {
        return usage();
    }
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        ::unsetenv(name);
    }
    std::ifstream loadFile("/proc/loadavg");
    std::string load;
    std::getline(loadFile, load);
    std::printf("load %s on %ld CPUs\n", load.c_str(), ::sysconf(_SC_NPROCESSORS_ONLN));
    // Whatever tovra-scan leaves behind becomes a child of this process, which waits for it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (::geteuid() != 0 || !test::hasBindfs() || !test::enterPrivateMountNamespace()) {
        std::puts("skipped: needs root, /dev/fuse and bindfs (shares of its own)");
        return 0;
    }
    const test::TempDir dir;
    for (const char* folder : {"control", "slow", "lookups-only", "lookups-only-source/dl-real", "other"}) {
        test::makeDirs(dir / folder);
    }
    // The share's Download folder: an installer and some folders, reached through a link on the share.
    test::writeSparseFile(dir / "lookups-only-source/dl-real/setup.iso", 60'000'000);
    for (int i = 0; i < 20; ++i) {
        test::writeFile(dir / ("lookups-only-source/dl-real/f" + std::to_string(i) + "/x"), "x");
    }
    const bool linked = ::symlink("dl-real", (dir / "lookups-only-source/dl").c_str()) == 0;
    const std::string lookupsHome = dir / "lookups-home";
    // Above the default large-file threshold (500 MB), as the installer is above the installers' (50 MB).
    test::writeSparseFile(lookupsHome + "/Documents/film.mkv", 700'000'000);
    if (!linked || ::symlink((dir / "lookups-only/dl").c_str(), (lookupsHome + "/Downloads").c_str()) != 0) {
        std::puts("the home beside the share could not be made");
        return 1;
    }
    test::writeSparseFile(dir / "other/movie.mkv", 700'000'000);

    // The pass-through shares' servers are processes forked from this one: made while it has one thread.
    test::PassThroughShare slow(home, dir / "slow", "tovra-slow",
                                {.delay = test::kSlowShareDelay, .kernelKeeps = test::KernelKeeps::answers},
                                kPatience);
    test::PassThroughShare lookupsOnly(dir / "lookups-only-source", dir / "lookups-only", "tovra-lookups-only", {},
                                       kPatience);
    test::AnsweringShare control(home, dir / "control", std::nullopt, test::KernelKeeps::answers);
    if (!slow.isMounted() || !lookupsOnly.isMounted() || !control.isMounted()) {
        std::puts("skipped: a share did not mount");
        return 1;
    }
    scanHomes(dir / "control", dir / "slow", slow, runs);
    scanBesideLookupsOnly(lookupsOnly, lookupsHome, dir / "other");
    stopHeldScans(lookupsOnly, lookupsHome);
    terminateHeldTool(lookupsOnly, lookupsHome, dir / "stopped.json");
    if (slow.wasCutOff() || lookupsOnly.wasCutOff()) {
        std::puts("a share's watchdog had to answer a request left waiting past its patience");
    }
    return 0;
}

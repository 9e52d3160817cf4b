// Runs one scan the way the application does and writes the finished session as JSON.
//
//   tovra-scan --home DIR [--folder DIR]... [--adapter ID]... [--large-file-mb N] [--pool-size N]
//              [--answer-deadline-ms N] [--output FILE]
//
// HOME is taken as the application takes $HOME: a link stays a link (the scan folders are resolved, as
// the application resolves them). Without --folder the scan folders are those a new user of the
// application gets: the Desktop, Documents and Download folders of HOME that exist (as its
// user-dirs.dirs names them; one whose disk may not answer is kept, for the scan to ask). --pool-size
// sets how many threads walk the file trees (by default one per core; never more).
// --answer-deadline-ms sets how long a network share, FUSE disk, automount point or virtual machine's
// share is given to answer the scan (by default 2000; a local disk through FUSE, which may have to spin
// up, is given at least 12000). The session goes to standard output, or to
// FILE, in the form of last-scan.json. One line of figures goes to standard error: wall seconds (from
// finding the folders to the end of the scan), peak resident memory, findings and issues. SIGINT or
// SIGTERM cancel the scan, which then ends with its (cancelled) session; the tool ends within a second
// of the signal whatever the scan waits on: when a thread of the scan is held by a file system that
// stopped answering (the kernel holds it, and no signal ends it), it ends without a session.
//
// The scan runs in a child process, which alone can be held: this process only waits for its session
// and for the signals, and ends when the child cannot. The child ends once the file system lets its
// thread go, and with this process. The home is checked in the child too, after asking its file system
// (a home on a share that does not answer is told as such by the deadline), so that the signals end the
// tool whatever the check waits on.
//
// Exit status: 0 for a finished or cancelled scan, 1 when the session cannot be written or the scan
// cannot run (no thread can be made), 2 for bad arguments (a home that is not a folder, or does not
// answer, among them), 3 when the scan did not end within a second of the signal.

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/engine/SystemProcessListing.hpp"
#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/AskRule.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace {

using AdapterList = std::vector<std::shared_ptr<const tovra::ScannerAdapter>>;

/// The adapters this tool can run, in the order the application starts them.
AdapterList availableAdapters() {
    return tovra::DefaultAdapters::all();
}

struct Arguments {
    std::string home;
    std::vector<std::string> folders;
    std::vector<std::string> adapterIDs;
    std::int64_t largeFileMB = tovra::AppSettings{}.largeFileThresholdMB;
    std::optional<int> poolSize;
    std::chrono::milliseconds answerDeadline = tovra::kAnswerDeadline;
    std::optional<std::string> output;
};

int usage(const std::string& problem) {
    std::fprintf(stderr,
                 "tovra-scan: %s\n"
                 "usage: tovra-scan --home DIR [--folder DIR]... [--adapter ID]... [--large-file-mb N] "
                 "[--pool-size N] [--answer-deadline-ms N] [--output FILE]\n",
                 problem.c_str());
    return 2;
}

std::optional<std::int64_t> parseCount(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

/// The arguments, or the problem with them.
std::variant<Arguments, std::string> parseArguments(int argc, char** argv) {
    Arguments arguments;
    bool hasHome = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option != "--home" && option != "--folder" && option != "--adapter" &&
            option != "--large-file-mb" && option != "--pool-size" && option != "--answer-deadline-ms" &&
            option != "--output") {
            return "unknown argument " + option;
        }
        if (i + 1 >= argc) {
            return "missing value after " + option;
        }
        const std::string value = argv[++i];
        if (option == "--home") {
            arguments.home = value;
            hasHome = true;
        } else if (option == "--folder") {
            arguments.folders.push_back(value);
        } else if (option == "--adapter") {
            arguments.adapterIDs.push_back(value);
        } else if (option == "--large-file-mb") {
            const auto count = parseCount(value);
            if (!count) {
                return "--large-file-mb takes a whole number of megabytes, not " + value;
            }
            arguments.largeFileMB = *count;
        } else if (option == "--pool-size") {
            const auto count = parseCount(value);
            if (!count || *count < 1 || *count > std::numeric_limits<int>::max()) {
                return "--pool-size takes a whole number of threads, at least 1, not " + value;
            }
            arguments.poolSize = static_cast<int>(*count);
        } else if (option == "--answer-deadline-ms") {
            const auto count = parseCount(value);
            if (!count || *count < 1) {
                return "--answer-deadline-ms takes a whole number of milliseconds, at least 1, not " + value;
            }
            arguments.answerDeadline = std::chrono::milliseconds(*count);
        } else {
            arguments.output = value;
        }
    }
    if (!hasHome) {
        return std::string("--home is required");
    }
    return arguments;
}

/// All adapters when no id was named, else those named, in the order of the full list.
std::variant<AdapterList, std::string> selectAdapters(const std::vector<std::string>& ids) {
    AdapterList all = availableAdapters();
    if (ids.empty()) {
        return all;
    }
    for (const auto& id : ids) {
        if (std::none_of(all.begin(), all.end(), [&](const auto& adapter) { return adapter->id() == id; })) {
            return "unknown adapter " + id;
        }
    }
    std::erase_if(all, [&](const auto& adapter) {
        return std::find(ids.begin(), ids.end(), adapter->id()) == ids.end();
    });
    return all;
}

/// How long the scan is given to end after SIGINT or SIGTERM, its session written, before the tool ends
/// without it: less than a second, so that the tool has ended within one.
constexpr std::chrono::milliseconds kGraceAfterInterrupt{800};

/// The exit status of a scan that did not end within its grace.
constexpr int kHeldStatus = 3;

/// SIGINT and SIGTERM.
sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

/// Turns SIGINT and SIGTERM into a stop request for as long as it lives. The signals are blocked in
/// every thread (build it before any other thread starts) and taken by one waiting thread.
class InterruptWatch {
public:
    explicit InterruptWatch(std::stop_source stop) {
        sigset_t signals = interruptSignals();
        sigaddset(&signals, kDone);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        watcher_ = std::thread([signals, stop]() mutable {
            int signal = 0;
            while (sigwait(&signals, &signal) == 0 && signal != kDone) {
                stop.request_stop();
            }
        });
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    ~InterruptWatch() {
        pthread_kill(watcher_.native_handle(), kDone);
        watcher_.join();
    }

private:
    static constexpr int kDone = SIGUSR2;
    std::thread watcher_;
};

/// `path` made absolute against the working folder when it is relative, without resolving anything.
std::string homeAsGiven(const std::string& path) {
    if (path.starts_with('/')) {
        return path;
    }
    const auto here = tovra::FS::canonicalPath(".");
    return here ? *here + "/" + path : path;
}

bool writeAll(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool writeSession(const std::string& text, const std::optional<std::string>& path) {
    if (!path) {
        return writeAll(stdout, text) && std::fflush(stdout) == 0;
    }
    std::FILE* file = std::fopen(path->c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = writeAll(file, text);
    return std::fclose(file) == 0 && written;
}

/// The scan, in the child: runs it with `stop`, writes its session to standard output and its figures
/// to standard error. The exit status of the tool.
int scanAndWrite(const Arguments& arguments, const std::string& home, AdapterList adapters,
                 const std::stop_source& stop) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> folders = arguments.folders;
    if (folders.empty()) {
        // As the window finds them, asking nothing: a folder on a disk that may not answer is kept, and
        // the scan asks it.
        int error = 0;
        auto table = tovra::MountTable::readMountTable(error);
        const auto answers = tovra::FileSystemAnswers::askingNothing(
            table ? std::make_shared<const std::vector<tovra::MountTable::MountEntry>>(std::move(*table))
                  : nullptr);
        const tovra::WatchScope watch(*answers);
        folders = tovra::defaultScanFolders(tovra::readUserFolders(home, *answers), *answers);
    }
    tovra::ScanOptions options = tovra::appScanOptions(folders, arguments.largeFileMB);
    options.poolSize = arguments.poolSize;
    options.answerDeadline = arguments.answerDeadline;
    const tovra::DiskScanner scanner = tovra::appScanner(std::move(adapters), tovra::RuleBook::load(),
                                                         std::make_shared<tovra::SystemProcessListing>(), home);

    const tovra::ScanSession session = scanner.scan(options, {}, nullptr, stop.get_token());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    const auto text = tovra::json::encodeDocument(session);
    const bool written = text && writeSession(*text, std::nullopt);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "seconds=%.3f peak_rss_kib=%ld findings=%zu issues=%zu\n", elapsed.count(),
                 usage.ru_maxrss, session.findings.size(), session.issues.size());
    if (!written) {
        std::fputs("tovra-scan: the session could not be written\n", stderr);
        return 1;
    }
    return 0;
}

/// What the child does: checks the home, where SIGINT and SIGTERM (blocked since the start) stop it as
/// they stop the scan, then scans. The exit status of the tool.
int checkAndScan(const Arguments& arguments, AdapterList adapters) {
    try {
        std::stop_source stop;
        const InterruptWatch interrupts(stop);
        // Taken as the application takes $HOME: a link stays a link, so that the scan sees the folders
        // by the paths the application sees them by. Only a relative one is made absolute.
        const std::string home = homeAsGiven(arguments.home);
        // Looked at as the scan looks: each file system on the way that may not answer is asked first,
        // within the deadline, and a way through one that did not is not looked at.
        const auto answers =
            tovra::FileSystemAnswers::forThisProcess(arguments.answerDeadline, stop.get_token());
        const auto followed = tovra::followPath(home, tovra::AskRule(*answers, stop.get_token()));
        if (stop.stop_requested()) {
            // Stopped before the scan began: it ends at once with its cancelled session.
        } else if (followed && followed->reached.isUnread) {
            return usage("the home folder " + arguments.home + " did not answer within " +
                         std::to_string(arguments.answerDeadline.count()) + " ms");
        } else if (struct stat status {};
                   !followed || ::fstat(followed->opened.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return usage("the home folder " + arguments.home + " is not a folder");
        }
        return scanAndWrite(arguments, home, std::move(adapters), stop);
    } catch (const std::system_error& error) {
        // A thread that cannot be made (too many processes for the user): said, instead of an abort.
        std::fprintf(stderr, "tovra-scan: the scan cannot run, a thread cannot be made: %s\n", error.what());
        return 1;
    }
}

/// What the scanning child gave, read until it ended or its grace after an interrupt passed.
struct ChildOutcome {
    std::string session;
    /// Its exit status; absent when it did not end in time.
    std::optional<int> status;
};

/// Waits for the child `pid`, which writes its session into `sessionFd` and its messages into
/// `messageFd` (passed on to standard error as they come), while SIGINT and SIGTERM (read from
/// `interruptFd`) are sent on to it. After the first of them the child has kGraceAfterInterrupt to end;
/// one that has not is killed (it dies once the kernel lets it go) and left behind.
ChildOutcome superviseScan(pid_t pid, int sessionFd, int messageFd, int interruptFd) {
    ChildOutcome outcome;
    std::optional<std::chrono::steady_clock::time_point> graceEnd;
    std::array<pollfd, 3> watched{pollfd{sessionFd, POLLIN, 0}, pollfd{messageFd, POLLIN, 0},
                                  pollfd{interruptFd, POLLIN, 0}};
    std::array<char, 65536> buffer;
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        int wait = -1;
        if (graceEnd) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*graceEnd - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::kill(pid, SIGKILL);
                return outcome;
            }
            wait = static_cast<int>(left.count());
        }
        if (::poll(watched.data(), watched.size(), wait) < 0 && errno != EINTR) {
            break;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(watched[i].fd, buffer.data(), buffer.size());
            if (n > 0 && i == 0) {
                outcome.session.append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n > 0) {
                (void)writeAll(stderr, std::string(buffer.data(), static_cast<std::size_t>(n)));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(watched[i].fd);
                watched[i].fd = -1;
            }
        }
        if (watched[2].revents != 0) {
            signalfd_siginfo signal{};
            if (::read(interruptFd, &signal, sizeof signal) == static_cast<ssize_t>(sizeof signal)) {
                ::kill(pid, SIGTERM);
                graceEnd = graceEnd.value_or(std::chrono::steady_clock::now() + kGraceAfterInterrupt);
            }
        }
    }
    // Both pipes are closed: the child has ended, or is ending now.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "tovra-scan: the scan ended by signal %d\n", WTERMSIG(status));
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked first, in this process and the child it makes, so that an early interrupt is not lost: it
    // reaches the scan, which then ends in a written (cancelled) session.
    const sigset_t interrupts = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);

    auto parsed = parseArguments(argc, argv);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        return usage(*problem);
    }
    const Arguments& arguments = std::get<Arguments>(parsed);

    auto selected = selectAdapters(arguments.adapterIDs);
    if (const auto* problem = std::get_if<std::string>(&selected)) {
        return usage(*problem);
    }

    std::array<int, 2> sessionPipe{-1, -1};
    std::array<int, 2> messagePipe{-1, -1};
    const int interruptFd = ::signalfd(-1, &interrupts, SFD_CLOEXEC);
    if (interruptFd < 0 || ::pipe2(sessionPipe.data(), O_CLOEXEC) != 0 ||
        ::pipe2(messagePipe.data(), O_CLOEXEC) != 0) {
        std::perror("tovra-scan");
        return 1;
    }
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("tovra-scan");
        return 1;
    }
    if (pid == 0) {
        // It ends with this process, which may have ended before it was told so.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
            std::_Exit(1);
        }
        // The child keeps none of this process's outputs: once this process ended, nothing waits for
        // the child to close them.
        if (::dup2(sessionPipe[1], STDOUT_FILENO) < 0 || ::dup2(messagePipe[1], STDERR_FILENO) < 0) {
            std::_Exit(1);
        }
        for (const int fd : {sessionPipe[0], sessionPipe[1], messagePipe[0], messagePipe[1], interruptFd}) {
            ::close(fd);
        }
        std::exit(checkAndScan(arguments, std::get<AdapterList>(std::move(selected))));
    }
    ::close(sessionPipe[1]);
    ::close(messagePipe[1]);
    const ChildOutcome outcome = superviseScan(pid, sessionPipe[0], messagePipe[0], interruptFd);
    if (!outcome.status) {
        std::fputs("tovra-scan: the scan did not end within a second of the interrupt: a thread of it waits "
                   "on a file system that does not answer; no session is written\n",
                   stderr);
        return kHeldStatus;
    }
    if (*outcome.status != 0) {
        // The child said why.
        return *outcome.status;
    }
    if (!writeSession(outcome.session, arguments.output)) {
        std::fputs("tovra-scan: the session could not be written\n", stderr);
        return 1;
    }
    return 0;
}

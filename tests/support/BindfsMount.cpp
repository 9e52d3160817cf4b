#include "support/BindfsMount.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

constexpr const char* kBindfsProgram = "/usr/bin/bindfs";
/// How long bindfs may take to mount, and its server to end once unmounted.
constexpr auto kBindfsPatience = std::chrono::seconds(10);

/// The device of the folder at `path`, or absent.
std::optional<dev_t> deviceOfFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::optional<dev_t>(st.st_dev) : std::nullopt;
}

/// Whether the child `pid` has ended, reaped if so.
bool serverHasEnded(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

/// One bindfs server, run in the foreground as a child of this process.
class BindfsServer {
public:
    /// Starts bindfs on `mountPoint` and waits until its mount shows there; false when it did not.
    bool start(const std::string& source, const std::string& mountPoint) {
        mountPoint_ = mountPoint;
        const auto before = deviceOfFolder(mountPoint);
        if (!before) {
            return false;
        }
        // Everything the server's process needs is made before the fork.
        std::vector<std::string> arguments{kBindfsProgram, "-f", source, mountPoint};
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) {
            return false;
        }
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execv(kBindfsProgram, argv.data());
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + kBindfsPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (serverHasEnded(pid_)) {
                pid_ = -1;
                return false;
            }
            const auto now = deviceOfFolder(mountPoint);
            if (now && *now != *before) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    /// Unmounts the file system, which ends the server, and waits for it (killing it after a while).
    void stop() {
        if (pid_ < 0) {
            return;
        }
        (void)::umount2(mountPoint_.c_str(), MNT_DETACH);
        const auto deadline = std::chrono::steady_clock::now() + kBindfsPatience;
        while (!serverHasEnded(pid_)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                int status = 0;
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string mountPoint_;
};

}  // namespace

std::optional<std::string> runWithBindfsAt(const std::string& source, const std::string& mountPoint,
                                           const std::function<std::string()>& body) {
    // Lives in the child, which has a copy of this frame of its own.
    BindfsServer server;
    return runInChild(
        [&] {
            // Private propagation keeps the mount out of the parent's namespace.
            return ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   server.start(source, mountPoint);
        },
        [&] {
            std::string output;
            try {
                output = body();
            } catch (...) {
                server.stop();
                throw;
            }
            server.stop();
            return output;
        });
}

std::optional<std::string> whyBindfsCannotMount() {
    if (::geteuid() != 0) {
        return "mounting bindfs needs root";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return "there is no /dev/fuse";
    }
    if (::access(kBindfsProgram, X_OK) != 0) {
        return std::string(kBindfsProgram) + " is not installed (scripts/install-deps test)";
    }
    const TempDir probe;
    makeDirs(probe / "source");
    makeDirs(probe / "mount");
    if (runWithBindfsAt(probe / "source", probe / "mount", [] { return std::string("ok"); }) != "ok") {
        return "bindfs could not be mounted here";
    }
    return std::nullopt;
}

}  // namespace tovra::test

/*
 * Helpers for tests built on POSIX and Linux calls: a temporary folder that removes itself, file
 * writers that create parent folders, process inspection through /proc, and running code in a
 * forked child. runInChild forks, lets the child run `prepare` and then `body`, and sends the
 * body's string back through a pipe that awaitChild drains before reaping the child.
 * runUnprivileged and runWithPrivateMount build on runInChild, each passing its own preparation.
 * ScopedEnv saves a variable's value before changing it and restores it in its destructor, so
 * nested ScopedEnv objects for one name must end in reverse order.
 */
#include "support/TestSupport.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tovra::test {
namespace {

// Parent folder for the file writers: "/a/b/c" gives "/a/b", and "/a" gives "/" because its only
// slash is at position 0.
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Gives the root and each real folder under it mode 0755 so remove_all can list and delete their
// contents; links are skipped so nothing outside the tree changes, and an error only ends the walk
// early.
void makeEverythingRemovable(const std::filesystem::path& root) {
    std::error_code ec;
    ::chmod(root.c_str(), 0755);
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            ::chmod(it->path().c_str(), 0755);
        }
    }
}

}  // namespace

// TMPDIR is used only when it is an absolute path, otherwise /tmp; mkdtemp fills in the six X's
// and creates the folder for its owner alone, which the chmod widens so an unprivileged child can
// enter it.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/tovra-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    ::chmod(pattern.c_str(), 0755);
    // Resolve links in the temporary folder's own path, so paths compare as the code sees them.
    path_ = std::filesystem::canonical(pattern).string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders made unreadable by a test are made readable again first, so nothing is left behind.
    makeEverythingRemovable(path_);
    makeEverythingRemovable(path_);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void makeDirs(const std::string& path) {
    std::filesystem::create_directories(path);
}

void writeFile(const std::string& path, const std::string& content) {
    makeDirs(parentOf(path));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Writes in blocks of 65536 bytes: for 100000 bytes, one full block and then 34464 bytes. The
// stream state is checked once at the end, since a failed write leaves it failed.
void writeFileOfSize(const std::string& path, std::uint64_t size) {
    makeDirs(parentOf(path));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string block(65536, 'x');
    std::uint64_t left = size;
    while (left > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Creates or empties the file, then truncate extends it to `size` without writing any data.
void writeSparseFile(const std::string& path, std::uint64_t size) {
    writeFile(path, "");
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
        throw std::runtime_error("cannot size " + path);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::size_t openDescriptorCount() {
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Reads the stat file of every numeric entry of /proc; a process that ended between the listing
// and the read yields a short text and is skipped.
std::vector<pid_t> childrenOf(pid_t parent, const std::string& command) {
    std::vector<pid_t> children;
    const std::string parentText = std::to_string(parent);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "PID (COMM) STATE PPID ...", where COMM may hold spaces and parentheses of its own.
        std::ifstream file(entry.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto open = stat.find('(');
        // Taking the last ')' cuts the name at its true end even when the name holds a ')'.
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;  // ended while it was listed
        }
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        std::string ppid;
        rest >> state >> ppid;
        if (ppid == parentText && stat.substr(open + 1, close - open - 1) == command) {
            children.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return children;
}

// When no "nobody" account exists, fixed fallback ids are returned.
uid_t unprivilegedUid() {
    if (const passwd* entry = ::getpwnam("nobody")) {
        return entry->pw_uid;
    }
    return 65534;
}

gid_t unprivilegedGid() {
    if (const passwd* entry = ::getpwnam("nobody")) {
        return entry->pw_gid;
    }
    return 65534;
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& body) {
    // Groups are set before the uid, because once the uid is no longer root the group calls would
    // be refused; a process that is not root runs unchanged.
    const auto dropPrivileges = [] {
        if (::geteuid() != 0) {
            return true;
        }
        const gid_t gid = unprivilegedGid();
        const uid_t uid = unprivilegedUid();
        return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
               ::setresuid(uid, uid, uid) == 0;
    };
    return runInChild(dropPrivileges, body);
}

std::optional<std::string> runInChild(const std::function<std::string()>& body) {
    return runInChild([] { return true; }, body);
}

std::optional<std::string> runInChild(const std::function<bool()>& prepare,
                                      const std::function<std::string()>& body) {
    // O_CLOEXEC keeps the pipe's ends out of any program the body executes, so only this parent
    // and child hold them.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    // In the child every exit is _exit, so no destructors or exit handlers of the copied test
    // process run; codes 3, 4 and 5 mark a failed prepare, a thrown body and a failed write, but
    // the parent only tells zero from non-zero.
    if (pid == 0) {
        ::close(fds[0]);
        if (!prepare()) {
            ::_exit(3);
        }
        std::string out;
        try {
            out = body();
        } catch (...) {
            ::_exit(4);
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) {
                ::_exit(5);
            }
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end is closed just before this, so the read reaches end of file once the
    // child exits.
    ChildEnd end = awaitChild(pid, fds[0]);
    if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0) {
        return std::nullopt;
    }
    return std::move(end.output);
}

// Reads until end of file, retrying a read or the wait interrupted by a signal; a read error ends
// reading with what was gathered so far.
ChildEnd awaitChild(pid_t pid, int fd) {
    ChildEnd end;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        end.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    while (::waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {
    }
    return end;
}

std::optional<std::string> runWithPrivateMount(const std::string& mountPoint,
                                               const std::function<std::string()>& body) {
    // Marker the child returns when the namespace or mount cannot be set up; a body returning
    // exactly this text is reported as absent too.
    constexpr std::string_view kUnavailable = "\x01mount unavailable";
    auto outcome = runInChild([&] {
        // Private propagation keeps the mount out of the parent's namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tovra-test", mountPoint.c_str(), "tmpfs", 0, "size=4m") != 0) {
            return std::string(kUnavailable);
        }
        return body();
    });
    if (outcome == kUnavailable) {
        return std::nullopt;
    }
    return outcome;
}

// A set value, even an empty one, is saved and later restored; an unset variable is unset again.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        previous_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace tovra::test

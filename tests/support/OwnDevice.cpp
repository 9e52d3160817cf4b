/*
 * Runs test bodies in forked children that each get a private mount namespace with a tmpfs, bind
 * mounts or a read-only folder; the preparation must succeed before runInChild runs the body. For
 * tests that cannot run in a fork, expectToPassInOwnMountNamespace re-executes this program
 * filtered to the current test, in a new namespace, and marks that process with an environment
 * variable, which inOwnMountNamespace and the *InOwnNamespace helpers check before mounting. The
 * can* probes try a trivial mount to find out whether a test can run at all.
 */
#include "support/OwnDevice.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <algorithm>

#include "support/TestSupport.hpp"

// The re-executed run inherits this environment through environ.
extern char** environ;

namespace tovra::test {
namespace {

// Only the variable's presence marks the re-executed run; its value is never read.
constexpr const char* kOwnNamespaceVariable = "TOVRA_TEST_OWN_MOUNT_NAMESPACE";
/// The exit status of a child that could not make its namespace (no test program exits so).
constexpr int kNoNamespace = 125;

/// Mounts a fresh tmpfs on the existing folder `folder`.
bool mountOwnDevice(const std::string& folder) {
    // "tovra-test" only labels the tmpfs; it is capped at 16 MiB with a root of mode 0755.
    return ::mount("tovra-test", folder.c_str(), "tmpfs", 0, "size=16m,mode=0755") == 0;
}

/// Runs `body` in a forked child with a mount namespace of its own in which `mountIt` succeeded.
std::optional<std::string> runWithMount(const std::function<bool()>& mountIt,
                                        const std::function<std::string()>& body) {
    const auto prepare = [&mountIt] {
        // Private propagation keeps the new mount from reaching the parent's namespace.
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && mountIt();
    };
    return runInChild(prepare, body);
}

}  // namespace

std::optional<std::string> runWithOwnDeviceAt(const std::string& folder,
                                              const std::function<std::string()>& body) {
    return runWithMount([&folder] { return mountOwnDevice(folder); }, body);
}

std::optional<std::string> runWithBindMount(const std::string& source, const std::string& target,
                                            const std::function<std::string()>& body) {
    return runWithBindMounts({{source, target}}, body);
}

std::optional<std::string> runWithBindMounts(const std::vector<std::pair<std::string, std::string>>& mounts,
                                             const std::function<std::string()>& body) {
    // With no mounts there is no namespace to make, so no root is needed.
    if (mounts.empty()) {
        return runInChild(body);
    }
    return runWithMount(
        [&] {
            // all_of mounts in order and stops at the first failure, so a later mount may land
            // inside an earlier one.
            return std::all_of(mounts.begin(), mounts.end(), [](const auto& mount) {
                return ::mount(mount.first.c_str(), mount.second.c_str(), nullptr, MS_BIND, nullptr) == 0;
            });
        },
        body);
}

std::optional<std::string> runWithReadOnlyFolder(const std::string& folder,
                                                 const std::function<std::string()>& body) {
    return runWithMount(
        [&folder] {
            // The folder is bound onto itself, then remounted read-only, since MS_RDONLY has no
            // effect on the first bind.
            return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        },
        body);
}

bool inOwnMountNamespace() {
    return std::getenv(kOwnNamespaceVariable) != nullptr;
}

void expectToPassInOwnMountNamespace() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The name, for example "Suite.Test", serves both as the filter and to find the child's OK
    // line.
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Everything the child needs is made before the fork: between fork and exec it only makes calls.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + name;
    // The argument pointers point into `program` and `filter`, which must live until execve.
    std::vector<char*> arguments{program.data(), filter.data(), nullptr};
    std::string mark = std::string(kOwnNamespaceVariable) + "=1";
    std::vector<char*> variables{mark.data()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.push_back(*variable);
    }
    variables.push_back(nullptr);
    int fds[2];
    // O_CLOEXEC on both ends means the new program keeps only the copies made onto stdout and
    // stderr.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        FAIL() << "no process could be started";
    }
    if (pid == 0) {
        // Only namespace failures exit with kNoNamespace, which skips the test; failed dup2 and
        // exec exit with kNoNamespace + 1, which fails it.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(kNoNamespace);
        }
        if (::dup2(fds[1], STDOUT_FILENO) < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
            ::_exit(kNoNamespace + 1);
        }
        ::execve(program.c_str(), arguments.data(), variables.data());
        ::_exit(kNoNamespace + 1);
    }
    ::close(fds[1]);
    // The output is read from the pipe until the child ends; the parent's write end is already
    // closed so the read can end.
    const auto [output, status] = awaitChild(pid, fds[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        GTEST_SKIP() << "no mount namespace of its own can be made here (needs root)";
    }
    // A filter that matched nothing passes too: the test must be seen passing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                output.find("[       OK ] " + name + " ") != std::string::npos)
        << "in a mount namespace of its own:\n"
        << output;
}

bool bindMountInOwnNamespace(const std::string& source, const std::string& target) {
    // The mount is attempted only in the re-executed run.
    return inOwnMountNamespace() && ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

bool mountOwnDeviceInOwnNamespace(const std::string& folder) {
    return inOwnMountNamespace() && mountOwnDevice(folder);
}

bool canMakeOwnDevice() {
    const TempDir probe;
    // "ok" comes back only when the tmpfs mount and the child both succeeded.
    return runWithOwnDeviceAt(probe.path(), [] { return std::string("ok"); }) == "ok";
}

bool canMakeBindMount() {
    const TempDir probe;
    // The probe folder is bound onto itself, needing no second folder.
    return runWithBindMount(probe.path(), probe.path(), [] { return std::string("ok"); }) == "ok";
}

}  // namespace tovra::test

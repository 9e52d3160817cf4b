#pragma once

// Helpers shared by the tests: temporary folders, small file trees, and running a piece of code as an
// unprivileged user (CI runs as root, and root ignores permission bits).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovra::test {

/// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
/// It is world-readable so that code running unprivileged can reach fixtures inside it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    /// `path()` + "/" + relative.
    [[nodiscard]] std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

/// Creates the folder and its parents (mode 0755).
void makeDirs(const std::string& path);

/// Writes `content` to `path`, creating parent folders.
void writeFile(const std::string& path, const std::string& content);

/// Writes a file of exactly `size` bytes of data (not sparse), creating parent folders.
void writeFileOfSize(const std::string& path, std::uint64_t size);

/// Makes a sparse file of `size` bytes (a large file that takes no room), creating parent folders.
void writeSparseFile(const std::string& path, std::uint64_t size);

[[nodiscard]] std::string readFile(const std::string& path);

[[nodiscard]] bool pathExists(const std::string& path);  // without following a final link

/// How many descriptors this process holds open (one of them the count's own); compare two counts.
[[nodiscard]] std::size_t openDescriptorCount();

/// The children of the process `parent`, ended or not but not yet reaped, that run the program named
/// `command` (its name as /proc/PID/comm gives it).
[[nodiscard]] std::vector<pid_t> childrenOf(pid_t parent, const std::string& command);

/// The uid/gid used for unprivileged runs ("nobody").
[[nodiscard]] uid_t unprivilegedUid();
[[nodiscard]] gid_t unprivilegedGid();

/// Runs `body` in a forked child once `prepare` succeeded there. Returns what `body` returned, or
/// absent when `prepare` failed, `body` threw or the child failed otherwise.
[[nodiscard]] std::optional<std::string> runInChild(const std::function<bool()>& prepare,
                                                    const std::function<std::string()>& body);

/// What a child wrote into a pipe whose read end is `fd`, read to the end (`fd` is then closed), and the
/// child's wait status once it has ended.
struct ChildEnd {
    std::string output;
    int status = 0;
};
[[nodiscard]] ChildEnd awaitChild(pid_t pid, int fd);

/// Runs `body` in a forked child. When this process is root the child first drops to the unprivileged
/// user, so permission bits apply. Returns what `body` returned, or absent when the child failed.
[[nodiscard]] std::optional<std::string> runUnprivileged(const std::function<std::string()>& body);

/// Runs `body` in a forked child with this process's privileges, for changes that must not outlive it
/// (a private mount namespace, for one). Returns what `body` returned, or absent when the child failed.
[[nodiscard]] std::optional<std::string> runInChild(const std::function<std::string()>& body);

/// Runs `body` in a child process that has its own mount namespace with a small empty tmpfs mounted on
/// `mountPoint` (an existing folder); the mount vanishes with the child. Absent when this system does not
/// allow mounting or the child failed.
[[nodiscard]] std::optional<std::string> runWithPrivateMount(const std::string& mountPoint,
                                                             const std::function<std::string()>& body);

/// Sets an environment variable for the lifetime of the object and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

/// Unsets XDG_CACHE_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_STATE_HOME for the lifetime of the
/// object, so that code reading the user's folders sees a home's defaults whatever the environment
/// the tests run in.
class DefaultXdgFolders {
public:
    DefaultXdgFolders() = default;

private:
    ScopedEnv cache_{"XDG_CACHE_HOME", std::nullopt};
    ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv state_{"XDG_STATE_HOME", std::nullopt};
};

}  // namespace tovra::test

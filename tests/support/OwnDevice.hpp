#pragma once

// A second device for tests that need one (moves between devices, a device's own Trash), made as a
// tmpfs in a private mount namespace of a forked child, so that nothing outside the child sees it;
// and, the same way, a bind mount (a second mount of a device that is already mounted). Widget tests,
// which a forked child cannot run (Qt's thread pools do not survive a fork), run again as a process of
// their own that starts in a private mount namespace.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovra::test {

/// Runs `body` in a forked child that has its own mount namespace and a fresh tmpfs (mode 0755)
/// mounted on the existing folder `folder`. Returns what `body` returned, or absent when the mount
/// could not be made or the child failed.
[[nodiscard]] std::optional<std::string> runWithOwnDeviceAt(const std::string& folder,
                                                            const std::function<std::string()>& body);

/// Runs `body` in a forked child that has its own mount namespace with the folder `source` bind-mounted
/// on the existing folder `target` (as `mount --bind` does). Returns what `body` returned, or absent
/// when the mount could not be made or the child failed.
[[nodiscard]] std::optional<std::string> runWithBindMount(const std::string& source,
                                                          const std::string& target,
                                                          const std::function<std::string()>& body);

/// The same with every (source, target) of `mounts` bind-mounted, in order; with no mounts, `body` runs
/// in a forked child of its own (no namespace, so no root needed).
[[nodiscard]] std::optional<std::string> runWithBindMounts(
    const std::vector<std::pair<std::string, std::string>>& mounts, const std::function<std::string()>& body);

/// Runs `body` in a forked child that has its own mount namespace in which the existing folder `folder`
/// is bind-mounted read-only on itself, so that even root cannot write there. Returns what `body`
/// returned, or absent when the mount could not be made or the child failed.
[[nodiscard]] std::optional<std::string> runWithReadOnlyFolder(const std::string& folder,
                                                               const std::function<std::string()>& body);

/// Whether this process is the run that `expectToPassInOwnMountNamespace` started, in a mount namespace
/// of its own.
[[nodiscard]] bool inOwnMountNamespace();

/// Runs the current test again: this program, with only that test, in a process of its own that
/// starts in a mount namespace of its own (private propagation), where `inOwnMountNamespace` holds; and
/// expects it to pass there. Skips the test when such a namespace cannot be made here (it needs root).
void expectToPassInOwnMountNamespace();

/// Bind-mounts `source` on the existing folder `target` (as `mount --bind`) when this process
/// `inOwnMountNamespace`, so that the mount never reaches any other process; false otherwise, or when
/// the mount fails.
[[nodiscard]] bool bindMountInOwnNamespace(const std::string& source, const std::string& target);

/// Mounts a fresh tmpfs (mode 0755) on the existing folder `folder` when this process
/// `inOwnMountNamespace`; false otherwise, or when the mount fails.
[[nodiscard]] bool mountOwnDeviceInOwnNamespace(const std::string& folder);

/// Whether this process may make such mounts (root with the capability to mount).
[[nodiscard]] bool canMakeOwnDevice();
[[nodiscard]] bool canMakeBindMount();

}  // namespace tovra::test

#pragma once

// A real FUSE file system for tests of what such file systems lack: Debian's bindfs, which shows a
// local folder again at another place and, like ntfs-3g, exfat-fuse, sshfs and NFS, refuses the
// no-replace rename (EINVAL). Mounted as root in a mount namespace of a forked child, so that nothing
// outside the child sees it; its server (an AnsweringShare) runs in that namespace and is ended with
// the mount.

#include <functional>
#include <optional>
#include <string>

namespace tovra::test {

/// Runs `body` in a forked child that has a mount namespace of its own, in which bindfs shows the
/// existing folder `source` at the existing folder `mountPoint`. The mount and its server are ended
/// before the child ends. Returns what `body` returned; absent when bindfs could not be mounted or the
/// child failed.
[[nodiscard]] std::optional<std::string> runWithBindfsAt(const std::string& source,
                                                         const std::string& mountPoint,
                                                         const std::function<std::string()>& body);

/// Why bindfs cannot be mounted here (not root, no /dev/fuse, bindfs not installed, or the mount
/// failed); absent when it can.
[[nodiscard]] std::optional<std::string> whyBindfsCannotMount();

}  // namespace tovra::test

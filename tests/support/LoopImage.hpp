#pragma once

// A file system of a given kind for tests that need one this machine's own disks may not be (ext4
// with 128-byte inodes, which keeps no birth times) or whose disk blocks they read (what a power loss
// would leave): an image file made by mkfs.ext4, mounted through a loop device in a forked child's
// own mount namespace, so that the mount vanishes with the child.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovra::test {

/// Makes the ext4 image file `image` of `megabytes`, with `options` handed to mkfs.ext4 (its inode
/// tables and journal written at once, so that nothing writes to the image in the background
/// later). False when mkfs.ext4 is missing or fails.
[[nodiscard]] bool makeExt4Image(const std::string& image, int megabytes,
                                 const std::vector<std::string>& options);

/// Runs `body` in a forked child that has its own mount namespace with `image` mounted on the existing
/// folder `mountPoint` through a loop device of its own. Returns what `body` returned, or absent when
/// the image could not be mounted (no root, no loop devices) or the child failed.
[[nodiscard]] std::optional<std::string> runWithImageMounted(const std::string& image,
                                                             const std::string& mountPoint,
                                                             const std::function<std::string()>& body);

/// Copies the file `from` to `to` as it reads now (through the page cache, with nothing synced first).
[[nodiscard]] bool copyFile(const std::string& from, const std::string& to);

}  // namespace tovra::test

#pragma once

// A network share whose server stopped answering, for tests of code that must never wait on one: a
// FUSE file system whose server never reads the kernel's first request, so that every call that needs
// the file system (a status, a listing, resolving a path through it) waits. A watchdog ends the
// connection after a while, so that a call that waits anyway returns with an error and the test fails
// on the time it took instead of hanging. Mounting needs root; the share is mounted in a mount
// namespace of its own (a forked child), so nothing outside the child ever sees it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tovra::test {

class SilentShare {
public:
    /// Mounts the share on the existing folder `mountPoint` (type "fuse.tovra-silent"); the watchdog
    /// ends its connection `patience` after the mount. Check `isMounted`.
    SilentShare(const std::string& mountPoint, std::chrono::milliseconds patience);
    /// Ends the connection (nothing waits on it any more) and detaches the mount.
    ~SilentShare();
    SilentShare(const SilentShare&) = delete;
    SilentShare& operator=(const SilentShare&) = delete;

    [[nodiscard]] bool isMounted() const { return mounted_; }
    /// Whether the watchdog had to end the connection: something was still waiting on the share, or
    /// the test took longer than its patience.
    [[nodiscard]] bool wasCutOff() const;

private:
    void endConnection();

    int device_ = -1;
    bool mounted_ = false;
    std::string mountPoint_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    bool cutOff_ = false;
    std::thread watchdog_;
};

/// Runs `body` in a forked child that has its own mount namespace with a `SilentShare` of `patience`
/// mounted on the existing folder `mountPoint`; what `body` returned, followed by "\nthe share was cut
/// off" when the watchdog had to end the connection. Absent when the share could not be mounted (no
/// root, no /dev/fuse) or the child failed.
[[nodiscard]] std::optional<std::string> runWithSilentShareAt(const std::string& mountPoint,
                                                              std::chrono::milliseconds patience,
                                                              const std::function<std::string()>& body);

/// Whether this process can mount a silent share (root with the capability to mount, and /dev/fuse).
[[nodiscard]] bool canMountSilentShare();

}  // namespace tovra::test

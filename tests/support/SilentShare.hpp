#pragma once

// A network share whose server stopped answering, for tests of code that must never wait on one: a
// FUSE file system whose server never reads the kernel's first request, so that every call that needs
// the file system (a status, a listing, resolving a path through it) waits. A watchdog ends the
// connection after a while, so that a call that waits anyway returns with an error and the test fails
// on what the watchdog reports instead of hanging. Mounting needs root; the shares are mounted in a
// mount namespace of their own (a forked child), so nothing outside the child ever sees them.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

/// The silent shares of one child of `runWithSilentShares`, mounted where and when the test likes:
/// before the code under test runs, or while it runs. Each is ended with the child.
class SilentShares {
public:
    explicit SilentShares(std::chrono::milliseconds patience) : patience_(patience) {}

    /// Mounts one more share, with this patience, on the existing folder `mountPoint`; false when it
    /// could not be mounted.
    [[nodiscard]] bool mount(const std::string& mountPoint);
    /// Whether the watchdog of any of them had to end its connection.
    [[nodiscard]] bool wereAnyCutOff() const;

private:
    std::chrono::milliseconds patience_;
    std::vector<std::unique_ptr<SilentShare>> shares_;
};

/// Runs `prepare`, then `body`, in a forked child that has a mount namespace of its own (nothing
/// mounted there is seen outside), both with the child's silent shares of `patience`: `prepare` makes
/// the mounts the test starts with (other mounts too), `body` may make more. What `body` returned,
/// followed by "\nthe share was cut off" when a watchdog had to end a share. Absent when the namespace
/// could not be made, `prepare` failed (no root, no /dev/fuse), or the child failed.
[[nodiscard]] std::optional<std::string> runWithSilentShares(
    std::chrono::milliseconds patience, const std::function<bool(SilentShares&)>& prepare,
    const std::function<std::string(SilentShares&)>& body);

/// `runWithSilentShares` with one share mounted on the existing folder `mountPoint` before `body`.
[[nodiscard]] std::optional<std::string> runWithSilentShareAt(const std::string& mountPoint,
                                                              std::chrono::milliseconds patience,
                                                              const std::function<std::string()>& body);

/// Whether this process can mount a silent share (root with the capability to mount, and /dev/fuse).
[[nodiscard]] bool canMountSilentShare();

}  // namespace tovra::test

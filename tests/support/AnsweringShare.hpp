#pragma once

// A FUSE file system that answers, for tests beside a silent one: bindfs showing a local folder at a
// mount point, served by a process of the test's own. The test can stop the server (it then reads no
// request, as a share whose host went away) and let it go on. bindfs also lacks the newer rename
// request, as NTFS, exFAT and network disks do. The kernel keeps nothing of what it answered, so that
// every look reaches the server. Mounting needs root: mount it inside a mount namespace of the test's
// own (`runWithSilentShares`), so that nothing outside ever sees it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tovra {
class ChildProcess;
}

namespace tovra::test {

class AnsweringShare {
public:
    /// Shows the existing folder `source` at the existing folder `mountPoint`, as a file system of type
    /// "fuse.bindfs", or "fuse." and `subtype` when given (so that a test can give it a deadline of its
    /// own). Check `isMounted`.
    AnsweringShare(const std::string& source, const std::string& mountPoint,
                   const std::optional<std::string>& subtype = std::nullopt);
    /// Lets a stopped server go on, detaches the mount and ends the server.
    ~AnsweringShare();
    AnsweringShare(const AnsweringShare&) = delete;
    AnsweringShare& operator=(const AnsweringShare&) = delete;

    [[nodiscard]] bool isMounted() const { return mounted_; }
    /// Stops the server: every later request waits until `answerAgain`. With `patience`, a watchdog
    /// lets it answer again after that long, so that a call that waits anyway ends and the test fails
    /// on `wasCutOff` instead of hanging.
    void fallSilent(std::optional<std::chrono::milliseconds> patience = std::nullopt);
    void answerAgain();
    /// Whether the watchdog had to let the server answer again.
    [[nodiscard]] bool wasCutOff() const;

private:
    void stopWatchdog();

    std::string mountPoint_;
    std::unique_ptr<ChildProcess> server_;
    bool mounted_ = false;
    mutable std::mutex mutex_;
    std::condition_variable answering_;
    bool isSilent_ = false;
    bool cutOff_ = false;
    std::thread watchdog_;
};

/// Whether bindfs is installed.
[[nodiscard]] bool hasBindfs();

}  // namespace tovra::test

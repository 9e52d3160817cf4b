#pragma once

// A share that answers for its root and never for a name in it, for tests of code that must ask what it
// touches: a FUSE file system served by a thread of the test's own straight on /dev/fuse, which answers
// the kernel's INIT, the file system's status (STATFS) and the status of its root (GETATTR), and reads
// every other request without ever answering it (the lookup of any name, a listing). So looks a server
// whose library answers the status itself, or whose backend went away: a call that looks a name up there
// waits in the kernel until the connection ends, and since the server has read its request, not even
// SIGKILL ends it. The test can make the server fall silent altogether, as one that is gone after it
// started. A watchdog ends the connection after a while, so that a call that waits anyway returns with
// an error and the test fails on what the watchdog reports instead of hanging. Mounting needs root:
// mount it inside a mount namespace of the test's own (`runWithSilentShares`).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "TovraCore/platform/FileDescriptor.hpp"

namespace tovra::test {

class RootOnlyShare {
public:
    /// Mounts the share on the existing folder `mountPoint` (type "fuse.tovra-root-only"); the watchdog
    /// ends its connection `patience` after the mount. Check `isMounted`.
    RootOnlyShare(const std::string& mountPoint, std::chrono::milliseconds patience);
    /// Ends the connection (nothing waits on it any more) and detaches the mount.
    ~RootOnlyShare();
    RootOnlyShare(const RootOnlyShare&) = delete;
    RootOnlyShare& operator=(const RootOnlyShare&) = delete;

    [[nodiscard]] bool isMounted() const { return mounted_; }
    /// From now on the server answers nothing, not even for the root: a server that is gone.
    void fallSilent() { isSilent_ = true; }
    /// How many requests the server has read and left unanswered: each holds its caller.
    [[nodiscard]] std::size_t unanswered() const { return unanswered_; }
    /// Whether the watchdog had to end the connection: something was still waiting on the share, or the
    /// test took longer than its patience.
    [[nodiscard]] bool wasCutOff() const { return cutOff_; }

private:
    void serve(std::chrono::milliseconds patience);
    /// Answers one request, or counts it as left unanswered.
    void answer(const char* request, std::size_t size);
    void reply(std::uint64_t unique, int error, const void* payload, std::size_t size);

    std::string mountPoint_;
    FileDescriptor device_;
    /// Tells the server to end the connection.
    FileDescriptor ending_;
    bool mounted_ = false;
    std::atomic<bool> isSilent_ = false;
    std::atomic<std::size_t> unanswered_ = 0;
    std::atomic<bool> cutOff_ = false;
    std::thread server_;
};

}  // namespace tovra::test

/*
 * Runs bindfs in the foreground as a child process and waits until the mount table shows a fuse
 * mount at the canonical mount point. It then pauses and resumes the server's process group with
 * SIGSTOP and SIGCONT. A watchdog thread shares `isSilent_` and `cutOff_` with the caller under
 * `mutex_`, is woken through `answering_`, and resumes a paused server when its patience runs out.
 */
#include "support/Shares.hpp"

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <variant>
#include <vector>

#include "TovraCore/platform/ChildProcess.hpp"
#include "TovraCore/platform/MountTable.hpp"

namespace tovra::test {
namespace {

constexpr const char* kBindfs = "/usr/bin/bindfs";

bool isMountedAt(const std::string& mountPoint) {
    for (const auto& entry : MountTable::readMountInfo()) {
        // Checking the file system type as well as the point keeps another mount at the same place
        // from counting.
        if (entry.mountPoint == mountPoint && entry.fileSystemType.starts_with("fuse")) {
            return true;
        }
    }
    return false;
}

/// `path` with its links resolved and its "." and ".." gone, as the mount table names a mount point;
/// `path` itself when it cannot be resolved.
std::string canonicalOrSame(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

}  // namespace

AnsweringShare::AnsweringShare(const std::string& source, const std::string& mountPoint,
                               const std::optional<std::string>& subtype, KernelKeeps kernelKeeps)
    : mountPoint_(canonicalOrSame(mountPoint)) {
    // In the foreground, so that the server is the process started here and ends with it.
    std::vector<std::string> argv{"bindfs", "-f"};
    if (kernelKeeps == KernelKeeps::nothing) {
        // Zero timeouts keep the kernel from answering lookups and attributes from its cache, so
        // each one goes to the server.
        argv.insert(argv.end(), {"-o", "entry_timeout=0,attr_timeout=0,negative_timeout=0"});
    }
    if (subtype) {
        argv.insert(argv.end(), {"-o", "subtype=" + *subtype});
    }
    argv.insert(argv.end(), {source, mountPoint});
    auto started = ChildProcess::spawn(kBindfs, argv, {"LC_ALL=C"});
    auto* child = std::get_if<ChildProcess>(&started);
    // When spawning fails, `server_` stays null, `isMounted` is false and every other method
    // returns at once.
    if (child == nullptr) {
        return;
    }
    server_ = std::make_unique<ChildProcess>(std::move(*child));
    // Up to 500 tries of 10 ms, about five seconds. A server that ends early stops the wait, and
    // the share is left unmounted.
    for (int tries = 0; tries < 500 && !server_->hasEnded(); ++tries) {
        if (isMountedAt(mountPoint_)) {
            mounted_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

AnsweringShare::~AnsweringShare() {
    stopWatchdog();
    if (!server_) {
        return;
    }
    // Resumes a stopped server and releases any watchdog before the mount is detached and the
    // server is signalled.
    answerAgain();
    if (mounted_) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    // Ending the server closes its connection: anything still waiting on the share returns.
    server_->signalGroup(SIGTERM);
    // Waits up to 200 tries of 10 ms, about two seconds, for the server to end.
    for (int tries = 0; tries < 200 && !server_->hasEnded(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void AnsweringShare::fallSilent(std::optional<std::chrono::milliseconds> patience) {
    if (!server_) {
        return;
    }
    // Joins an earlier watchdog first, since assigning to a joinable std::thread calls
    // std::terminate.
    stopWatchdog();
    {
        const std::lock_guard lock(mutex_);
        isSilent_ = true;
    }
    server_->signalGroup(SIGSTOP);
    if (patience) {
        watchdog_ = std::thread([this, patience] {
            std::unique_lock lock(mutex_);
            // With a predicate, wait_for returns false only if patience ran out while still
            // silent. Only then does the watchdog mark the cut-off and resume the server itself.
            if (!answering_.wait_for(lock, *patience, [this] { return !isSilent_; })) {
                cutOff_ = true;
                isSilent_ = false;
                server_->signalGroup(SIGCONT);
            }
        });
    }
}

void AnsweringShare::answerAgain() {
    if (!server_) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        isSilent_ = false;
    }
    // A waiting watchdog wakes, finds its predicate true and exits without marking a cut-off.
    answering_.notify_all();
    server_->signalGroup(SIGCONT);
}

bool AnsweringShare::wasCutOff() const {
    const std::lock_guard lock(mutex_);
    return cutOff_;
}

void AnsweringShare::stopWatchdog() {
    if (watchdog_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            isSilent_ = false;
        }
        answering_.notify_all();
        watchdog_.join();
    }
}

bool hasBindfs() {
    return ::access(kBindfs, X_OK) == 0;
}

}  // namespace tovra::test

#include "support/SilentShare.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string_view>

#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

constexpr std::string_view kNoShare = "\x01no silent share";

}  // namespace

SilentShare::SilentShare(const std::string& mountPoint, std::chrono::milliseconds patience)
    : mountPoint_(mountPoint) {
    device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0) {
        return;
    }
    // The kernel sends its first request (INIT) at once and holds every later one until that is
    // answered: a server that never reads it answers nothing.
    const std::string options = "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=0,group_id=0";
    mounted_ = ::mount("tovra-silent", mountPoint.c_str(), "fuse.tovra-silent", MS_NOSUID | MS_NODEV,
                       options.c_str()) == 0;
    if (!mounted_) {
        ::close(device_);
        device_ = -1;
        return;
    }
    watchdog_ = std::thread([this, patience] {
        std::unique_lock lock(mutex_);
        if (!ended_.wait_for(lock, patience, [this] { return ending_; })) {
            cutOff_ = true;
            lock.unlock();
            endConnection();
        }
    });
}

SilentShare::~SilentShare() {
    if (watchdog_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ended_.notify_all();
        watchdog_.join();
    }
    endConnection();
    if (mounted_) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
}

bool SilentShare::wasCutOff() const {
    const std::lock_guard lock(mutex_);
    return cutOff_;
}

void SilentShare::endConnection() {
    // Closing the server's end aborts the connection: every call waiting on the share returns with
    // ENOTCONN, and so does every later one.
    const std::lock_guard lock(mutex_);
    if (device_ >= 0) {
        ::close(device_);
        device_ = -1;
    }
}

std::optional<std::string> runWithSilentShareAt(const std::string& mountPoint,
                                                std::chrono::milliseconds patience,
                                                const std::function<std::string()>& body) {
    auto outcome = runInChild([&] {
        // Private propagation keeps the share out of the parent's namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string(kNoShare);
        }
        const SilentShare share(mountPoint, patience);
        if (!share.isMounted()) {
            return std::string(kNoShare);
        }
        std::string output = body();
        return share.wasCutOff() ? output + "\nthe share was cut off" : output;
    });
    if (outcome == kNoShare) {
        return std::nullopt;
    }
    return outcome;
}

bool canMountSilentShare() {
    const TempDir probe;
    return runWithSilentShareAt(probe.path(), std::chrono::seconds(5), [] { return std::string("ok"); }) ==
           "ok";
}

}  // namespace tovra::test

#include "support/Shares.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>

namespace tovra::test {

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

bool SilentShares::mount(const std::string& mountPoint) {
    return shares_.emplace_back(std::make_unique<SilentShare>(mountPoint, patience_))->isMounted();
}

bool SilentShares::wereAnyCutOff() const {
    return std::any_of(shares_.begin(), shares_.end(), [](const auto& share) { return share->wasCutOff(); });
}

}  // namespace tovra::test

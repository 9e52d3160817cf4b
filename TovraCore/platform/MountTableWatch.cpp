#include "TovraCore/platform/MountTableWatch.hpp"

#include <fcntl.h>
#include <poll.h>

namespace tovra {

MountTableWatch::MountTableWatch()
    : watched_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
}

std::shared_ptr<const std::vector<MountTable::MountEntry>> MountTableWatch::entries(int& error) {
    // Polling takes the report in: it is made before the read, so that a change during the read is
    // reported at the next call. A failed poll counts as a change.
    bool changed = !watched_.isOpen();
    if (!changed) {
        pollfd watch{watched_.get(), POLLPRI, 0};
        changed = ::poll(&watch, 1, 0) != 0;
    }
    if (entries_ && !changed) {
        return entries_;
    }
    ++reads_;
    auto table = MountTable::readMountTable(error);
    entries_ =
        table ? std::make_shared<const std::vector<MountTable::MountEntry>>(std::move(*table)) : nullptr;
    return entries_;
}

}  // namespace tovra

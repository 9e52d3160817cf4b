#pragma once

// A share that never answers, for the benchmarks that time what must not wait on one: a FUSE file
// system whose server never reads a request. Mounting needs root and /dev/fuse; mount it in a mount
// namespace of the program's own, so that nothing outside ever sees it.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace tovra::bench {

/// Mounts such a file system, of type "fuse.<name>", on the existing folder `mountPoint`. The descriptor
/// of its server's end (closing it ends every wait on the share), or -1 when it cannot be mounted.
inline int mountSilentShare(const std::string& mountPoint, const std::string& name) {
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0";
    if (device < 0 ||
        ::mount(name.c_str(), mountPoint.c_str(), ("fuse." + name).c_str(), 0, options.c_str()) != 0) {
        if (device >= 0) {
            ::close(device);
        }
        return -1;
    }
    return device;
}

}  // namespace tovra::bench

#include "support/OwnDevice.hpp"

#include <sched.h>
#include <sys/mount.h>

#include "support/TestSupport.hpp"

namespace tovra::test {

std::optional<std::string> runWithOwnDeviceAt(const std::string& folder,
                                              const std::function<std::string()>& body) {
    const auto mountTmpfs = [&folder] {
        // Private propagation keeps the new mount from reaching the parent's namespace.
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tovra-test", folder.c_str(), "tmpfs", 0, "size=16m,mode=0755") == 0;
    };
    return runInChild(mountTmpfs, body);
}

bool canMakeOwnDevice() {
    const TempDir probe;
    return runWithOwnDeviceAt(probe.path(), [] { return std::string("ok"); }) == "ok";
}

}  // namespace tovra::test

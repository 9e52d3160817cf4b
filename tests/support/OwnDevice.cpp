#include "support/OwnDevice.hpp"

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>

#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

/// Runs `body` in a forked child with a mount namespace of its own in which `mountIt` succeeded.
std::optional<std::string> runWithMount(const std::function<bool()>& mountIt,
                                        const std::function<std::string()>& body) {
    const auto prepare = [&mountIt] {
        // Private propagation keeps the new mount from reaching the parent's namespace.
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mountIt();
    };
    return runInChild(prepare, body);
}

}  // namespace

std::optional<std::string> runWithOwnDeviceAt(const std::string& folder,
                                              const std::function<std::string()>& body) {
    return runWithMount(
        [&folder] { return ::mount("tovra-test", folder.c_str(), "tmpfs", 0, "size=16m,mode=0755") == 0; }, body);
}

std::optional<std::string> runWithBindMount(const std::string& source, const std::string& target,
                                            const std::function<std::string()>& body) {
    return runWithBindMounts({{source, target}}, body);
}

std::optional<std::string> runWithBindMounts(const std::vector<std::pair<std::string, std::string>>& mounts,
                                             const std::function<std::string()>& body) {
    return runWithMount(
        [&] {
            return std::all_of(mounts.begin(), mounts.end(), [](const auto& mount) {
                return ::mount(mount.first.c_str(), mount.second.c_str(), nullptr, MS_BIND, nullptr) == 0;
            });
        },
        body);
}

std::optional<std::string> runWithReadOnlyFolder(const std::string& folder,
                                                 const std::function<std::string()>& body) {
    return runWithMount(
        [&folder] {
            return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        },
        body);
}

bool canMakeOwnDevice() {
    const TempDir probe;
    return runWithOwnDeviceAt(probe.path(), [] { return std::string("ok"); }) == "ok";
}

bool canMakeBindMount() {
    const TempDir probe;
    return runWithBindMount(probe.path(), probe.path(), [] { return std::string("ok"); }) == "ok";
}

}  // namespace tovra::test

/*
 * Mounts bindfs inside a forked child that has its own private mount namespace, and runs a test
 * body there. It also probes whether this works on the machine by mounting an empty temporary
 * folder.
 */
#include "support/BindfsMount.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <memory>

#include "support/AnsweringShare.hpp"
#include "support/TestSupport.hpp"

namespace tovra::test {

std::optional<std::string> runWithBindfsAt(const std::string& source, const std::string& mountPoint,
                                           const std::function<std::string()>& body) {
    // Lives in the child, which has a copy of this frame of its own; ended before the child ends.
    std::unique_ptr<AnsweringShare> share;
    return runInChild(
        [&] {
            // Private propagation keeps the mount out of the parent's namespace.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return false;
            }
            share = std::make_unique<AnsweringShare>(source, mountPoint);
            return share->isMounted();
        },
        [&] {
            std::string output;
            try {
                output = body();
            } catch (...) {
                share.reset();
                throw;
            }
            share.reset();
            return output;
        });
}

std::optional<std::string> whyBindfsCannotMount() {
    if (::geteuid() != 0) {
        return "mounting bindfs needs root";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return "there is no /dev/fuse";
    }
    if (!hasBindfs()) {
        return "bindfs is not installed (scripts/install-deps test)";
    }
    const TempDir probe;
    makeDirs(probe / "source");
    makeDirs(probe / "mount");
    // Any failed round trip, including an absent result, is reported as a failed mount.
    if (runWithBindfsAt(probe / "source", probe / "mount", [] { return std::string("ok"); }) != "ok") {
        return "bindfs could not be mounted here";
    }
    return std::nullopt;
}

}  // namespace tovra::test

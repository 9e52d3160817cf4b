/*
 * Makes thread and process creation fail by setting RLIMIT_NPROC's soft limit to 1 while the real
 * user is the unprivileged one and the two capabilities that bypass the limit are out of effect,
 * and undoes this. The constructor records the old soft limit and sets applied_ once the real user
 * has changed, so lift knows whether anything needs restoring; lift does nothing more on a second
 * call and returns only whether a thread can now be made.
 */
#include "support/ThreadLimit.hpp"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <system_error>
#include <thread>

#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

using CapabilitySets = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

// Header pid 0 addresses the calling thread, so only that thread's sets are read and written.
bool readCapabilities(CapabilitySets& sets) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, sets.data()) == 0;
}

bool writeCapabilities(CapabilitySets& sets) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, sets.data()) == 0;
}

/// `sets` with `capability` in effect or not.
void setEffective(CapabilitySets& sets, int capability, bool inEffect) {
    // Capabilities are spread over 32-bit words: CAP_TO_INDEX picks the word and CAP_TO_MASK the
    // bit within it.
    const auto word = static_cast<std::size_t>(CAP_TO_INDEX(capability));
    if (inEffect) {
        sets[word].effective |= CAP_TO_MASK(capability);
    } else {
        sets[word].effective &= ~CAP_TO_MASK(capability);
    }
}

/// Each capability that lets a caller past the limit of processes, in effect or not.
bool setLimitCapabilities(bool inEffect) {
    CapabilitySets sets{};
    if (!readCapabilities(sets)) {
        return false;
    }
    // Only the effective set changes; the permitted set keeps both capabilities, which lets lift
    // put them back in effect.
    for (const int capability : {CAP_SYS_RESOURCE, CAP_SYS_ADMIN}) {
        setEffective(sets, capability, inEffect);
    }
    return writeCapabilities(sets);
}

}  // namespace

ThreadLimit::ThreadLimit() {
    rlimit limit{};
    if (::geteuid() != 0 || ::getrlimit(RLIMIT_NPROC, &limit) != 0) {
        return;
    }
    softLimit_ = limit.rlim_cur;
    // The effective and saved users stay root: the capabilities stay, and the real user comes back.
    const uid_t user = unprivilegedUid();
    if (::setresuid(user, 0, 0) != 0) {
        return;
    }
    // Set before the limit is applied, so a failure below, or the destructor, still restores the
    // real user.
    applied_ = true;
    // Only the soft limit drops; the hard limit stays, so lift can raise the soft one back.
    limit.rlim_cur = 1;
    if (!setLimitCapabilities(false) || ::setrlimit(RLIMIT_NPROC, &limit) != 0) {
        lift();
    }
}

ThreadLimit::~ThreadLimit() {
    lift();
}

bool ThreadLimit::isInEffect() const {
    try {
        // std::thread reports a failed creation by throwing std::system_error.
        std::thread([] {}).join();
        return false;
    } catch (const std::system_error&) {
        return true;
    }
}

bool ThreadLimit::lift() {
    if (applied_) {
        applied_ = false;
        rlimit limit{};
        (void)::getrlimit(RLIMIT_NPROC, &limit);
        limit.rlim_cur = softLimit_;
        (void)::setrlimit(RLIMIT_NPROC, &limit);
        (void)setLimitCapabilities(true);
        (void)::setresuid(0, 0, 0);
    }
    return !isInEffect();
}

}  // namespace tovra::test

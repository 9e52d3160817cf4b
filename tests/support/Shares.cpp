/*
 * Runs test bodies in a forked child that has unshared its mount namespace and made it private, so
 * shares mounted there stay out of the host's mounts. Each runner builds its shares either in the
 * prepare step or in the body, lends them to the test body, destroys them before the child
 * returns, and appends "\nthe share was cut off" when a share's watchdog had to act. The probes
 * run a trivial body to learn whether mounting works here. threadsWaitingOnShares counts this
 * process's threads blocked in FUSE.
 */
#include "support/Shares.hpp"

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

/// Runs `prepare`, then `body`, in a forked child that has a mount namespace of its own.
std::optional<std::string> runInPrivateMountNamespace(const std::function<bool()>& prepare,
                                                      const std::function<std::string()>& body) {
    // `&&` short-circuits, so prepare runs only after the child is in its own namespace and has
    // made it private.
    return runInChild([&] { return enterPrivateMountNamespace() && prepare(); }, body);
}

}  // namespace

AnswerDeadlines shareDeadlines() {
    // The slow share does answer, after its delay, so it gets the long deadline. The lookups-only
    // share stalls its other requests, so it gets the short one.
    return AnswerDeadlines(kAnsweringShareDeadline, {{"fuse.tovra-silent", kSilentShareDeadline},
                                                     {"fuse.tovra-root-only", kSilentShareDeadline},
                                                     {"fuse.tovra-stopped", kSilentShareDeadline},
                                                     {"fuse.tovra-lookups-only", kSilentShareDeadline},
                                                     {"fuse.tovra-slow", kAnsweringShareDeadline}});
}

// Unshare first, then mark every mount recursively private. Without the second step, mounts made
// under shared propagation would still reach the parent's namespace.
bool enterPrivateMountNamespace() {
    // Private propagation keeps the mounts out of the parent's namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::optional<std::string> runWithSilentShares(std::chrono::milliseconds patience,
                                               const std::function<bool(SilentShares&)>& prepare,
                                               const std::function<std::string(SilentShares&)>& body) {
    // Made in the child, which has a copy of this frame of its own.
    std::optional<SilentShares> shares;
    // The shares are emplaced in prepare with the patience, and the body dereferences them.
    return runInPrivateMountNamespace([&] { return prepare(shares.emplace(patience)); },
                                      [&] {
                                          std::string output = body(*shares);
                                          // Read before reset, because reset destroys the shares
                                          // and with them their cut-off state.
                                          const bool cutOff = shares->wereAnyCutOff();
                                          // Reset here, inside the child, so the shares end before
                                          // the child returns its output.
                                          shares.reset();
                                          return cutOff ? output + "\nthe share was cut off" : output;
                                      });
}

std::optional<std::string> runWithSilentShareAt(const std::string& mountPoint,
                                                std::chrono::milliseconds patience,
                                                const std::function<std::string()>& body) {
    return runWithSilentShares(
        patience, [&](SilentShares& shares) { return shares.mount(mountPoint); },
        [&](SilentShares&) { return body(); });
}

std::optional<std::string> runWithBindfsAt(const std::string& source, const std::string& mountPoint,
                                           const std::function<std::string()>& body) {
    // Lives in the child, which has a copy of this frame of its own; ended before the child ends.
    std::optional<AnsweringShare> share;
    // Prepare succeeds only when bindfs actually mounted.
    return runInPrivateMountNamespace([&] { return share.emplace(source, mountPoint).isMounted(); },
                                      [&] {
                                          std::string output;
                                          // On a throw, the share is reset before rethrowing, so
                                          // bindfs is ended on both paths out of the body.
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

std::optional<std::string> runWithShareKinds(const std::string& dir, std::chrono::milliseconds patience,
                                             const std::function<std::string(ShareKinds&)>& body) {
    ::mkdir((dir + "/root-only").c_str(), 0755);
    return runWithSilentShares(
        patience, [&](SilentShares& shares) { return shares.mount(dir + "/silent"); },
        [&](SilentShares&) {
            AnsweringShare answering(dir + "/source", dir + "/answering");
            AnsweringShare stopped(dir + "/source", dir + "/stopped", "tovra-stopped");
            // All three are built before any check, so each is torn down on return even when
            // another failed to mount.
            RootOnlyShare rootOnly(dir + "/root-only", patience);
            if (!answering.isMounted() || !stopped.isMounted()) {
                return std::string("bindfs did not mount");
            }
            if (!rootOnly.isMounted()) {
                return std::string("the root-only share did not mount");
            }
            ShareKinds kinds{answering, stopped, rootOnly};
            std::string out = body(kinds);
            // The silent share's cut-off is not checked here; runWithSilentShares appends it.
            return stopped.wasCutOff() || rootOnly.wasCutOff() ? out + "\nthe share was cut off" : out;
        });
}

std::optional<std::string> runWithPassThroughShareAt(
    const std::string& source, const std::string& mountPoint, const std::string& subtype,
    const ShareConduct& conduct, std::chrono::milliseconds patience,
    const std::function<std::string(PassThroughShare&)>& body) {
    // Made in the child, which has a copy of this frame of its own.
    std::optional<PassThroughShare> share;
    return runInPrivateMountNamespace(
        [&] { return share.emplace(source, mountPoint, subtype, conduct, patience).isMounted(); },
        [&] {
            // The share was emplaced in prepare, which returned true only if it mounted.
            std::string output = body(*share);
            // Read before reset, which destroys the share.
            const bool cutOff = share->wasCutOff();
            share.reset();
            return cutOff ? output + "\nthe share was cut off" : output;
        });
}

std::optional<std::string> runWithSlowShareKinds(const std::string& dir, std::chrono::milliseconds delay,
                                                 std::chrono::milliseconds patience,
                                                 const std::function<std::string(SlowShareKinds&)>& body,
                                                 KernelKeeps kernelKeeps) {
    // mkdir results are ignored, so folders that already exist are kept as they are.
    for (const char* name :
         {"control-source", "control", "slow-source", "slow", "lookups-only-source", "lookups-only"}) {
        ::mkdir((dir + "/" + name).c_str(), 0755);
    }
    // Prepare does nothing, so mount failures come back as a message from the body rather than
    // through prepare.
    return runInPrivateMountNamespace(
        [] { return true; },
        [&] {
            AnsweringShare control(dir + "/control-source", dir + "/control", std::nullopt, kernelKeeps);
            PassThroughShare slow(dir + "/slow-source", dir + "/slow", "tovra-slow",
                                  {.delay = delay, .kernelKeeps = kernelKeeps}, patience);
            // Opens, listings and link texts stall, leaving lookups as the only requests it
            // answers.
            PassThroughShare lookupsOnly(
                dir + "/lookups-only-source", dir + "/lookups-only", "tovra-lookups-only",
                {.stalled = {.opens = true, .listings = true, .linkTexts = true}, .kernelKeeps = kernelKeeps},
                patience);
            // Bindfs is checked first, so when both kinds fail the message names bindfs.
            if (!control.isMounted()) {
                return std::string("bindfs did not mount");
            }
            if (!slow.isMounted() || !lookupsOnly.isMounted()) {
                return std::string("a pass-through share did not mount");
            }
            SlowShareKinds kinds{control, slow, lookupsOnly};
            std::string out = body(kinds);
            // The control share is not checked for a cut-off.
            return slow.wasCutOff() || lookupsOnly.wasCutOff() ? out + "\nthe share was cut off" : out;
        });
}

bool canMountSilentShare() {
    const TempDir probe;
    // Anything other than exactly "ok", including output with the cut-off suffix or an absent
    // result, counts as unable.
    return runWithSilentShareAt(probe.path(), std::chrono::seconds(5), [] { return std::string("ok"); }) ==
           "ok";
}

bool canRunWithShareKinds() {
    return canMountSilentShare() && hasBindfs();
}

std::optional<std::string> whyBindfsCannotMount() {
    // Prerequisites are checked cheapest first, each with its own reason, before a real mount is
    // tried.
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
    // Only an actual mount in a private namespace proves bindfs works here.
    if (runWithBindfsAt(probe / "source", probe / "mount", [] { return std::string("ok"); }) != "ok") {
        return "bindfs could not be mounted here";
    }
    return std::nullopt;
}

int threadsWaitingOnShares() {
    std::vector<std::string> tasks;
    if (DIR* listed = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(listed)) {
            // Skips "." and ".."; every other entry is a thread id.
            if (entry->d_name[0] != '.') {
                tasks.emplace_back(entry->d_name);
            }
        }
        ::closedir(listed);
    }
    int waiting = 0;
    for (const std::string& task : tasks) {
        std::ifstream wchan("/proc/self/task/" + task + "/wchan");
        std::string where;
        std::getline(wchan, where);
        // The bool adds 0 or 1. An unreadable wchan leaves `where` empty, so that thread is not
        // counted.
        waiting += where.find("fuse") != std::string::npos || where.find("request_wait") != std::string::npos;
    }
    return waiting;
}

}  // namespace tovra::test

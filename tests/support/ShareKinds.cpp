/*
 * Sets up the four share kinds inside the child of runWithSilentShares: the silent share in its
 * prepare step, then two bindfs views of one source and a root-only share in the body. After the
 * test body, a watchdog cut-off is reported as a suffix. Gives the per-type deadlines the tests
 * use.
 */
#include "support/ShareKinds.hpp"

#include <sys/stat.h>

#include "support/SilentShare.hpp"

namespace tovra::test {

AnswerDeadlines shareDeadlines() {
    // Only these three FUSE subtypes get the short deadline; any other type falls back to the
    // answering deadline.
    return AnswerDeadlines(kAnsweringShareDeadline, {{"fuse.tovra-silent", kSilentShareDeadline},
                                                     {"fuse.tovra-root-only", kSilentShareDeadline},
                                                     {"fuse.tovra-stopped", kSilentShareDeadline}});
}

std::optional<std::string> runWithShareKinds(const std::string& dir, std::chrono::milliseconds patience,
                                             const std::function<std::string(ShareKinds&)>& body) {
    ::mkdir((dir + "/root-only").c_str(), 0755);
    return runWithSilentShares(
        patience, [&](SilentShares& shares) { return shares.mount(dir + "/silent"); },
        [&](SilentShares&) {
            AnsweringShare answering(dir + "/source", dir + "/answering");
            AnsweringShare stopped(dir + "/source", dir + "/stopped", "tovra-stopped");
            RootOnlyShare rootOnly(dir + "/root-only", patience);
            // Bindfs is checked first, so when both kinds fail the message names bindfs.
            if (!answering.isMounted() || !stopped.isMounted()) {
                return std::string("bindfs did not mount");
            }
            if (!rootOnly.isMounted()) {
                return std::string("the root-only share did not mount");
            }
            ShareKinds kinds{answering, stopped, rootOnly};
            std::string out = body(kinds);
            // Only these two are checked here; the silent share's cut-off is added by
            // runWithSilentShares.
            return stopped.wasCutOff() || rootOnly.wasCutOff() ? out + "\nthe share was cut off" : out;
        });
}

bool canRunWithShareKinds() {
    return canMountSilentShare() && hasBindfs();
}

}  // namespace tovra::test

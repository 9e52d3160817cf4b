#include "support/ShareKinds.hpp"

#include "support/SilentShare.hpp"

namespace tovra::test {

std::optional<std::string> runWithShareKinds(const std::string& dir, std::chrono::milliseconds patience,
                                             const std::function<std::string(ShareKinds&)>& body) {
    return runWithSilentShares(
        patience, [&](SilentShares& shares) { return shares.mount(dir + "/silent"); },
        [&](SilentShares&) {
            AnsweringShare answering(dir + "/source", dir + "/answering");
            AnsweringShare stopped(dir + "/source", dir + "/stopped");
            if (!answering.isMounted() || !stopped.isMounted()) {
                return std::string("bindfs did not mount");
            }
            ShareKinds kinds{answering, stopped};
            std::string out = body(kinds);
            return stopped.wasCutOff() ? out + "\nthe share was cut off" : out;
        });
}

bool canRunWithShareKinds() {
    return canMountSilentShare() && hasBindfs();
}

}  // namespace tovra::test

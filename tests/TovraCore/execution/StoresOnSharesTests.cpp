// A store of the user's kept on a share that answers is known to the run as a store on a local disk
// is: what the policy read of it reaches the move.

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "support/FileFixtures.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

TEST(StoresOnShares, ABindMountIntoAStoreOnAShareMadeAfterThePolicyIsRefusedAtTheMove) {
    // The mail store is a link onto a share that answers (bindfs), beside the same on a local disk. A
    // folder of the store is bind-mounted elsewhere after the run's policy was built, so the policy
    // passes the file seen there; the move, which checks the folders on its way against the protected
    // folders the policy read, refuses it on the share as on the local disk.
    if (!test::canMountSilentShare() || !test::hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const test::TempDir dir;
    CleanupRule anywhere;
    anywhere.id = "test.rule";
    anywhere.operation = OperationKind::moveToTrash;
    anywhere.trustedRoots = {"{selectedRoots}"};
    anywhere.allowedLeafNames = {"*"};
    for (const std::string& content : {dir / "source", dir / "local"}) {
        test::writeFile(content + "/tb/p/INBOX", "x");
    }
    for (const std::string kind : {"share", "local"}) {
        for (const std::string folder : {"home-", "view-", "data-"}) {
            test::makeDirs(dir / (folder + kind));
        }
    }
    test::makeDirs(dir / "share");
    test::makeLink(dir / "share/tb", dir / "home-share/.thunderbird");
    test::makeLink(dir / "local/tb", dir / "home-local/.thunderbird");
    const auto seen = test::runWithSilentShares(
        std::chrono::seconds(10), [](test::SilentShares&) { return true; },
        [&](test::SilentShares&) {
            test::AnsweringShare share(dir / "source", dir / "share");
            if (!share.isMounted()) {
                return std::string("bindfs did not mount");
            }
            std::string out;
            for (const std::string kind : {"share", "local"}) {
                const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
                const SafetyPolicy policy = SafetyPolicy::forEnvironment(dir / ("home-" + kind), *answers);
                const std::string view = dir / ("view-" + kind);
                if (::mount((dir / (kind + "/tb/p")).c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                    return std::string("no bind mount");
                }
                const std::string item = view + "/INBOX";
                const auto identity = FS::identity(item);
                const bool passes = policy.check(item, anywhere, {view}, *answers).isAllowed() &&
                                    policy.revalidate(item, identity, *answers).isAllowed();
                SystemTrasher trasher(dir / ("data-" + kind));
                const TrashResult moved = trasher.trash(item, *identity, policy.protectedFolders(), {});
                out += kind + ": " + (passes ? "the policy passes it, " : "the policy refuses it, ") +
                       (moved.isMoved() ? "moved" : moved.failure->key) + "\n";
            }
            return out;
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen,
              "share: the policy passes it, trash.error.protectedFolder\n"
              "local: the policy passes it, trash.error.protectedFolder\n");
}

}  // namespace
}  // namespace tovra

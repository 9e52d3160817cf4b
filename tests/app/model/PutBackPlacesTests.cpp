// Where the choice of another place for a put back opens, on real file systems in a mount namespace of
// the test's own: a local disk, bindfs that answers, bindfs whose server stopped, a share that never
// answers and one that answers only for its root. The window lists the folder the choice opens at, so
// it must be one whose file system answered a look made here, off the window's thread.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "app/model/RestoreResult.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

// The folder of the place when it is there and answered, else the nearest folder above it that is and
// did; nothing waited on a share until its watchdog.
TEST(PutBackStartFolder, IsTheFolderOfThePlaceOrTheNearestAboveItThatAnswered) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    const TempDir dir;
    const std::string root = *FS::canonicalPath(dir.path());
    const std::string home = root + "/home";
    for (const char* folder : {"home", "local/docs", "source/docs", "answering", "stopped", "silent", "root-only"}) {
        makeDirs(root + "/" + folder);
    }
    SilentShare silent(root + "/silent", 20s);
    RootOnlyShare rootOnly(root + "/root-only", 20s);
    AnsweringShare answering(root + "/source", root + "/answering");
    AnsweringShare stopped(root + "/source", root + "/stopped", "tovra-stopped");
    ASSERT_TRUE(silent.isMounted() && rootOnly.isMounted() && answering.isMounted() && stopped.isMounted());
    stopped.fallSilent(20s);

    struct Case {
        const char* place;
        std::string start;
    };
    const std::vector<Case> cases{
        {"/local/docs/a", root + "/local/docs"},
        {"/local/gone/deeper/a", root + "/local"},
        {"/local/docs", root + "/local"},
        {"/answering/docs/a", root + "/answering/docs"},
        {"/silent/docs/a", root},
        {"/silent/a", root},
        {"/root-only/docs/a", root},
        {"/stopped/docs/a", root},
    };
    const auto answers = FileSystemAnswers::forThisProcess(shareDeadlines());
    const auto begin = std::chrono::steady_clock::now();
    for (const Case& test : cases) {
        EXPECT_EQ(app::putBackStartFolder(root + test.place, home, *answers), test.start) << test.place;
    }
    // Each share that does not answer was given its deadline once.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kAnswerDeadline);
    // Without a folder above it, the home.
    EXPECT_EQ(app::putBackStartFolder("a", home, *answers), home);
    EXPECT_FALSE(silent.wasCutOff());
    EXPECT_FALSE(rootOnly.wasCutOff());
    stopped.answerAgain();
    EXPECT_FALSE(stopped.wasCutOff());
}

}  // namespace
}  // namespace tovra::test

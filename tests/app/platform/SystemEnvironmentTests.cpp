#include <gtest/gtest.h>

#include <chrono>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/platform/SystemEnvironment.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/SilentShare.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

TEST(SystemEnvironment, WiresTheModelToThisUsersFoldersAndTheRealScanner) {
    test::TempDir dir;
    test::makeDirs(dir / "home/Documents");
    const test::ScopedEnv home("HOME", dir / "home");
    const test::ScopedEnv data("XDG_DATA_HOME", dir / "share");
    const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

    AppEnvironment environment = systemEnvironment();
    EXPECT_EQ(environment.home, dir / "home");
    EXPECT_EQ(environment.dataFolder, dir / "share/tovra");
    EXPECT_EQ(environment.makeScanRunner()->adapterCount(), 11);
    EXPECT_TRUE(environment.probeAccess());
    EXPECT_TRUE(environment.readDisk().has_value());
    EXPECT_EQ(environment.loadRules(), RuleBook::load());
    EXPECT_EQ(environment.userFolders().documents, dir / "home/Documents");
    ASSERT_TRUE(environment.pathsShowing);
    EXPECT_EQ(environment.pathsShowing(dir / "home"), std::vector<std::string>{dir / "home"});
    EXPECT_NE(environment.makeCommandRunner(), nullptr);
    EXPECT_NE(environment.makeProcessListing(), nullptr);
    EXPECT_NE(environment.makeTrasher(), nullptr);
    ASSERT_TRUE(environment.makeRunPolicy);
    EXPECT_EQ(environment.makeRunPolicy(dir / "home", FileSystemAnswers::forThisProcess()).folders().documents,
              dir / "home/Documents");
    EXPECT_NE(environment.notifier, nullptr);
    // The login item is this test program's entry in the home's autostart folder.
    ASSERT_NE(environment.loginItem, nullptr);
    EXPECT_FALSE(environment.loginItem->isEnabled());
    EXPECT_TRUE(environment.loginItem->setRegistered(true));
    EXPECT_TRUE(test::pathExists(dir / "home/.config/autostart/tovra.desktop"));
    EXPECT_TRUE(environment.loginItem->setRegistered(false));

    const AppModel model(std::move(environment));
    // The analysis store sits above this floor: the application adds it (applicationEnvironment).
    EXPECT_EQ(model.ai(), nullptr);
    EXPECT_FALSE(model.updater().hasController());
    EXPECT_EQ(model.settings().selectedRoots, std::vector<std::string>{dir / "home/Documents"});
    EXPECT_TRUE(test::pathExists(dir / "share/tovra/settings.json"));
    L10n::apply(AppLanguage::en);
}

TEST(SystemEnvironment, AHomeWrittenWithDoubledSlashesIsThePlainHome) {
    test::TempDir dir;
    test::makeDirs(dir / "home");
    const test::ScopedEnv home("HOME", dir.path() + "//home//");
    const test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

    const AppEnvironment environment = systemEnvironment();
    EXPECT_EQ(environment.home, dir / "home");
    EXPECT_EQ(environment.dataHome, dir / "home/.local/share");
    EXPECT_EQ(environment.dataFolder, dir / "home/.local/share/tovra");
    EXPECT_EQ(environment.userFolders().home, dir / "home");
}

// The production folders with ~/Downloads linked onto a share whose server never answers: the model
// starts at once on the window's thread, asking nothing of the share, with the home in its one form
// and the folder among the first scan folders, for the scan to ask with its deadline.
TEST(SystemEnvironment, AModelStartsAtOnceWithAUserFolderLinkedOntoAShareThatDoesNotAnswer) {
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    test::TempDir dir;
    test::makeDirs(dir / "home/Documents");
    test::makeDirs(dir / "share");
    test::makeLink(dir / "share/Downloads", dir / "home/Downloads");
    test::SilentShare share(dir / "share", std::chrono::seconds(10));
    ASSERT_TRUE(share.isMounted());
    const test::ScopedEnv home("HOME", dir / "home");
    const test::ScopedEnv data("XDG_DATA_HOME", dir / "data");
    const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

    AppEnvironment environment = systemEnvironment();
    EXPECT_EQ(environment.userFolders().resolved->downloads, dir / "share/Downloads");
    const AppModel model(std::move(environment));

    EXPECT_EQ(model.homeForms(), std::vector<std::string>{dir / "home"});
    EXPECT_EQ(model.settings().selectedRoots,
              (std::vector<std::string>{dir / "home/Documents", dir / "home/Downloads"}));
    EXPECT_FALSE(share.wasCutOff());
    L10n::apply(AppLanguage::en);
}

}  // namespace
}  // namespace tovra::app

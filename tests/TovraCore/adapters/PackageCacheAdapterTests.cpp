#include <gtest/gtest.h>

#include "TovraCore/adapters/PackageCacheAdapter.hpp"
#include "support/AdapterFindings.hpp"
#include "support/DeveloperHome.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::DeveloperHome;
using test::findingPaths;
using Strings = std::vector<std::string>;

class PackageCacheAdapterTest : public ::testing::Test {
protected:
    [[nodiscard]] ScanContext context() const { return test::makeScanContext(home_.home()); }

    std::string addCache(std::size_t row) {
        return home_.addCacheFolder(std::string(PackageCacheAdapter::locations.at(row).relativePath));
    }

    DeveloperHome home_;
};

TEST_F(PackageCacheAdapterTest, OneCacheGivesOneFinding) {
    const std::string path = addCache(5);
    const AdapterOutput output = PackageCacheAdapter{}.scan(context());
    ASSERT_EQ(output.findings.size(), 1U);
    EXPECT_TRUE(output.issues.empty());
    const Finding& finding = output.findings.front();
    EXPECT_EQ(path, home_.path("Library/Caches/Homebrew"));
    EXPECT_EQ(finding.id, "packages.cache:" + path);
    EXPECT_EQ(finding.adapterID, "packages");
    EXPECT_EQ(finding.category, FindingCategory::packageCache);
    EXPECT_EQ(finding.dataClass, DataClass::redownloadRequired);
    EXPECT_EQ(finding.owner, "Homebrew");
    EXPECT_EQ(finding.ownerPath, std::nullopt);
    EXPECT_EQ(finding.title.args, Strings{"Homebrew"});
    EXPECT_EQ(finding.evidence, (std::vector<LocalizedText>{{"hint.homebrew", {}}}));
    EXPECT_EQ(finding.protection, ProtectionState::inactiveVerified);
    EXPECT_EQ(finding.operation, OperationKind::moveToTrash);
    EXPECT_EQ(finding.size.logicalBytes, static_cast<std::int64_t>(test::kPayloadBytes));
}

TEST_F(PackageCacheAdapterTest, EveryCacheIsReportedInTableOrder) {
    Strings expected;
    for (std::size_t row = PackageCacheAdapter::locations.size(); row-- > 0;) {
        expected.insert(expected.begin(), addCache(row));
    }
    const AdapterOutput output = PackageCacheAdapter{}.scan(context());
    EXPECT_EQ(findingPaths(output), expected);
    for (std::size_t row = 0; row < output.findings.size(); ++row) {
        const auto& location = PackageCacheAdapter::locations.at(row);
        EXPECT_EQ(output.findings[row].owner, std::string(location.displayName));
        EXPECT_EQ(output.findings[row].evidence.front().key, location.hintKey);
        // Every cache the adapter offers is one its rule lets it clean.
        EXPECT_EQ(output.findings[row].operation, OperationKind::moveToTrash) << location.relativePath;
        EXPECT_TRUE(output.findings[row].uncertainty.empty()) << location.relativePath;
    }
}

TEST_F(PackageCacheAdapterTest, LinksAndFilesAtACacheLocationArePassedOver) {
    home_.addCacheFolder("elsewhere/_cacache");
    test::makeDirs(home_.path(".npm"));
    test::makeLink(home_.path("elsewhere/_cacache"), home_.path(".npm/_cacache"));
    test::writeFile(home_.path(".nuget/packages"), "not a folder");
    const std::string gradle = addCache(4);
    EXPECT_EQ(findingPaths(PackageCacheAdapter{}.scan(context())), Strings{gradle});
}

TEST_F(PackageCacheAdapterTest, ARunningPackageManagerMakesItsCacheUncertain) {
    struct Case {
        const char* name;
        std::size_t row;
        ProcessInfoSnapshot process;
        ProtectionState expected;
    };
    const auto process = [](std::string exe, Strings args) {
        return ProcessInfoSnapshot{42, std::move(exe), std::move(args), "/srv/app", std::nullopt};
    };
    const std::vector<Case> cases{
        {"npm", 0, process("/usr/bin/node", {"node", "/usr/lib/node_modules/npm/bin/npm-cli.js", "ci"}),
         ProtectionState::usageUncertain},
        {"pnpm through node", 1,
         process("/usr/bin/node", {"node", "/usr/lib/node_modules/pnpm/bin/pnpm.cjs"}),
         ProtectionState::usageUncertain},
        {"a dotnet program", 3, process("/usr/lib/dotnet/dotnet", {"dotnet", "run"}),
         ProtectionState::usageUncertain},
        {"Gradle daemon", 4,
         process("/usr/lib/jvm/java-17/bin/java",
                 {"java", "org.gradle.launcher.daemon.bootstrap.GradleDaemon", "8.5"}),
         ProtectionState::usageUncertain},
        {"another Java program", 4, process("/usr/lib/jvm/java-17/bin/java", {"java", "-jar", "server.jar"}),
         ProtectionState::inactiveVerified},
        {"a node server", 0, process("/usr/bin/node", {"node", "server.js"}),
         ProtectionState::inactiveVerified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeveloperHome home;
        home.addCacheFolder(std::string(PackageCacheAdapter::locations.at(c.row).relativePath));
        ScanContext scan = test::makeScanContext(home.home(), {.processes = {{c.process}}});
        const AdapterOutput output = PackageCacheAdapter{}.scan(scan);
        ASSERT_EQ(output.findings.size(), 1U);
        EXPECT_EQ(output.findings.front().protection, c.expected);
    }
}

TEST_F(PackageCacheAdapterTest, AnUnreadableCacheIsDeniedWithoutASize) {
    const std::string npm = addCache(0);
    test::changeMode(npm, 0);
    const auto summary = test::runUnprivileged([&] {
        const AdapterOutput output = PackageCacheAdapter{}.scan(context());
        if (output.findings.size() != 1) {
            return std::string("findings: ") + std::to_string(output.findings.size());
        }
        const Finding& finding = output.findings.front();
        return std::string(storedText(finding.protection)) + " " +
               std::string(storedText(finding.size.confidence)) +
               (finding.size.logicalBytes ? " sized" : " unsized");
    });
    EXPECT_EQ(summary, "permissionDenied unavailable unsized");
}

}  // namespace
}  // namespace tovra

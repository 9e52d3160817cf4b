/*
 * Tests of the package-cache adapter. Each row of PackageCacheAdapter::locations names a cache
 * below the home, resolved through homeLocation against the home's default user folders. The
 * addCache helper creates that folder with one data file, or reports that the row has no place
 * here. The tests check one finding per cache in table order and its fields. They also check that
 * links and files at a location are skipped, that a matching running process makes protection
 * usageUncertain, and that an unreadable cache is reported permissionDenied with no size.
 */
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

/// The row's cache folder where this platform keeps it, with one data file; absent for a row that has
/// no place here.
std::optional<std::string> addCache(DeveloperHome& home, std::size_t row) {
    // Resolves the row's relative path against the default user folders; a row with no location on
    // this platform gives nullopt.
    const auto path = homeLocation(PackageCacheAdapter::locations.at(row).relativePath,
                                   UserFolders::defaultsFor(home.home()));
    if (!path) {
        return std::nullopt;
    }
    // addCacheFolder takes a path relative to the home, so the home and its '/' are cut off: home
    // "/t/h" and path "/t/h/.cache/Homebrew" give ".cache/Homebrew".
    return home.addCacheFolder(path->substr(home.home().size() + 1));
}

class PackageCacheAdapterTest : public ::testing::Test {
protected:
    // A context built from the home alone; the adapter finds the caches from its table of
    // locations.
    [[nodiscard]] ScanContext context() const { return test::makeScanContext(home_.home()); }

    std::optional<std::string> addCache(std::size_t row) { return tovra::addCache(home_, row); }

    DeveloperHome home_;
};

// Row 5 must resolve to .cache/Homebrew, as checked below; the finding has no ownerPath and its
// only evidence is the row's hint.
TEST_F(PackageCacheAdapterTest, OneCacheGivesOneFinding) {
    const std::string path = *addCache(5);
    const AdapterOutput output = PackageCacheAdapter{}.scan(context());
    ASSERT_EQ(output.findings.size(), 1U);
    EXPECT_TRUE(output.issues.empty());
    const Finding& finding = output.findings.front();
    EXPECT_EQ(path, home_.path(".cache/Homebrew"));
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

// Every row with a place here gets a cache, and the findings must follow the row order, skipping
// the one row without a place.
TEST_F(PackageCacheAdapterTest, EveryCacheIsReportedInTableOrder) {
    Strings expected;
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < PackageCacheAdapter::locations.size(); ++row) {
        if (auto path = addCache(row)) {
            expected.push_back(std::move(*path));
            rows.push_back(row);
        }
    }
    // CocoaPods has no place here; its folder of the original platform is not looked at.
    EXPECT_EQ(rows.size(), PackageCacheAdapter::locations.size() - 1);
    // A CocoaPods cache at its Library/Caches path, which must give no finding since its row
    // resolves nowhere here.
    home_.addCacheFolder("Library/Caches/CocoaPods");

    const AdapterOutput output = PackageCacheAdapter{}.scan(context());
    EXPECT_EQ(findingPaths(output), expected);
    ASSERT_EQ(output.findings.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& location = PackageCacheAdapter::locations.at(rows[i]);
        EXPECT_EQ(output.findings[i].owner, std::string(location.displayName));
        EXPECT_EQ(output.findings[i].evidence.front().key, location.hintKey);
        // Every cache the adapter offers is one its rule lets it clean.
        EXPECT_EQ(output.findings[i].operation, OperationKind::moveToTrash) << location.relativePath;
        EXPECT_TRUE(output.findings[i].uncertainty.empty()) << location.relativePath;
    }
}

// npm's _cacache is a link to a real cache and NuGet's packages is a plain file; only Gradle's
// real folder (row 4) is reported.
TEST_F(PackageCacheAdapterTest, LinksAndFilesAtACacheLocationArePassedOver) {
    home_.addCacheFolder("elsewhere/_cacache");
    test::makeDirs(home_.path(".npm"));
    test::makeLink(home_.path("elsewhere/_cacache"), home_.path(".npm/_cacache"));
    test::writeFile(home_.path(".nuget/packages"), "not a folder");
    const std::string gradle = *addCache(4);
    EXPECT_EQ(findingPaths(PackageCacheAdapter{}.scan(context())), Strings{gradle});
}

// Each case uses a fresh home holding one cache and one process, so the protection depends on that
// process alone. The npm CLI script, the pnpm script, a dotnet process and the Gradle daemon class
// mark their caches as in use; a Java program running a jar or a plain node server does not.
TEST_F(PackageCacheAdapterTest, ARunningPackageManagerMakesItsCacheUncertain) {
    struct Case {
        const char* name;
        std::size_t row;
        ProcessInfoSnapshot process;
        ProtectionState expected;
    };
    // Only the executable and arguments differ between cases; the other fields are fixed.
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
        ASSERT_TRUE(tovra::addCache(home, c.row));
        ScanContext scan = test::makeScanContext(home.home(), {.processes = {{c.process}}});
        const AdapterOutput output = PackageCacheAdapter{}.scan(scan);
        ASSERT_EQ(output.findings.size(), 1U);
        EXPECT_EQ(output.findings.front().protection, c.expected);
    }
}

// The cache gets mode 0 and is scanned in the unprivileged child; the finding must remain, with
// permissionDenied protection, unavailable size confidence and no byte count.
TEST_F(PackageCacheAdapterTest, AnUnreadableCacheIsDeniedWithoutASize) {
    const std::string npm = *addCache(0);
    test::changeMode(npm, 0);
    // The rules are read here: the child may not reach the build folder.
    const ScanContext scanContext = context();
    const auto summary = test::runUnprivileged([&] {
        const AdapterOutput output = PackageCacheAdapter{}.scan(scanContext);
        // A wrong finding count becomes the returned text, so it shows in the one comparison
        // below.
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

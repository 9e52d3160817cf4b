/*
 * Tests UnityAdapter, which, in each Unity project under the scan roots, reports the Library
 * folder, the transient folders and the build folders as separate findings. DeveloperHome builds
 * the projects in a temporary home, and scan() runs the adapter over that home's scan folders.
 * Library markers decide whether a Library counts as regenerable and name the evidence. Build
 * folders carry a capped list of entry rows with their sizes, and folder names that are not valid
 * UTF-8 are shown with replacement characters. Links, plain files and non-Unity projects are
 * passed over.
 */
#include <gtest/gtest.h>

#include "TovraCore/adapters/UnityAdapter.hpp"
#include "TovraCore/engine/ByteFormat.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/AdapterFindings.hpp"
#include "support/DeveloperHome.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"

namespace tovra {
namespace {

using test::DeveloperHome;
using test::findingAt;
using test::findingPaths;
using Strings = std::vector<std::string>;

class UnityAdapterTest : public ::testing::Test {
protected:
    [[nodiscard]] AdapterOutput scan() const {
        // Roots come from the fixture, so only projects created through home_ are visited.
        return UnityAdapter{}.scan(test::makeScanContext(home_.home(), {.roots = home_.scanFolders()}));
    }

    DeveloperHome home_;
};

TEST(UnityLibraryMarkers, KeepsMarkersInListingOrder) {
    // Only recognised marker names survive, in input order; "Bee" and "artifacts" are dropped, and
    // ShaderCache alone yields nothing.
    EXPECT_EQ(unityLibraryMarkers({"ArtifactDB", "Bee", "PackageCache", "artifacts"}),
              (Strings{"ArtifactDB", "PackageCache"}));
    EXPECT_TRUE(unityLibraryMarkers({"Bee", "ShaderCache"}).empty());
}

TEST_F(UnityAdapterTest, ALibraryWithMarkersNamesThemAsEvidence) {
    const std::string root = home_.addUnityProject(
        "Projects/Game", {.libraryEntries = Strings{"PackageCache", "ArtifactDB", "Bee"},
                          .transientFolders = {},
                          .buildFolders = {}});
    const AdapterOutput output = scan();
    ASSERT_EQ(findingPaths(output), Strings{root + "/Library"});
    const Finding& library = output.findings.front();
    EXPECT_EQ(library.id, "unity.library:" + root + "/Library");
    EXPECT_EQ(library.category, FindingCategory::unityLibrary);
    EXPECT_EQ(library.dataClass, DataClass::regenerable);
    EXPECT_EQ(library.title.args, Strings{"Game"});
    EXPECT_EQ(library.owner, "Game");
    EXPECT_EQ(library.ownerPath, root);
    EXPECT_EQ(library.evidence,
              (std::vector<LocalizedText>{{"evidence.unity.project", {root}},
                                          {"evidence.unity.libraryMarkers", {"ArtifactDB, PackageCache"}}}));
    // The three Library entries each hold kPayloadBytes, so the total is three times that.
    EXPECT_EQ(library.size.logicalBytes, 3 * static_cast<std::int64_t>(test::kPayloadBytes));
}

TEST_F(UnityAdapterTest, ALibraryWithoutMarkersIsOfUnknownClass) {
    const std::string root = home_.addUnityProject(
        "Projects/Game",
        {.libraryEntries = Strings{"Bee", "ShaderCache"}, .transientFolders = {}, .buildFolders = {}});
    const AdapterOutput output = scan();
    ASSERT_EQ(output.findings.size(), 1U);
    EXPECT_EQ(output.findings.front().dataClass, DataClass::unknown);
    EXPECT_EQ(output.findings.front().evidence,
              (std::vector<LocalizedText>{{"evidence.unity.project", {root}}}));
}

TEST_F(UnityAdapterTest, TransientFoldersAreTitledWithTheirName) {
    // transientFolders keeps the fixture default, which here yields Temp and then Logs.
    const std::string root =
        home_.addUnityProject("Projects/Game", {.libraryEntries = {}, .buildFolders = {}});
    const AdapterOutput output = scan();
    ASSERT_EQ(findingPaths(output), (Strings{root + "/Temp", root + "/Logs"}));
    for (const auto& finding : output.findings) {
        EXPECT_EQ(finding.ruleID, "unity.temp");
        EXPECT_EQ(finding.category, FindingCategory::unityTemp);
        EXPECT_EQ(finding.title.args, (Strings{"Game", finding.technicalName}));
        EXPECT_TRUE(finding.uncertainty.empty());
    }
}

TEST_F(UnityAdapterTest, BuildFoldersListTheirFirstTwelveEntriesWithSizes) {
    Strings entries;
    for (int i = 0; i < 15; ++i) {
        // Zero-padded names keep target-00 to target-14 in the order written; with 15 entries the
        // rows must stop at kMaxBuildDetailRows.
        entries.push_back("target-" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    }
    const std::string root = home_.addUnityProject("Projects/Game", {.libraryEntries = {},
                                                                     .transientFolders = {},
                                                                     .buildFolders = {"Builds", "Build"},
                                                                     .buildEntries = entries});
    // The extra file makes target-00 larger than its neighbours, which the last check relies on.
    test::writeFileOfSize(root + "/Builds/target-00/extra.bin", 100'000);

    const AdapterOutput output = scan();
    ASSERT_EQ(findingPaths(output), (Strings{root + "/Builds", root + "/Build"}));
    for (const auto& finding : output.findings) {
        SCOPED_TRACE(finding.technicalName);
        EXPECT_EQ(finding.ruleID, "unity.builds");
        EXPECT_EQ(finding.title.args, Strings{"Game"});
        EXPECT_EQ(finding.uncertainty.front(), (LocalizedText{"uncertainty.unity.buildsMayBeOnlyCopy", {}}));
        ASSERT_EQ(finding.details.size(), UnityAdapter::kMaxBuildDetailRows);
        for (std::size_t i = 0; i < finding.details.size(); ++i) {
            const std::string entry = *finding.primaryPath() + "/" + entries[i];
            EXPECT_EQ(finding.details[i].label, (LocalizedText{"detail.subfolder", {entries[i]}}));
            // Each row's value is the entry's allocated bytes, formatted by ByteFormat.
            EXPECT_EQ(finding.details[i].value,
                      ByteFormat::string(FileMeasurer{}.measure(entry).allocatedBytes));
        }
    }
    // The larger first entry shows a larger size than its neighbour.
    const auto& rows = output.findings.front().details;
    EXPECT_NE(rows[0].value, rows[1].value);
}

TEST_F(UnityAdapterTest, AnEntryNameThatIsNotUtf8IsShownReplaced) {
    const std::string root = home_.addUnityProject(
        "Projects/Game",
        {.libraryEntries = {}, .transientFolders = {}, .buildFolders = {"Builds"}, .buildEntries = {"ok"}});
    // Byte 0xFF is not valid UTF-8; the expected label swaps it for the U+FFFD bytes, and "bad-"
    // sorts before "ok", so it is the first row.
    test::writeFileOfSize(root + "/Builds/bad-\xff", 10);
    const AdapterOutput output = scan();
    ASSERT_EQ(output.findings.size(), 1U);
    const auto& details = output.findings.front().details;
    ASSERT_EQ(details.size(), 2U);
    EXPECT_EQ(details[0].label.args, Strings{"bad-\xEF\xBF\xBD"});
    EXPECT_TRUE(FS::isValidUtf8(details[0].label.args.front()));
}

TEST_F(UnityAdapterTest, FoldersThatAreLinksOrFilesArePassedOver) {
    const std::string root = home_.addUnityProject(
        "Projects/Game", {.libraryEntries = {}, .transientFolders = {"Temp"}, .buildFolders = {}});
    home_.addCacheFolder("Elsewhere/Library/ArtifactDB");
    // Library becomes a link to a folder that holds a marker, and Logs is a plain file; neither
    // one is reported.
    test::makeLink(home_.path("Elsewhere/Library"), root + "/Library");
    test::writeFile(root + "/Logs", "not a folder");
    EXPECT_EQ(findingPaths(scan()), Strings{root + "/Temp"});
}

TEST_F(UnityAdapterTest, OnlyUnityProjectsAreHandled) {
    // The Node project's Temp folder is not reported, because only Unity projects are handled.
    home_.addNodeProject("Projects/web", {.buildCaches = {"Temp"}});
    const std::string game = home_.addUnityProject("Projects/zgame", {.buildFolders = {}});
    const AdapterOutput output = scan();
    EXPECT_EQ(findingPaths(output), (Strings{game + "/Library", game + "/Temp", game + "/Logs"}));
    EXPECT_TRUE(output.issues.empty());
}

}  // namespace
}  // namespace tovra

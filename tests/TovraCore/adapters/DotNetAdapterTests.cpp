/*
 * Tests the .NET adapter on temporary developer homes. Each test lays out a project's obj and bin
 * folders with DeveloperHome, scans through scanHome and checks the findings. An obj folder counts
 * as regenerable when it holds a project.assets.json entry, even a dangling link, or a Debug or
 * Release folder. A bin folder counts as regenerable only when its non-hidden entries are all
 * Debug or Release and there is at least one. Other tests check that obj comes before bin, that a
 * linked bin or a file named obj gives nothing, and that an obj the scanner cannot open is
 * reported from an unprivileged child.
 */
#include <gtest/gtest.h>

#include "TovraCore/adapters/DotNetAdapter.hpp"
#include "support/AdapterFindings.hpp"
#include "support/DeveloperHome.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::DeveloperHome;
using test::findingPaths;
using test::keysOf;
using Strings = std::vector<std::string>;

// Scans only the folders the fixture registered as scan roots, with the fixture's own home as the
// home folder.
AdapterOutput scanHome(const DeveloperHome& home) {
    return DotNetAdapter{}.scan(test::makeScanContext(home.home(), {.roots = home.scanFolders()}));
}

// An empty list passes and the match is case-sensitive, so "debug" fails; an empty bin is still
// unknown, so that case is rejected somewhere other than here.
TEST(AllNamesAreBuildConfigurations, AcceptsOnlyDebugAndRelease) {
    EXPECT_TRUE(allNamesAreBuildConfigurations({}));
    EXPECT_TRUE(allNamesAreBuildConfigurations({"Debug", "Release"}));
    EXPECT_FALSE(allNamesAreBuildConfigurations({"Debug", "net8.0"}));
    EXPECT_FALSE(allNamesAreBuildConfigurations({"debug"}));
}

TEST(DotNetAdapter, ObjIsConfirmedByTheAssetsFileOrABuildConfiguration) {
    struct Case {
        const char* name;
        bool assetsFile;
        Strings entries;
        DataClass expected;
    };
    // Case by case: ".Debug" beside "Debug" still confirms obj, and an empty obj or one holding
    // only "net8.0" without the assets file stays unknown.
    const std::vector<Case> cases{
        {"assets file", true, {}, DataClass::regenerable},
        {"Release folder", false, {"Release"}, DataClass::regenerable},
        {"hidden names count too", false, {".Debug", "Debug"}, DataClass::regenerable},
        {"neither", false, {"net8.0"}, DataClass::unknown},
        {"empty", false, {}, DataClass::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeveloperHome home;
        // binEntries = {} leaves bin out (project "Empty" below gives nothing), while an empty
        // Strings such as c.entries still creates an empty obj.
        const std::string root = home.addDotNetProject(
            "Projects/Api", {.assetsFile = c.assetsFile, .objEntries = c.entries, .binEntries = {}});
        const AdapterOutput output = scanHome(home);
        ASSERT_EQ(findingPaths(output), Strings{root + "/obj"});
        const Finding& obj = output.findings.front();
        // The id is the category prefix plus the folder path, and owner is the project folder's
        // last name.
        EXPECT_EQ(obj.id, "dotnet.build:" + root + "/obj");
        EXPECT_EQ(obj.category, FindingCategory::dotnetBuild);
        EXPECT_EQ(obj.dataClass, c.expected);
        EXPECT_EQ(obj.title.args, (Strings{"Api", "obj"}));
        EXPECT_EQ(obj.owner, "Api");
        EXPECT_EQ(obj.ownerPath, root);
        // The evidence names the project root, not the obj folder itself.
        EXPECT_EQ(obj.evidence, (std::vector<LocalizedText>{{"evidence.dotnet.project", {root}}}));
        EXPECT_TRUE(obj.uncertainty.empty());
    }
}

TEST(DotNetAdapter, AnAssetsFileThatIsADanglingLinkStillConfirmsObj) {
    DeveloperHome home;
    const std::string root = home.addDotNetProject(
        "Projects/Api", {.assetsFile = false, .objEntries = Strings{}, .binEntries = {}});
    // The link's target does not exist, so the assets file is confirmed by its name alone;
    // following the link would fail.
    test::makeLink("/nonexistent/project.assets.json", root + "/obj/project.assets.json");
    const AdapterOutput output = scanHome(home);
    ASSERT_EQ(output.findings.size(), 1U);
    EXPECT_EQ(output.findings.front().dataClass, DataClass::regenerable);
}

TEST(DotNetAdapter, BinIsExpectedToHoldOnlyBuildConfigurations) {
    struct Case {
        const char* name;
        Strings folders;
        Strings hiddenFiles;
        bool expected;
    };
    const std::vector<Case> cases{
        {"Debug and Release", {"Debug", "Release"}, {".DS_Store"}, true},
        {"Release only", {"Release"}, {}, true},
        {"an output folder", {"Debug", "net8.0"}, {}, false},
        {"empty", {}, {}, false},
        {"only hidden names", {}, {".DS_Store"}, false},
        {"lower case", {"debug"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeveloperHome home;
        const std::string root =
            home.addDotNetProject("Projects/Api", {.objEntries = {}, .binEntries = c.folders});
        for (const auto& hidden : c.hiddenFiles) {
            // Written straight into bin after the project is made, so hidden names sit beside the
            // configuration folders.
            test::writeFile(root + "/bin/" + hidden, "x");
        }
        const AdapterOutput output = scanHome(home);
        ASSERT_EQ(findingPaths(output), Strings{root + "/bin"});
        const Finding& bin = output.findings.front();
        EXPECT_EQ(bin.title.args, (Strings{"Api", "bin"}));
        if (c.expected) {
            EXPECT_EQ(bin.dataClass, DataClass::regenerable);
            EXPECT_TRUE(bin.uncertainty.empty());
        } else {
            // Only an unconfirmed bin carries the binUnexpected uncertainty; a confirmed one has
            // none.
            EXPECT_EQ(bin.dataClass, DataClass::unknown);
            ASSERT_FALSE(bin.uncertainty.empty());
            EXPECT_EQ(bin.uncertainty.front(), (LocalizedText{"uncertainty.dotnet.binUnexpected", {}}));
        }
    }
}

TEST(DotNetAdapter, ObjComesBeforeBinAndMissingFoldersGiveNothing) {
    DeveloperHome home;
    // With default options, both obj and bin are created.
    const std::string both = home.addDotNetProject("Projects/Api", {});
    home.addDotNetProject("Projects/Empty", {.objEntries = {}, .binEntries = {}});
    const std::string linked = home.addDotNetProject("Projects/Linked", {.objEntries = {}, .binEntries = {}});
    // Linked's bin is a symlink to another project's bin, and its obj is a plain file: neither
    // gives a finding or an issue.
    test::makeLink(both + "/bin", linked + "/bin");
    test::writeFile(linked + "/obj", "not a folder");

    const AdapterOutput output = scanHome(home);
    EXPECT_EQ(findingPaths(output), (Strings{both + "/obj", both + "/bin"}));
    EXPECT_TRUE(output.issues.empty());
}

TEST(DotNetAdapter, AnObjThatCannotBeOpenedIsUnknownAndDenied) {
    DeveloperHome home;
    const std::string root = home.addDotNetProject("Projects/Api", {.binEntries = {}});
    // Mode 0 makes obj impossible to list or enter.
    test::changeMode(root + "/obj", 0);
    // The rules are read here: the child may not reach the build folder.
    const ScanContext context = test::makeScanContext(home.home(), {.roots = home.scanFolders()});
    // The lambda runs in the unprivileged child and passes back one string holding all three
    // fields, so a mismatch shows every value at once.
    const auto summary = test::runUnprivileged([&] {
        const AdapterOutput output = DotNetAdapter{}.scan(context);
        if (output.findings.size() != 1) {
            return std::string("findings: ") + std::to_string(output.findings.size());
        }
        const Finding& obj = output.findings.front();
        return std::string(storedText(obj.dataClass)) + " " + std::string(storedText(obj.protection)) + " " +
               std::string(storedText(obj.size.confidence));
    });
    EXPECT_EQ(summary, "unknown permissionDenied unavailable");
}

}  // namespace
}  // namespace tovra

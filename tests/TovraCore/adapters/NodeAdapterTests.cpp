/*
 * Tests of the Node adapter and its free helpers. The helpers quote a package name as a manifest
 * writes it, read package.json only when it is a small UTF-8 file reached without a link, and find
 * a lockfile by the name of any entry. The adapter tests build projects in a DeveloperHome, scan
 * its scan folders, and check the node_modules and build-cache findings: their evidence,
 * uncertainty, data class and order. A declared tool makes its cache regenerable, and a missing
 * lockfile or declaration adds uncertainty. Links and plain files named like the folders give no
 * finding.
 */
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TovraCore/adapters/NodeAdapter.hpp"
#include "support/AdapterFindings.hpp"
#include "support/DeveloperHome.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"

namespace tovra {
namespace {

using test::DeveloperHome;
using test::findingAt;
using test::findingPaths;
using test::keysOf;
using Strings = std::vector<std::string>;

class NodeAdapterTest : public ::testing::Test {
protected:
    // The scan's roots are the home's scan folders, where addNodeProject puts the projects.
    [[nodiscard]] AdapterOutput scan() const {
        return NodeAdapter{}.scan(test::makeScanContext(home_.home(), {.roots = home_.scanFolders()}));
    }

    DeveloperHome home_;
};

// The name inside double quotes, '@' and '/' kept; the tests below match this quoted form, so
// "next" does not match inside "next-auth".
TEST(NodeDeclarationText, QuotesThePackageName) {
    EXPECT_EQ(nodeDeclarationText("next"), "\"next\"");
    EXPECT_EQ(nodeDeclarationText("@angular/cli"), "\"@angular/cli\"");
}

// Only a plain small UTF-8 file reads as text; a missing file, bad bytes, an oversize file, a
// pipe, a folder and even a link to a valid file all read as empty.
TEST(NodeManifestText, AnythingButASmallUtf8FileReadsAsEmpty) {
    test::TempDir dir;
    const std::string manifest = dir / "package.json";
    struct Case {
        const char* name;
        std::function<void()> make;
        bool readable;
    };
    const std::vector<Case> cases{
        {"plain file", [&] { test::writeFile(manifest, "{\"name\": \"x\"}"); }, true},
        {"missing", [] {}, false},
        {"not UTF-8", [&] { test::writeFile(manifest, "{\"name\": \"\xff\"}"); }, false},
        {"too large", [&] { test::writeFileOfSize(manifest, NodeAdapter::kMaxManifestBytes + 1); }, false},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(manifest.c_str(), 0644), 0); }, false},
        {"folder", [&] { test::makeDirs(manifest); }, false},
        {"link to a file",
         [&] {
             test::writeFile(dir / "real.json", "{}");
             test::makeLink(dir / "real.json", manifest);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left, be it file, pipe, folder or link, so each case
        // starts from nothing.
        std::filesystem::remove_all(manifest);
        c.make();
        const std::string text = nodeManifestText(dir.path());
        EXPECT_EQ(!text.empty(), c.readable);
    }
}

// Each name is tried in a fresh folder; a dangling link of that name counts, so only the entry's
// name matters, not what it points to.
TEST(NodeHasLockfile, AnyEntryOfALockfileNameCounts) {
    for (const auto name : NodeAdapter::lockfileNames) {
        test::TempDir dir;
        EXPECT_FALSE(nodeHasLockfile(dir.path()));
        test::makeLink(dir / "nowhere", dir / std::string(name));
        EXPECT_TRUE(nodeHasLockfile(dir.path())) << name;
    }
}

TEST_F(NodeAdapterTest, ALockfileIsEvidenceForEveryFinding) {
    const std::string root = home_.addNodeProject(
        "Projects/web", {.dependencies = {"next"}, .lockfile = "yarn.lock", .buildCaches = {".next"}});
    const AdapterOutput output = scan();
    ASSERT_EQ(findingPaths(output), (Strings{root + "/node_modules", root + "/.next"}));

    const Finding& modules = output.findings[0];
    EXPECT_EQ(modules.id, "node.modules:" + root + "/node_modules");
    EXPECT_EQ(modules.category, FindingCategory::nodeModules);
    EXPECT_EQ(modules.dataClass, DataClass::regenerable);
    EXPECT_EQ(modules.title.args, Strings{"web"});
    EXPECT_EQ(modules.owner, "web");
    EXPECT_EQ(modules.ownerPath, root);
    EXPECT_EQ(modules.evidence, (std::vector<LocalizedText>{{"evidence.node.packageJson", {root}},
                                                            {"evidence.node.lockfile", {}}}));
    EXPECT_TRUE(modules.uncertainty.empty());
    // The fixture writes kPayloadBytes into node_modules, so the logical size must be exactly
    // that.
    EXPECT_EQ(modules.size.logicalBytes, static_cast<std::int64_t>(test::kPayloadBytes));

    const Finding& next = output.findings[1];
    EXPECT_EQ(next.ruleID, "node.buildCache");
    EXPECT_EQ(next.category, FindingCategory::nodeBuildCache);
    EXPECT_EQ(next.dataClass, DataClass::regenerable);
    EXPECT_EQ(next.title.args, (Strings{"web", ".next"}));
    EXPECT_EQ(next.evidence.back(), (LocalizedText{"evidence.node.toolDeclared", {"\"next\""}}));
    EXPECT_EQ(keysOf(next.evidence),
              (Strings{"evidence.node.packageJson", "evidence.node.lockfile", "evidence.node.toolDeclared"}));
    EXPECT_TRUE(next.uncertainty.empty());
}

// With no lockfile the only evidence is the manifest, and the first uncertainty is noLockfile.
TEST_F(NodeAdapterTest, WithoutALockfileTheDependenciesAreUncertain) {
    const std::string root = home_.addNodeProject("Projects/web", {.lockfile = {}});
    const AdapterOutput output = scan();
    ASSERT_EQ(output.findings.size(), 1U);
    EXPECT_EQ(output.findings[0].evidence,
              (std::vector<LocalizedText>{{"evidence.node.packageJson", {root}}}));
    ASSERT_FALSE(output.findings[0].uncertainty.empty());
    EXPECT_EQ(output.findings[0].uncertainty.front(), (LocalizedText{"uncertainty.node.noLockfile", {}}));
}

// Only the exact quoted name counts as a declaration: "next-auth" holds next but not "\"next\"",
// and the script mentions next unquoted. A non-UTF-8 manifest reads as empty, so even its next
// entry is not seen.
TEST_F(NodeAdapterTest, ACacheOfAnUndeclaredToolIsOfUnknownClass) {
    struct Case {
        const char* name;
        std::string manifest;
        std::string folder;
        bool declared;
    };
    const std::vector<Case> cases{
        {"declared", R"({"devDependencies": {"@angular/cli": "17"}})", ".angular", true},
        {"never named", R"({"dependencies": {"react": "18"}})", ".angular", false},
        {"only a longer name", R"({"dependencies": {"next-auth": "4"}})", ".next", false},
        {"not in quotes", "{\"scripts\": {\"build\": \"next build\"}}", ".next", false},
        {"not UTF-8", "{\"dependencies\": {\"next\": \"14\", \"x\": \"\xfe\"}}", ".next", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeveloperHome home;
        const std::string root =
            home.addNodeProject("Projects/web", {.nodeModules = false, .buildCaches = {c.folder}});
        // Overwrites the manifest that addNodeProject wrote, so the case's text is what the
        // adapter reads.
        test::writeFile(root + "/package.json", c.manifest);
        const AdapterOutput output =
            NodeAdapter{}.scan(test::makeScanContext(home.home(), {.roots = home.scanFolders()}));
        ASSERT_EQ(output.findings.size(), 1U);
        const Finding& cache = output.findings.front();
        // The declaration each cache folder's tool is looked up by, in its quoted form.
        const std::string declaration = c.folder == ".next" ? "\"next\"" : "\"@angular/cli\"";
        if (c.declared) {
            EXPECT_EQ(cache.dataClass, DataClass::regenerable);
            EXPECT_EQ(cache.evidence.back(), (LocalizedText{"evidence.node.toolDeclared", {declaration}}));
            EXPECT_TRUE(cache.uncertainty.empty());
        } else {
            // Undeclared: the class is unknown, toolDeclared is absent from the evidence, and the
            // first uncertainty names the quoted declaration.
            EXPECT_EQ(cache.dataClass, DataClass::unknown);
            EXPECT_EQ(keysOf(cache.evidence),
                      (Strings{"evidence.node.packageJson", "evidence.node.lockfile"}));
            ASSERT_FALSE(cache.uncertainty.empty());
            EXPECT_EQ(cache.uncertainty.front(),
                      (LocalizedText{"uncertainty.node.toolNotDeclared", {declaration}}));
        }
    }
}

// Caches are created in reverse table order; findings still come as node_modules and then the
// buildCacheFolders order, so the order comes from the table, not from the disk.
TEST_F(NodeAdapterTest, FindingsFollowTheCacheTableOrder) {
    Strings folders;
    for (const auto& cache : NodeAdapter::buildCacheFolders) {
        folders.emplace_back(cache.folder);
    }
    const std::string root =
        home_.addNodeProject("Projects/web", {.buildCaches = Strings(folders.rbegin(), folders.rend())});
    Strings expected{root + "/node_modules"};
    for (const auto& folder : folders) {
        expected.push_back(root + "/" + folder);
    }
    EXPECT_EQ(findingPaths(scan()), expected);
}

// node_modules is a link to a real folder with content and .next is a plain file; only the real
// .turbo folder is reported.
TEST_F(NodeAdapterTest, LinksAndFilesNamedLikeTheFoldersArePassedOver) {
    const std::string root =
        home_.addNodeProject("Projects/web", {.nodeModules = false, .buildCaches = {".turbo"}});
    home_.addCacheFolder("Elsewhere/node_modules/a");
    test::makeLink(home_.path("Elsewhere/node_modules"), root + "/node_modules");
    test::writeFile(root + "/.next", "not a folder");
    EXPECT_EQ(findingPaths(scan()), Strings{root + "/.turbo"});
}

}  // namespace
}  // namespace tovra

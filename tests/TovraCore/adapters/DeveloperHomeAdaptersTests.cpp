// The project and package adapters over one realistic developer home: what each reports, and how all
// of them behave when their rules are missing or the scan is cancelled.

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "TovraCore/adapters/DotNetAdapter.hpp"
#include "TovraCore/adapters/FilesAdapter.hpp"
#include "TovraCore/adapters/NodeAdapter.hpp"
#include "TovraCore/adapters/PackageCacheAdapter.hpp"
#include "TovraCore/adapters/UnityAdapter.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "support/AdapterFindings.hpp"
#include "support/DeveloperHome.hpp"
#include "support/ScanFixture.hpp"

namespace tovra {
namespace {

using test::keysOf;
using test::TypicalDeveloperHome;
using Strings = std::vector<std::string>;

// Builds new instances of the five folder and package adapters on each call, so no test reuses an
// adapter another scan touched. The order here only sets the loop order below, because results are
// stored and looked up by adapter id.
std::vector<std::unique_ptr<ScannerAdapter>> adapters() {
    std::vector<std::unique_ptr<ScannerAdapter>> list;
    list.push_back(std::make_unique<FilesAdapter>());
    list.push_back(std::make_unique<UnityAdapter>());
    list.push_back(std::make_unique<NodeAdapter>());
    list.push_back(std::make_unique<DotNetAdapter>());
    list.push_back(std::make_unique<PackageCacheAdapter>());
    return list;
}

// Gives each test its own TypicalDeveloperHome. context() points a scan at that home's scan
// folders with its large-file and installer thresholds, so every test walks the same tree.
class DeveloperHomeAdapters : public ::testing::Test {
protected:
    // A test passes an empty RuleBook here to scan with no rules at all. The default nullopt is
    // handed to makeScanContext unchanged.
    [[nodiscard]] ScanContext context(std::optional<RuleBook> rules = std::nullopt) const {
        return test::makeScanContext(fixture_.home.home(),
                                     {.roots = fixture_.home.scanFolders(),
                                      .largeFileThreshold = TypicalDeveloperHome::kLargeFileThreshold,
                                      .installerThreshold = TypicalDeveloperHome::kInstallerThreshold,
                                      .rules = std::move(rules)});
    }

    TypicalDeveloperHome fixture_;
};

// One table row per finding the home should yield. Each row is looked up by primary path in its
// adapter's output and every field is compared. A total count then shows that no adapter reported
// anything the table leaves out.
TEST_F(DeveloperHomeAdapters, EachAdapterReportsWhatTheHomeHolds) {
    struct Expected {
        std::string adapter;
        std::string path;
        std::string ruleID;
        FindingCategory category;
        DataClass dataClass;
        Strings evidence;
        Strings uncertainty;
        std::int64_t logicalBytes;
    };
    const auto& f = fixture_;
    // Rows expecting 2 * payload are folders holding two payload files' worth of bytes, such as
    // the Unity Library and the .NET obj folder.
    constexpr auto payload = static_cast<std::int64_t>(test::kPayloadBytes);
    // A Node project with a lockfile carries both evidence keys. One without a lockfile carries
    // only the packageJson key and gains the noLockfile uncertainty instead.
    const Strings lockedNode{"evidence.node.packageJson", "evidence.node.lockfile"};
    const Strings unlockedNode{"evidence.node.packageJson"};
    using C = FindingCategory;
    using D = DataClass;
    // clang-format off
    const std::vector<Expected> expected{
        {"files", f.largeFile, "files.large", C::largeFile, D::userData, {},
         {"uncertainty.personalFile"}, TypicalDeveloperHome::kLargeFileBytes},
        {"files", f.installer, "files.installer", C::installer, D::redownloadRequired, {},
         {"uncertainty.oldIsNotUseless"}, TypicalDeveloperHome::kInstallerBytes},
        {"unity", f.game + "/Library", "unity.library", C::unityLibrary, D::regenerable,
         {"evidence.unity.project", "evidence.unity.libraryMarkers"}, {}, 2 * payload},
        {"unity", f.game + "/Temp", "unity.temp", C::unityTemp, D::regenerable,
         {"evidence.unity.project"}, {}, payload},
        {"unity", f.game + "/Logs", "unity.temp", C::unityTemp, D::regenerable,
         {"evidence.unity.project"}, {}, payload},
        {"unity", f.game + "/Builds", "unity.builds", C::unityBuilds, D::regenerable,
         {"evidence.unity.project"}, {"uncertainty.unity.buildsMayBeOnlyCopy"}, payload},
        {"node", f.shop + "/node_modules", "node.modules", C::nodeModules, D::regenerable,
         lockedNode, {}, payload},
        {"node", f.shop + "/.next", "node.buildCache", C::nodeBuildCache, D::regenerable,
         {"evidence.node.packageJson", "evidence.node.lockfile", "evidence.node.toolDeclared"}, {}, payload},
        {"node", f.shop + "/.turbo", "node.buildCache", C::nodeBuildCache, D::unknown,
         lockedNode, {"uncertainty.node.toolNotDeclared"}, payload},
        {"node", f.shopUI + "/node_modules", "node.modules", C::nodeModules, D::regenerable,
         unlockedNode, {"uncertainty.node.noLockfile"}, payload},
        {"node", f.sketch + "/node_modules", "node.modules", C::nodeModules, D::regenerable,
         unlockedNode, {"uncertainty.node.noLockfile"}, payload},
        {"dotnet", f.api + "/obj", "dotnet.build", C::dotnetBuild, D::regenerable,
         {"evidence.dotnet.project"}, {}, 2 * payload},
        {"dotnet", f.api + "/bin", "dotnet.build", C::dotnetBuild, D::regenerable,
         {"evidence.dotnet.project"}, {}, payload},
        {"packages", f.packageCaches[0], "packages.cache", C::packageCache, D::redownloadRequired,
         {"hint.npm"}, {}, payload},
        {"packages", f.packageCaches[1], "packages.cache", C::packageCache, D::redownloadRequired,
         {"hint.nuget"}, {}, payload},
        {"packages", f.packageCaches[2], "packages.cache", C::packageCache, D::redownloadRequired,
         {"hint.gradle"}, {}, payload},
    };
    // clang-format on

    const ScanContext scan = context();
    // Findings are grouped by adapter id so each expected row searches only its own adapter's
    // list. A clean home must raise no issue from any adapter.
    std::map<std::string, std::vector<Finding>> found;
    for (const auto& adapter : adapters()) {
        const AdapterOutput output = adapter->scan(scan);
        EXPECT_TRUE(output.issues.empty()) << adapter->id();
        found[std::string(adapter->id())] = output.findings;
    }

    std::size_t expectedCount = 0;
    // Example: the .turbo row finds the node finding whose primary path is shop/.turbo. Its id
    // must then read node.buildCache followed by a colon and that path, since ids are rule id,
    // colon, primary path.
    for (const auto& want : expected) {
        SCOPED_TRACE(want.path);
        const auto& list = found[want.adapter];
        const auto it = std::find_if(list.begin(), list.end(), [&](const Finding& finding) {
            return finding.primaryPath() == want.path;
        });
        // ASSERT ends this row at once when the path is missing, because the lines below
        // dereference the iterator.
        ASSERT_NE(it, list.end());
        ++expectedCount;
        EXPECT_EQ(it->id, want.ruleID + ":" + want.path);
        EXPECT_EQ(it->adapterID, want.adapter);
        EXPECT_EQ(it->category, want.category);
        EXPECT_EQ(it->dataClass, want.dataClass);
        // No row overrides protection, operation or confidence. Every finding in this home is a
        // verified-inactive folder moved to the trash, with a measured size.
        EXPECT_EQ(it->protection, ProtectionState::inactiveVerified);
        EXPECT_EQ(it->operation, OperationKind::moveToTrash);
        EXPECT_EQ(keysOf(it->evidence), want.evidence);
        EXPECT_EQ(keysOf(it->uncertainty), want.uncertainty);
        EXPECT_EQ(it->size.logicalBytes, want.logicalBytes);
        EXPECT_EQ(it->size.confidence, MeasurementConfidence::measured);
    }
    // Each matched row counts once and the rows name distinct paths. So the total equals
    // expectedCount only when no adapter reported a finding the table lacks.
    std::size_t foundCount = 0;
    for (const auto& [adapter, list] : found) {
        foundCount += list.size();
    }
    EXPECT_EQ(foundCount, expectedCount);

    // The fixture's own list of ids, which end-to-end scans rely on, says the same.
    std::map<std::string, std::set<std::string>> tableIDs;
    // The same ids are rebuilt from the table, grouped by adapter, so the fixture's findingIDs()
    // cannot drift from what the adapters really report.
    for (const auto& want : expected) {
        tableIDs[want.adapter].insert(want.ruleID + ":" + want.path);
    }
    EXPECT_EQ(tableIDs, fixture_.findingIDs());
}

// Renders every key in English and Turkish. A result equal to the key means the translation is
// missing, a leftover % means a placeholder went unfilled, and every argument must appear
// somewhere in the text.
TEST_F(DeveloperHomeAdapters, EveryTextTheAdaptersEmitIsInBothLanguages) {
    Localizer localizer{coreResourceBundle()};
    const auto checkRenders = [&](const LocalizedText& text) {
        for (const char* language : {"en", "tr"}) {
            const std::string rendered = localizer.stringInLanguage(text, language);
            EXPECT_NE(rendered, text.key) << language;
            EXPECT_EQ(rendered.find('%'), std::string::npos) << language << " " << rendered;
            for (const auto& arg : text.args) {
                EXPECT_NE(rendered.find(arg), std::string::npos) << language << " " << rendered;
            }
        }
    };
    // A folder listed as unreadable in the inventory is added, so that the message of any issue an
    // adapter raises for it is rendered and checked too.
    const std::string locked = fixture_.home.path("Projects/locked");
    test::makeDirs(locked);
    ScanContext scan = context();
    scan.inventory.unreadable = {locked};
    std::size_t texts = 0;
    for (const auto& adapter : adapters()) {
        const AdapterOutput output = adapter->scan(scan);
        for (const auto& finding : output.findings) {
            SCOPED_TRACE(finding.id);
            std::vector<LocalizedText> all{finding.title};
            all.insert(all.end(), finding.evidence.begin(), finding.evidence.end());
            all.insert(all.end(), finding.uncertainty.begin(), finding.uncertainty.end());
            for (const auto& row : finding.details) {
                all.push_back(row.label);
            }
            for (const auto& text : all) {
                checkRenders(text);
                ++texts;
            }
        }
        for (const auto& issue : output.issues) {
            checkRenders(issue.message);
            ++texts;
        }
    }
    // The floor of 40 keeps the test from passing vacuously if the adapters stop emitting findings
    // or texts.
    EXPECT_GT(texts, 40U);
}

// With an empty RuleBook every candidate becomes one issue.ruleMissing issue owned by "rules" and
// tied to a path. Its first argument is a rule id under the adapter's own prefix, and no finding
// survives.
TEST_F(DeveloperHomeAdapters, WithoutRulesEveryCandidateBecomesAMissingRuleIssue) {
    const ScanContext scan = context(RuleBook{});
    // These counts match the expected table of the first test: files 2, unity 4, node 5, dotnet 2,
    // packages 3. Each candidate that would have become a finding becomes an issue instead.
    const std::map<std::string, std::size_t> candidates{
        {"files", 2}, {"unity", 4}, {"node", 5}, {"dotnet", 2}, {"packages", 3}};
    for (const auto& adapter : adapters()) {
        const std::string id(adapter->id());
        SCOPED_TRACE(id);
        const AdapterOutput output = adapter->scan(scan);
        EXPECT_TRUE(output.findings.empty());
        ASSERT_EQ(output.issues.size(), candidates.at(id));
        for (const auto& issue : output.issues) {
            EXPECT_EQ(issue.adapterID, "rules");
            EXPECT_EQ(issue.kind, ScanIssueKind::other);
            EXPECT_TRUE(issue.path.has_value());
            ASSERT_EQ(issue.message.key, "issue.ruleMissing");
            // Example: for the node adapter the first argument must begin with "node.", as
            // node.modules or node.buildCache do.
            EXPECT_TRUE(issue.message.args.front().starts_with(id + ".")) << issue.message.args.front();
        }
    }
}

// The stop is requested before any adapter runs, so a folder adapter must return neither findings
// nor an issue about being cut short.
TEST_F(DeveloperHomeAdapters, ACancelledScanGetsNothingFromTheFolderAdapters) {
    ScanContext scan = context();
    std::stop_source source;
    source.request_stop();
    scan.stop = source.get_token();
    for (const auto& adapter : adapters()) {
        const AdapterOutput output = adapter->scan(scan);
        // The files adapter only reads an inventory that a cancelled walk has already cut short.
        const std::size_t expected = adapter->id() == FilesAdapter::kID ? 2U : 0U;
        EXPECT_EQ(output.findings.size(), expected) << adapter->id();
        EXPECT_TRUE(output.issues.empty()) << adapter->id();
    }
}

}  // namespace
}  // namespace tovra

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "TovraCore/adapters/AppStorageAdapter.hpp"
#include "TovraCore/adapters/PackageCacheAdapter.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"
#include "support/ToolDataFixtures.hpp"

namespace tovra {
namespace {

constexpr std::int64_t kCutOff = AppStorageAdapter::kSizeCutOff;

std::vector<std::string> idsOf(const AdapterOutput& output) {
    std::vector<std::string> ids;
    for (const auto& finding : output.findings) {
        ids.push_back(finding.id);
    }
    return ids;
}

ProcessInfoSnapshot process(std::string executable, std::optional<std::string> applicationID = std::nullopt) {
    return ProcessInfoSnapshot{4242, std::move(executable), std::vector<std::string>{"app"}, std::nullopt,
                               std::move(applicationID)};
}

class AppStorageAdapterTest : public ::testing::Test {
protected:
    test::TempDir home_;
    const std::string caches_ = home_ / "Library/Caches";
    const std::string logs_ = home_ / "Library/Logs";

    [[nodiscard]] AdapterOutput scan(test::ScanFixtureOptions options = {}, std::stop_token stop = {}) const {
        ScanContext context = test::makeScanContext(home_.path(), std::move(options));
        context.stop = stop;
        return AppStorageAdapter{}.scan(context);
    }

    /// A folder just above or just below the cut-off; checks that the fixture landed on its side.
    void makeCache(const std::string& folder, bool large) const {
        if (large) {
            const std::int64_t allocated = test::makeFolderOfAllocatedSize(folder, kCutOff);
            ASSERT_GE(allocated, kCutOff);
            // Below 100 MiB, so that a binary reading of the cut-off would drop it.
            ASSERT_LT(allocated, 104'857'600);
        } else {
            const std::int64_t allocated = test::makeFolderOfAllocatedSize(folder, kCutOff - 1'000'000);
            ASSERT_LT(allocated, kCutOff);
        }
    }
};

TEST_F(AppStorageAdapterTest, AppDataAndModelStoresWhateverTheirSize) {
    test::writeFile(home_ / "Library/Application Support/Cursor/state", "0123456789");
    test::writeFile(home_ / "Library/Application Support/Code - Insiders/state", "x");
    test::writeFile(home_ / "Library/Application Support/Claude/vm_bundles/disk", "vm");
    test::writeFile(home_ / "Library/Application Support/Code", "a file, not the editor's folder");
    test::writeFile(home_ / "models-elsewhere/blob", "model");
    test::makeDirs(home_ / ".ollama");
    test::makeLink(home_ / "models-elsewhere", home_ / ".ollama/models");
    test::writeFile(home_ / ".cache/huggingface/hub/model", "weights");
    test::writeFile(home_ / ".lmstudio/models/model.gguf", "weights");

    const AdapterOutput output = scan();
    EXPECT_TRUE(output.issues.empty());
    struct Expected {
        std::string rule;
        std::string relativePath;
        std::string owner;
    };
    const std::vector<Expected> expected{
        {"apps.data.claudeVM", "Library/Application Support/Claude/vm_bundles", "Claude (VM)"},
        {"apps.data.cursor", "Library/Application Support/Cursor", "Cursor"},
        {"apps.data.vscodeInsiders", "Library/Application Support/Code - Insiders", "VS Code Insiders"},
        {"apps.models", ".cache/huggingface", "Hugging Face"},
        {"apps.models", ".lmstudio/models", "LM Studio"},
    };
    ASSERT_EQ(output.findings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Finding& finding = output.findings[i];
        EXPECT_EQ(finding.id, expected[i].rule + ":" + home_ / expected[i].relativePath);
        EXPECT_EQ(finding.owner, expected[i].owner);
        EXPECT_EQ(finding.title.args, std::vector<std::string>{expected[i].owner});
        EXPECT_EQ(finding.ownerPath, std::nullopt);
        EXPECT_TRUE(finding.evidence.empty());
    }
    // No cut-off: the Cursor folder holds ten bytes.
    EXPECT_EQ(output.findings[1].size.logicalBytes, 10);
}

TEST_F(AppStorageAdapterTest, CachesAndLogsFromTheCutOffOn) {
    makeCache(caches_ + "/com.example.App", true);
    makeCache(caches_ + "/com.example.Below", false);
    makeCache(caches_ + "/com.example.App.ShipIt", true);
    makeCache(caches_ + "/com.example.Tool.shipit", true);  // the suffix is case-sensitive
    // The package caches are the package cache adapter's; a name that only starts alike is not.
    for (const auto& location : PackageCacheAdapter::locations) {
        if (location.relativePath.starts_with("Library/Caches/")) {
            makeCache(home_ / std::string(location.relativePath), true);
        }
    }
    makeCache(caches_ + "/Homebrew2", true);
    makeCache(home_ / "large-file-folder", true);
    ASSERT_EQ(::rename((home_ / "large-file-folder/blob").c_str(), (caches_ + "/large.bin").c_str()), 0);
    makeCache(logs_ + "/DiagnosticReports", true);
    makeCache(logs_ + "/Small", false);

    const AdapterOutput output = scan();
    EXPECT_TRUE(output.issues.empty());
    EXPECT_EQ(idsOf(output), (std::vector<std::string>{
                                 "apps.cache:" + caches_ + "/Homebrew2",
                                 "apps.cache:" + caches_ + "/com.example.App",
                                 "apps.updaterCache:" + caches_ + "/com.example.App.ShipIt",
                                 "apps.cache:" + caches_ + "/com.example.Tool.shipit",
                                 "apps.logs:" + logs_ + "/DiagnosticReports",
                             }));

    const Finding& cache = output.findings[1];
    EXPECT_EQ(cache.owner, "com.example.App");
    EXPECT_EQ(cache.ownerPath, std::nullopt);
    EXPECT_EQ(cache.title.args, std::vector<std::string>{"com.example.App"});
    EXPECT_TRUE(cache.evidence.empty());
    EXPECT_GE(*cache.size.allocatedBytes, kCutOff);  // the adapter's measurement is the finding's size
    EXPECT_EQ(cache.protection, ProtectionState::inactiveVerified);

    const Finding& updater = output.findings[2];
    EXPECT_EQ(updater.owner, "com.example.App");
    EXPECT_EQ(updater.ownerPath, caches_ + "/com.example.App.ShipIt");
    EXPECT_EQ(updater.title.args, std::vector<std::string>{"com.example.App"});
    EXPECT_EQ(updater.evidence, (std::vector<LocalizedText>{{"evidence.shipit", {}}}));

    const Finding& log = output.findings[4];
    EXPECT_EQ(log.owner, "DiagnosticReports");
    EXPECT_EQ(log.title.args, std::vector<std::string>{"DiagnosticReports"});
}

TEST_F(AppStorageAdapterTest, RunningApplicationsKeepTheirCachesAndDataInUse) {
    makeCache(caches_ + "/com.example.App", true);
    makeCache(caches_ + "/com.example.Other", true);
    test::writeFile(home_ / "Library/Application Support/Code/User/settings.json", "{}");
    test::writeFile(home_ / ".ollama/models/blobs/x", "model");
    // Application ids are only known for sandboxed apps; the editor and the model server are known by
    // their executables.
    const ProcessTable processes{{process("/app/bin/app", "com.example.app"), process("/usr/share/code/code"),
                                  process("/usr/local/bin/ollama")}};

    const AdapterOutput output = scan({.processes = processes});
    ASSERT_EQ(output.findings.size(), 4u);
    const auto protection = [&](std::size_t i) {
        return std::pair{output.findings[i].protection, output.findings[i].protectionReason};
    };
    EXPECT_EQ(output.findings[0].ruleID, "apps.data.vscode");
    EXPECT_EQ(protection(0),
              std::pair(ProtectionState::inUse, std::optional<LocalizedText>({"usage.inUse", {"code"}})));
    EXPECT_EQ(output.findings[1].ruleID, "apps.models");
    EXPECT_EQ(protection(1),
              std::pair(ProtectionState::inUse, std::optional<LocalizedText>({"usage.inUse", {"ollama"}})));
    EXPECT_EQ(output.findings[2].owner, "com.example.App");
    EXPECT_EQ(protection(2),
              std::pair(ProtectionState::inUse,
                        std::optional<LocalizedText>({"usage.appRunning", {"com.example.App"}})));
    EXPECT_EQ(output.findings[3].owner, "com.example.Other");
    EXPECT_EQ(output.findings[3].protection, ProtectionState::inactiveVerified);

    // When the process table could not be read, nothing guarded counts as inactive.
    const AdapterOutput unlisted = scan({.processes = ProcessTable{{}, false}});
    ASSERT_EQ(unlisted.findings.size(), 4u);
    for (const auto& finding : unlisted.findings) {
        EXPECT_EQ(finding.protection, ProtectionState::usageUncertain) << finding.id;
    }
}

TEST_F(AppStorageAdapterTest, CachesThatCannotBeOpenedAreCountedInOneIssue) {
    for (const char* name : {"com.example.Locked", "com.example.Sealed"}) {
        test::makeDirs(caches_ + "/" + name + "/inner");
        test::changeMode(caches_ + "/" + name, 0700);  // root's, and the scan runs as another user
    }
    makeCache(caches_ + "/com.example.Open", true);
    test::makeDirs(logs_ + "/Locked");
    test::changeMode(logs_ + "/Locked", 0700);

    const auto result = test::runUnprivileged([&] {
        const AdapterOutput output = scan();
        std::string text;
        for (const auto& finding : output.findings) {
            text += finding.id + "\n";
        }
        for (const auto& issue : output.issues) {
            text += issue.adapterID + "|" + std::string(storedText(issue.kind)) + "|" +
                    issue.path.value_or("") + "|" + test::describe(issue.message) + "\n";
        }
        return text;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "apps.cache:" + caches_ + "/com.example.Open\n" + "apps|permissionDenied|" + caches_ +
                           "|issue.cachesUnreadable|2\n");
}

TEST_F(AppStorageAdapterTest, UnreadableAppDataStillGivesAFinding) {
    test::writeFile(home_ / "Library/Application Support/Cursor/state", "x");
    test::changeMode(home_ / "Library/Application Support/Cursor", 0700);
    const auto result = test::runUnprivileged([&] {
        const AdapterOutput output = scan();
        if (output.findings.size() != 1) {
            return std::string("findings: ") + std::to_string(output.findings.size());
        }
        const Finding& finding = output.findings[0];
        return std::string(storedText(finding.protection)) + "|" +
               std::string(storedText(finding.size.confidence));
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "permissionDenied|unavailable");
}

TEST_F(AppStorageAdapterTest, ACancelledScanStillReportsTheFixedLocations) {
    test::writeFile(home_ / "Library/Application Support/Cursor/state", "x");
    makeCache(caches_ + "/com.example.App", true);
    makeCache(logs_ + "/DiagnosticReports", true);
    std::stop_source stopped;
    stopped.request_stop();

    const AdapterOutput output = scan({}, stopped.get_token());
    EXPECT_TRUE(output.issues.empty());
    // The log pass runs, but its measurement stops at once and so stays below the cut-off.
    EXPECT_EQ(idsOf(output),
              std::vector<std::string>{"apps.data.cursor:" + home_ / "Library/Application Support/Cursor"});
}

TEST_F(AppStorageAdapterTest, AMissingRuleIsReportedOnlyForLargeFolders) {
    makeCache(caches_ + "/com.example.App", true);
    makeCache(caches_ + "/com.example.Below", false);
    test::writeFile(home_ / ".ollama/models/x", "model");
    RuleBook rules = RuleBook::load();
    rules.rules.erase("apps.cache");
    rules.rules.erase("apps.models");

    const AdapterOutput output = scan({.rules = rules});
    EXPECT_TRUE(output.findings.empty());
    const std::vector<ScanIssue> expected{
        {"rules", ScanIssueKind::other, home_ / ".ollama/models",
         LocalizedText{"issue.ruleMissing", {"apps.models"}}},
        {"rules", ScanIssueKind::other, caches_ + "/com.example.App",
         LocalizedText{"issue.ruleMissing", {"apps.cache"}}},
    };
    EXPECT_EQ(output.issues, expected);
}

}  // namespace
}  // namespace tovra

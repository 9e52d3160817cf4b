/*
 * Tests the adapter for app data, model stores and per-app caches over a temporary home. The fixed
 * data folders and model stores are reported at any size, while folders in .cache count only from
 * kSizeCutOff, and makeCache builds folders on either side of it. Protection comes from the
 * process table, unreadable folders are checked in an unprivileged child, and folders that another
 * adapter reports are kept out of the caches.
 */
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

// A process with pid 4242 and a single argument; the application id, the fifth field, is set only
// for the sandboxed app of the usage test.
ProcessInfoSnapshot appProcess(std::string executable,
                               std::optional<std::string> applicationID = std::nullopt) {
    return ProcessInfoSnapshot{4242, std::move(executable), std::vector<std::string>{"app"}, std::nullopt,
                               std::move(applicationID)};
}

class AppStorageAdapterTest : public ::testing::Test {
protected:
    test::TempDir home_;
    // Depends on home_ being declared, and so initialized, first.
    const std::string caches_ = home_ / ".cache";

    [[nodiscard]] ScanContext context(test::ScanFixtureOptions options = {}) const {
        return test::makeScanContext(home_.path(), std::move(options));
    }

    [[nodiscard]] AdapterOutput scan(test::ScanFixtureOptions options = {}, std::stop_token stop = {}) const {
        ScanContext scanContext = context(std::move(options));
        // The stop token is set after the context is built, so a test can cancel the scan without
        // touching the fixture options.
        scanContext.stop = stop;
        return AppStorageAdapter{}.scan(scanContext);
    }

    /// A folder just above or just below the cut-off; checks that the fixture landed on its side.
    void makeCache(const std::string& folder, bool large) const {
        if (large) {
            // The side of the cut-off is asserted from what the helper reports as allocated, since
            // that is what the adapter measures. An ASSERT here returns only from this helper; the
            // calling test goes on.
            const std::int64_t allocated = test::makeFolderOfAllocatedSize(folder, kCutOff);
            ASSERT_GE(allocated, kCutOff);
            // Below 100 MiB, so that a binary reading of the cut-off would drop it.
            ASSERT_LT(allocated, 104'857'600);
        } else {
            // A million bytes below the cut-off leaves room for whatever the allocation adds.
            const std::int64_t allocated = test::makeFolderOfAllocatedSize(folder, kCutOff - 1'000'000);
            ASSERT_LT(allocated, kCutOff);
        }
    }
};

TEST_F(AppStorageAdapterTest, AppDataAndModelStoresWhateverTheirSize) {
    test::writeFile(home_ / ".config/Cursor/state", "0123456789");
    test::writeFile(home_ / ".config/Code - Insiders/state", "x");
    // A file named Code is not the editor's folder, so it gives no finding.
    test::writeFile(home_ / ".config/Code", "a file, not the editor's folder");
    test::writeFile(home_ / "models-elsewhere/blob", "model");
    test::makeDirs(home_ / ".ollama");
    // The Ollama store is a link to another folder, and it is expected nowhere among the findings.
    test::makeLink(home_ / "models-elsewhere", home_ / ".ollama/models");
    test::writeFile(home_ / ".cache/huggingface/hub/model", "weights");
    test::writeFile(home_ / ".cache/huggingface/token", "hf_secret");
    test::writeFile(home_ / ".lmstudio/models/model.gguf", "weights");
    // The original platform's folders mean nothing here.
    test::writeFile(home_ / "Library/Application Support/Claude/vm_bundles/disk", "vm");
    test::writeFile(home_ / "Library/Application Support/Code/state", "x");

    const AdapterOutput output = scan();
    EXPECT_TRUE(output.issues.empty());
    struct Expected {
        std::string rule;
        std::string relativePath;
        std::string owner;
    };
    const std::vector<Expected> expected{
        {"apps.data.cursor", ".config/Cursor", "Cursor"},
        {"apps.data.vscodeInsiders", ".config/Code - Insiders", "VS Code Insiders"},
        // The store only: the tool's folder also holds the access token.
        {"apps.models", ".cache/huggingface/hub", "Hugging Face"},
        {"apps.models", ".lmstudio/models", "LM Studio"},
    };
    // Expected order: the data folders first, then the model stores, as listed.
    ASSERT_EQ(output.findings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Finding& finding = output.findings[i];
        EXPECT_EQ(finding.id, expected[i].rule + ":" + home_ / expected[i].relativePath);
        EXPECT_EQ(finding.owner, expected[i].owner);
        EXPECT_EQ(finding.title.args, std::vector<std::string>{expected[i].owner});
        // Fixed locations carry no owning folder and no evidence.
        EXPECT_EQ(finding.ownerPath, std::nullopt);
        EXPECT_TRUE(finding.evidence.empty());
    }
    // No cut-off: the Cursor folder holds ten bytes.
    EXPECT_EQ(output.findings[0].size.logicalBytes, 10);
    // The model store can be cleaned; nothing else of the tool's folder is ever a target.
    EXPECT_EQ(output.findings[2].operation, OperationKind::moveToTrash);
    EXPECT_EQ(output.findings[2].size.logicalBytes, 7);
}

TEST_F(AppStorageAdapterTest, CachesFromTheCutOffOn) {
    makeCache(caches_ + "/com.example.App", true);
    makeCache(caches_ + "/com.example.Below", false);
    makeCache(caches_ + "/com.example.App.ShipIt", true);
    makeCache(caches_ + "/com.example.Tool.shipit", true);  // the suffix is case-sensitive
    makeCache(home_ / "large-file-folder", true);
    // A large file moved into .cache: only folders there are candidates, so it gives no finding.
    ASSERT_EQ(::rename((home_ / "large-file-folder/blob").c_str(), (caches_ + "/large.bin").c_str()), 0);
    // Logs have no folder of their own here: the state folder also holds state and is never offered.
    makeCache(home_ / "Library/Logs/DiagnosticReports", true);
    makeCache(home_ / ".local/state/app", true);

    const AdapterOutput output = scan();
    EXPECT_TRUE(output.issues.empty());
    // Below stays out for its size and large.bin for being a file; only the exact suffix ".ShipIt"
    // makes an updater cache.
    EXPECT_EQ(test::findingIDs(output), (std::vector<std::string>{
                                            "apps.cache:" + caches_ + "/com.example.App",
                                            "apps.updaterCache:" + caches_ + "/com.example.App.ShipIt",
                                            "apps.cache:" + caches_ + "/com.example.Tool.shipit",
                                        }));

    const Finding& cache = output.findings[0];
    EXPECT_EQ(cache.owner, "com.example.App");
    EXPECT_EQ(cache.ownerPath, std::nullopt);
    EXPECT_EQ(cache.title.args, std::vector<std::string>{"com.example.App"});
    EXPECT_TRUE(cache.evidence.empty());
    EXPECT_GE(*cache.size.allocatedBytes, kCutOff);  // the adapter's measurement is the finding's size
    EXPECT_EQ(cache.protection, ProtectionState::inactiveVerified);
    EXPECT_EQ(cache.operation, OperationKind::moveToTrash);

    const Finding& updater = output.findings[1];
    EXPECT_EQ(updater.owner, "com.example.App");
    // The updater cache is owned by the app named without ".ShipIt" and points at its own folder
    // as ownerPath.
    EXPECT_EQ(updater.ownerPath, caches_ + "/com.example.App.ShipIt");
    EXPECT_EQ(updater.title.args, std::vector<std::string>{"com.example.App"});
    EXPECT_EQ(updater.evidence, (std::vector<LocalizedText>{{"evidence.shipit", {}}}));
}

TEST_F(AppStorageAdapterTest, EachFolderReportedElsewhereIsLeftOutOfTheCaches) {
    // Every package cache and model store that lies in the cache folder, above the cut-off, and a
    // folder whose name only starts alike.
    std::vector<std::string> elsewhere;
    const ScanContext scanContext = context();
    // Only locations that resolve and lie under .cache could be mistaken for caches.
    for (const auto& location : PackageCacheAdapter::locations) {
        if (const auto path = scanContext.location(location.relativePath);
            path && path->starts_with(caches_)) {
            elsewhere.push_back(*path);
        }
    }
    for (const auto& store : AppStorageAdapter::modelStores) {
        if (const auto path = scanContext.location(store.relativePath); path && path->starts_with(caches_)) {
            elsewhere.push_back(*path);
        }
    }
    // Five such folders, counting the Hugging Face store, which is reported, but as a model store.
    ASSERT_EQ(elsewhere.size(), 5u);
    for (const auto& path : elsewhere) {
        makeCache(path, true);
    }
    // Homebrew2 shares only the start of its name with one of them, and must still be reported.
    makeCache(caches_ + "/Homebrew2", true);

    const AdapterOutput output = scan();
    EXPECT_TRUE(output.issues.empty());
    // The package caches give nothing here; another adapter reports them.
    EXPECT_EQ(test::findingIDs(output),
              (std::vector<std::string>{"apps.models:" + caches_ + "/huggingface/hub",
                                        "apps.cache:" + caches_ + "/Homebrew2"}));
}

TEST_F(AppStorageAdapterTest, RunningApplicationsKeepTheirCachesAndDataInUse) {
    makeCache(caches_ + "/com.example.App", true);
    makeCache(caches_ + "/com.example.Other", true);
    makeCache(caches_ + "/thunderbird", true);
    test::writeFile(home_ / ".config/Code/User/settings.json", "{}");
    test::writeFile(home_ / ".ollama/models/blobs/x", "model");
    // Application ids are only known for sandboxed apps; the editor, the model server and the mail
    // program are known by their executables.
    const ProcessTable processes{{appProcess("/app/bin/app", "com.example.app"),
                                  appProcess("/usr/share/code/code"), appProcess("/usr/local/bin/ollama"),
                                  appProcess("/usr/lib/thunderbird/thunderbird")}};

    const AdapterOutput output = scan({.processes = processes});
    // Five findings: the VS Code data, the Ollama store, then the three caches in name order.
    ASSERT_EQ(output.findings.size(), 5u);
    const auto protection = [&](std::size_t i) {
        return std::pair{output.findings[i].protection, output.findings[i].protectionReason};
    };
    EXPECT_EQ(output.findings[0].ruleID, "apps.data.vscode");
    // The reason names the executable's last component, "code".
    EXPECT_EQ(protection(0),
              std::pair(ProtectionState::inUse, std::optional<LocalizedText>({"usage.inUse", {"code"}})));
    EXPECT_EQ(output.findings[1].ruleID, "apps.models");
    EXPECT_EQ(protection(1),
              std::pair(ProtectionState::inUse, std::optional<LocalizedText>({"usage.inUse", {"ollama"}})));
    EXPECT_EQ(output.findings[2].owner, "com.example.App");
    // The application id "com.example.app" matches the folder "com.example.App" although the case
    // differs, and the reason uses the folder's name.
    EXPECT_EQ(protection(2),
              std::pair(ProtectionState::inUse,
                        std::optional<LocalizedText>({"usage.appRunning", {"com.example.App"}})));
    EXPECT_EQ(output.findings[3].owner, "com.example.Other");
    // No process matches this one, so the table proves it idle.
    EXPECT_EQ(output.findings[3].protection, ProtectionState::inactiveVerified);
    EXPECT_EQ(output.findings[4].owner, "thunderbird");
    // Thunderbird has no application id; its executable's name matches the folder.
    EXPECT_EQ(protection(4), std::pair(ProtectionState::inUse,
                                       std::optional<LocalizedText>({"usage.appRunning", {"thunderbird"}})));

    // When the appProcess table could not be read, nothing guarded counts as inactive.
    const AdapterOutput unlisted = scan({.processes = ProcessTable{{}, false}});
    ASSERT_EQ(unlisted.findings.size(), 5u);
    for (const auto& finding : unlisted.findings) {
        // Every finding, even com.example.Other, drops to usageUncertain.
        EXPECT_EQ(finding.protection, ProtectionState::usageUncertain) << finding.id;
    }
}

TEST_F(AppStorageAdapterTest, CachesThatCannotBeOpenedAreCountedInOneIssue) {
    for (const char* name : {"com.example.Locked", "com.example.Sealed"}) {
        test::makeDirs(caches_ + "/" + name + "/inner");
        test::changeMode(caches_ + "/" + name, 0700);  // root's, and the scan runs as another user
    }
    makeCache(caches_ + "/com.example.Open", true);

    // The rules are read here: the child may not reach the build folder.
    const ScanContext scanContext = context();
    // The scan runs in a child without privileges, so its result comes back as plain text: one
    // line per finding id, then adapter id, issue kind, path and message per issue.
    const auto result = test::runUnprivileged([&] {
        const AdapterOutput output = AppStorageAdapter{}.scan(scanContext);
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
    // Both unreadable folders share one "apps" issue on the caches folder with a count of 2, and
    // the open cache is still reported.
    EXPECT_EQ(*result, "apps.cache:" + caches_ + "/com.example.Open\n" + "apps|permissionDenied|" + caches_ +
                           "|issue.cachesUnreadable|2\n");
}

TEST_F(AppStorageAdapterTest, UnreadableAppDataStillGivesAFinding) {
    test::writeFile(home_ / ".config/Cursor/state", "x");
    test::changeMode(home_ / ".config/Cursor", 0700);
    const ScanContext scanContext = context();
    const auto result = test::runUnprivileged([&] {
        const AdapterOutput output = AppStorageAdapter{}.scan(scanContext);
        // Any count but one comes back as text and fails the comparison below.
        if (output.findings.size() != 1) {
            return std::string("findings: ") + std::to_string(output.findings.size());
        }
        const Finding& finding = output.findings[0];
        return std::string(storedText(finding.protection)) + "|" +
               std::string(storedText(finding.size.confidence));
    });
    ASSERT_TRUE(result);
    // The folder stays a finding, marked permissionDenied and with its size unavailable, instead
    // of being dropped.
    EXPECT_EQ(*result, "permissionDenied|unavailable");
}

TEST_F(AppStorageAdapterTest, ACancelledScanStillReportsTheFixedLocations) {
    test::writeFile(home_ / ".config/Cursor/state", "x");
    makeCache(caches_ + "/com.example.App", true);
    std::stop_source stopped;
    // The stop is requested before the scan starts.
    stopped.request_stop();

    const AdapterOutput output = scan({}, stopped.get_token());
    EXPECT_TRUE(output.issues.empty());
    // Only the fixed Cursor location survives the stop; the large cache is not reported and no
    // issue is raised.
    EXPECT_EQ(test::findingIDs(output),
              std::vector<std::string>{"apps.data.cursor:" + home_ / ".config/Cursor"});
}

TEST_F(AppStorageAdapterTest, AMissingRuleIsReportedOnlyForLargeFolders) {
    makeCache(caches_ + "/com.example.App", true);
    // A cache below the cut-off gets no issue, while the small Ollama store does, since model
    // stores count at any size.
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
    // The model store's issue comes first, before the cache's.
    EXPECT_EQ(output.issues, expected);
}

}  // namespace
}  // namespace tovra

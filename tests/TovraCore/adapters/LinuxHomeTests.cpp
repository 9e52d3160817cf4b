// A full scan of a home laid out the Linux way: the editors' data in the configuration folder, package
// caches and model stores in the cache and data folders, a localised Download folder. Every location
// gives one finding, wherever the XDG variables put it.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/adapters/AppStorageAdapter.hpp"
#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/engine/DiskScanner.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"
#include "support/ToolDataFixtures.hpp"

namespace tovra {
namespace {

struct Expected {
    std::string ruleID;
    std::string owner;
};

/// Writes one folder of every kind the adapters look for below the Linux folders, and returns what
/// each must become: finding path → rule and owner.
std::map<std::string, Expected> writeLinuxHome(const std::string& home, const std::string& cache) {
    std::map<std::string, Expected> expected;
    const auto folder = [&](const std::string& path, const char* rule, const char* owner) {
        test::writeFile(path + "/data.bin", "payload");
        expected[path] = {rule, owner};
    };
    folder(home + "/.config/Code", "apps.data.vscode", "VS Code");
    folder(home + "/.config/Code - Insiders", "apps.data.vscodeInsiders", "VS Code Insiders");
    folder(home + "/.config/Cursor", "apps.data.cursor", "Cursor");
    folder(home + "/.ollama/models", "apps.models", "Ollama");
    folder(cache + "/huggingface/hub", "apps.models", "Hugging Face");
    test::writeFile(cache + "/huggingface/token", "hf_secret");
    folder(home + "/.lmstudio/models", "apps.models", "LM Studio");
    folder(home + "/.npm/_cacache", "packages.cache", "npm");
    folder(home + "/.local/share/pnpm/store", "packages.cache", "pnpm");
    folder(cache + "/yarn", "packages.cache", "Yarn");
    folder(home + "/.nuget/packages", "packages.cache", "NuGet");
    folder(home + "/.gradle/caches", "packages.cache", "Gradle");
    folder(cache + "/Homebrew", "packages.cache", "Homebrew");
    folder(cache + "/org.swift.swiftpm", "packages.cache", "SwiftPM");
    folder(cache + "/pip", "packages.cache", "pip");
    test::makeFolderOfAllocatedSize(cache + "/google-chrome", AppStorageAdapter::kSizeCutOff);
    expected[cache + "/google-chrome"] = {"apps.cache", "google-chrome"};
    test::writeFile(cache + "/fontconfig/small", "below the cut-off");
    folder(home + "/.local/share/Trash/files", "system.trash", "Trash");
    test::writeFile(home + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n");
    test::writeFileOfSize(home + "/İndirilenler/tool.iso", 2'000);
    expected[home + "/İndirilenler/tool.iso"] = {"files.installer", "İndirilenler"};
    // Nothing of the original platform's folders means anything here.
    test::writeFile(home + "/Library/Caches/CocoaPods/x", "x");
    test::writeFile(home + "/Library/Logs/DiagnosticReports/x", "x");
    return expected;
}

TEST(LinuxHome, EveryLocationGivesOneFindingWhereverTheXdgFoldersAre) {
    struct Case {
        const char* name;
        /// XDG_CACHE_HOME, below the test's folder when absolute; absent: unset.
        std::optional<std::string> cacheHome;
        /// Where the cache folder then is, below the test's folder.
        std::string cacheFolder;
    };
    const std::vector<Case> cases{
        {"defaults", std::nullopt, "/home/.cache"},
        {"cacheElsewhere", "/xdg-cache", "/xdg-cache"},
        {"relativeIgnored", "xdg-cache", "/home/.cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string home = dir / "home";
        const test::DefaultXdgFolders defaults;
        const test::ScopedEnv cacheHome("XDG_CACHE_HOME", c.cacheHome && c.cacheHome->starts_with('/')
                                                              ? dir.path() + *c.cacheHome
                                                              : c.cacheHome);
        const auto expected = writeLinuxHome(home, dir.path() + c.cacheFolder);

        // The scan folders of a user who chose none: the localised Download folder is the one there is.
        ScanOptions options;
        const auto answers = FileSystemAnswers::forThisProcess();
        options.selectedRoots = defaultScanFolders(readUserFolders(home, *answers), *answers);
        ASSERT_EQ(options.selectedRoots, std::vector<std::string>{home + "/İndirilenler"});
        options.largeFileThreshold = 500'000'000;
        options.installerThreshold = 1'000;
        const DiskScanner scanner{DefaultAdapters::all(),
                                  RuleBook::load(),
                                  test::noToolRunner(),
                                  std::make_shared<test::FixedProcessListing>(),
                                  home,
                                  3};
        const ScanSession session = scanner.scan(options, {}, nullptr, {});

        EXPECT_TRUE(session.issues.empty());
        std::map<std::string, Expected> found;
        for (const auto& finding : session.findings) {
            ASSERT_EQ(finding.targets.size(), 1u) << finding.id;
            const std::string path = finding.targets.front().path.value_or("");
            EXPECT_EQ(finding.id, finding.ruleID + ":" + path);
            EXPECT_TRUE(found.emplace(path, Expected{finding.ruleID, finding.owner.value_or("")}).second)
                << "reported twice: " << path;
            // Each one can be cleaned as its rule says: the rule's roots follow the folders.
            for (const auto& text : finding.uncertainty) {
                EXPECT_FALSE(text.key.starts_with("policy.denied")) << finding.id << " " << text.key;
            }
        }
        EXPECT_EQ(found.size(), expected.size());
        for (const auto& [path, want] : expected) {
            const auto it = found.find(path);
            ASSERT_NE(it, found.end()) << path;
            EXPECT_EQ(it->second.ruleID, want.ruleID) << path;
            EXPECT_EQ(it->second.owner, want.owner) << path;
        }
    }
}

}  // namespace
}  // namespace tovra

// Checks of the rule file and the string tables that ship in the core resource bundle.

#include <map>
#include <set>
#include <span>

#include <gtest/gtest.h>

#include "TovraCore/adapters/AppStorageAdapter.hpp"
#include "TovraCore/adapters/PackageCacheAdapter.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/model/CoreResourceBundle.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/HomeLocations.hpp"
#include "support/ScanFixture.hpp"

namespace tovra {
namespace {

// Candidate paths beginning with "~" are placed under kTesterHome, and those beginning with "@"
// under the first scan folder.
const std::string kTesterHome = "/home/tester";
const std::vector<std::string> kScanFolders{"/home/tester/Projects"};

/// Every rule an adapter looks up, with the number of title arguments the adapter passes and, for
/// path rules whose places no table of an adapter gives, a typical candidate as the adapter builds it
/// ("~" for the home folder, "@" for a scan folder).
struct AdapterRule {
    const char* id;
    const char* adapterID;
    // The title test substitutes this many placeholder arguments.
    std::size_t titleArguments;
    // This list is empty when the places come from an adapter table or are added by candidates()
    // itself.
    std::vector<const char*> candidates;
};

// The list is built once as a function-local static. Its length must equal the number of shipped
// rules, as EveryRuleIsAcceptedAndEveryAdapterFindsItsRules checks.
const std::vector<AdapterRule>& adapterRules() {
    static const std::vector<AdapterRule> rules{
        {"files.large", "files", 0, {"@/media/recording.mkv", "@/deep/a/b/c/disk.img"}},
        {"files.installer", "files", 0, {}},
        {"xcode.derivedData", "xcode", 1, {"~/Library/Developer/Xcode/DerivedData/MyApp-abcdef"}},
        {"xcode.sharedCache", "xcode", 1, {"~/Library/Developer/Xcode/DerivedData/ModuleCache.noindex"}},
        {"xcode.archive", "xcode", 1, {"~/Library/Developer/Xcode/Archives/2024-03-05/App 5-3-24.xcarchive"}},
        {"xcode.deviceSupport",
         "xcode",
         1,
         {"~/Library/Developer/Xcode/iOS DeviceSupport/17.2 (21C62)",
          "~/Library/Developer/Xcode/watchOS DeviceSupport/10.2",
          "~/Library/Developer/Xcode/tvOS DeviceSupport/17.2",
          "~/Library/Developer/Xcode/visionOS DeviceSupport/1.0",
          "~/Library/Developer/Xcode/macOS DeviceSupport/14.2"}},
        {"xcode.simulator",
         "xcode",
         1,
         {"~/Library/Developer/CoreSimulator/Devices/0D1C4A9E-1111-2222-3333-444455556666"}},
        {"unity.library", "unity", 1, {"@/Game/Library"}},
        {"unity.temp", "unity", 2, {"@/Game/Temp", "@/Game/Logs"}},
        {"unity.builds", "unity", 1, {"@/Game/Builds", "@/Game/Build"}},
        {"node.modules", "node", 1, {"@/web/node_modules", "@/clients/site/node_modules"}},
        {"node.buildCache",
         "node",
         2,
         {"@/web/.next", "@/web/.nuxt", "@/web/.turbo", "@/web/.svelte-kit", "@/web/.parcel-cache",
          "@/web/.angular"}},
        {"dotnet.build", "dotnet", 2, {"@/Api/obj", "@/Api/bin"}},
        {"packages.cache", "packages", 1, {}},
        {"apps.data.claudeVM", "apps", 1, {}},
        {"apps.data.cursor", "apps", 1, {}},
        {"apps.data.vscode", "apps", 1, {}},
        {"apps.data.vscodeInsiders", "apps", 1, {}},
        {"apps.models", "apps", 1, {}},
        {"apps.cache", "apps", 1, {}},
        {"apps.updaterCache", "apps", 1, {}},
        {"apps.logs", "apps", 1, {}},
        {"ios.backup", "iosBackups", 1, {"~/Library/Application Support/MobileSync/Backup/device-1"}},
        {"android.avd", "android", 1, {"~/.android/avd/Pixel_7_API_34.avd"}},
        {"docker.disk", "docker", 0, {}},
        {"docker.containersVolumes", "docker", 0, {}},
        {"docker.buildCache", "docker", 0, {}},
        {"docker.image", "docker", 1, {}},
        {"system.trash", "system", 0, {}},
    };
    return rules;
}

/// Rule id and path of every candidate the adapters offer for the user with `folders`: the typical
/// ones above, and every place of the adapters' tables as this platform puts it.
std::vector<std::pair<std::string, std::string>> candidates(const UserFolders& folders) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& rule : adapterRules()) {
        for (const std::string_view candidate : rule.candidates) {
            // The leading marker is replaced by its folder: "@/Game/Library" becomes
            // "/home/tester/Projects/Game/Library" and "~/.android/avd/X" becomes
            // "/home/tester/.android/avd/X".
            list.emplace_back(rule.id, (candidate.starts_with("~") ? kTesterHome : kScanFolders.front()) +
                                           std::string(candidate.substr(1)));
        }
    }
    // homeLocation can return nothing for a location in this layout; rows without a path are
    // skipped, not failed.
    const auto place = [&](std::string_view location) { return homeLocation(location, folders); };
    for (const auto& row : PackageCacheAdapter::locations) {
        if (const auto path = place(row.relativePath)) {
            list.emplace_back("packages.cache", *path);
        }
    }
    // Both app tables hold AppStorageLocation rows, so a single loop over two spans covers them,
    // each row keeping its own rule id.
    for (const auto& table : {std::span<const AppStorageLocation>(AppStorageAdapter::appDataLocations),
                              std::span<const AppStorageLocation>(AppStorageAdapter::modelStores)}) {
        for (const auto& row : table) {
            if (const auto path = place(row.relativePath)) {
                list.emplace_back(std::string(row.ruleID), *path);
            }
        }
    }
    // These are sample entries inside the caches and logs folders, added only when those folders
    // resolve for the layout.
    if (const auto caches = place(AppStorageAdapter::kCachesFolder)) {
        list.emplace_back("apps.cache", *caches + "/com.example.App");
        list.emplace_back("apps.cache", *caches + "/google-chrome");
        list.emplace_back("apps.updaterCache", *caches + "/com.example.App.ShipIt");
    }
    if (const auto logs = place(AppStorageAdapter::kLogsFolder)) {
        list.emplace_back("apps.logs", *logs + "/DiagnosticReports");
    }
    // One installer sits in a subfolder with an upper-case extension; the trash candidate is built
    // from dataHome.
    list.emplace_back("files.installer", folders.downloads + "/tool.dmg");
    list.emplace_back("files.installer", folders.downloads + "/old/Setup.ZIP");
    list.emplace_back("system.trash", folders.dataHome + "/Trash/files");
    return list;
}

/// The default folders, and folders that the XDG variables and user-dirs.dirs place elsewhere.
std::vector<UserFolders> userFolderLayouts() {
    // Every policy test runs under both layouts, so a rule must hold whether or not the user's
    // folders are redirected.
    return {UserFolders::defaultsFor(kTesterHome), test::foldersElsewhere(kTesterHome)};
}

// A rule counts as able to trash when it moves to trash outright, or when it is analyzeOnly and
// allows manual trash. Any other operation counts as not trashing.
bool canMoveToTrash(const CleanupRule& rule) {
    return rule.operation == OperationKind::moveToTrash ||
           (rule.operation == OperationKind::analyzeOnly && rule.allowsManualTrash());
}

// Reads <language>.lproj/Localizable.json from the core bundle. A missing file or a failed decode
// gives an empty table, which the English assertion then catches.
std::map<std::string, std::string> stringTable(const std::string& language) {
    const auto text =
        FS::readDataFile(coreResourceBundle().resourcePath(language + ".lproj/Localizable.json"));
    const auto table = text ? json::decodeDocument<std::map<std::string, std::string>>(*text) : std::nullopt;
    return table.value_or(std::map<std::string, std::string>{});
}

std::set<std::string> keysOf(const std::map<std::string, std::string>& table) {
    std::set<std::string> keys;
    for (const auto& [key, text] : table) {
        keys.insert(key);
    }
    return keys;
}

class ShippedRules : public ::testing::Test {
protected:
    // Each test loads its own rule book, so a test cannot alter another's copy.
    RuleBook book_ = RuleBook::load();
};

TEST_F(ShippedRules, EveryRuleIsAcceptedAndEveryAdapterFindsItsRules) {
    EXPECT_GE(book_.version, 1);
    for (const auto& error : book_.rejected) {
        ADD_FAILURE() << "refused: " << error.text();
    }
    for (const auto& expected : adapterRules()) {
        const CleanupRule* rule = book_.rule(expected.id);
        ASSERT_NE(rule, nullptr) << expected.id;
        EXPECT_EQ(rule->adapterID, expected.adapterID) << expected.id;
    }
    // Together with the loop above, equal counts mean the book holds exactly the listed ids and
    // nothing more.
    EXPECT_EQ(book_.rules.size(), adapterRules().size());
    // tmutil does not exist here; without the rule the system adapter never runs it.
    EXPECT_EQ(book_.rule("system.snapshots"), nullptr);
}

TEST_F(ShippedRules, EveryTextKeyExistsInBothTables) {
    const auto english = stringTable("en");
    const auto turkish = stringTable("tr");
    ASSERT_FALSE(english.empty());
    // The two tables must have identical key sets, not merely share the keys that rules use.
    EXPECT_EQ(keysOf(english), keysOf(turkish));

    Localizer localizer{coreResourceBundle()};
    for (const auto& expected : adapterRules()) {
        const CleanupRule* rule = book_.rule(expected.id);
        ASSERT_NE(rule, nullptr) << expected.id;
        for (const auto& key : {rule->titleKey, rule->consequenceKey, rule->reuseKey}) {
            EXPECT_TRUE(english.contains(key)) << key;
            EXPECT_TRUE(turkish.contains(key)) << key;
        }
        // The title takes exactly the arguments the adapter passes, in both languages.
        std::vector<std::string> args;
        // The placeholders are "<arg1>", "<arg2>" and so on. Each must appear in the rendered
        // title and no '%' may remain, so a format directive without an argument, or an argument
        // the text drops, fails.
        for (std::size_t i = 0; i < expected.titleArguments; ++i) {
            args.push_back("<arg" + std::to_string(i + 1) + ">");
        }
        for (const char* language : {"en", "tr"}) {
            const std::string title = localizer.stringInLanguage({rule->titleKey, args}, language);
            EXPECT_EQ(title.find('%'), std::string::npos) << language << " " << title;
            for (const auto& arg : args) {
                EXPECT_NE(title.find(arg), std::string::npos) << language << " " << title;
            }
        }
    }
}

// A root must be "{selectedRoots}", a "~/" path with something after the slash, or one of four
// folder tokens, either alone or followed by "/". A bare "~/" fails the size check.
TEST_F(ShippedRules, TrustedRootsLieInTheUsersFolders) {
    const auto startsWithFolder = [](const std::string& root) {
        for (const std::string_view folder : {"{cacheHome}", "{configHome}", "{dataHome}", "{downloads}"}) {
            // Requiring the slash keeps a token with extra characters, such as "{dataHome}x", from
            // counting as "{dataHome}".
            if (root == folder || root.starts_with(std::string(folder) + "/")) {
                return true;
            }
        }
        return false;
    };
    for (const auto& [id, rule] : book_.rules) {
        for (const auto& root : rule.trustedRoots) {
            EXPECT_TRUE(root == "{selectedRoots}" || (root.starts_with("~/") && root.size() > 2) ||
                        startsWithFolder(root))
                << id << ": " << root;
        }
    }
}

// A rule that can trash, accepts any leaf name and has a root other than the scan folders must
// limit its depth. A rule with no roots at all counts as scan-folder-only, because all_of holds on
// an empty list.
TEST_F(ShippedRules, WildcardLeavesBelowFixedFoldersHaveADepthLimit) {
    for (const auto& [id, rule] : book_.rules) {
        const bool anyLeaf = std::find(rule.allowedLeafNames.begin(), rule.allowedLeafNames.end(), "*") !=
                             rule.allowedLeafNames.end();
        const bool onlyScanFolders =
            std::all_of(rule.trustedRoots.begin(), rule.trustedRoots.end(),
                        [](const std::string& root) { return root == "{selectedRoots}"; });
        if (canMoveToTrash(rule) && anyLeaf && !onlyScanFolders) {
            EXPECT_TRUE(rule.maxDepthBelowRoot.has_value()) << id;
        }
    }
}

TEST_F(ShippedRules, EveryPlaceTheAdaptersOfferPassesThePolicyUnderItsRule) {
    for (const UserFolders& folders : userFolderLayouts()) {
        SCOPED_TRACE(folders.cacheHome);
        const auto answers = FileSystemAnswers::forThisProcess();
        // The policy is built per layout from that layout's folders and this process's file system
        // answers, so its protected subtrees differ between the two runs.
        const SafetyPolicy policy(folders, *answers);
        // A path is inside when it equals a protected subtree or lies below one past a separating
        // slash, so a mere prefix such as "/a/bc" under "/a/b" does not count.
        const auto insideSubtree = [&](const std::string& path) {
            return std::any_of(policy.protectedSubtrees().begin(), policy.protectedSubtrees().end(),
                               [&](const std::string& subtree) {
                                   return path == subtree || path.starts_with(subtree + "/");
                               });
        };
        for (const auto& [id, rule] : book_.rules) {
            if (!canMoveToTrash(rule)) {
                continue;
            }
            // Every root must survive expansion: a dropped root would be a rule that silently
            // trashes nothing, and a root inside a protected folder one that could never be used.
            const auto roots = policy.expandTrustedRoots(rule.trustedRoots, kScanFolders, *answers);
            // Equal counts mean expandTrustedRoots kept every root of the rule for this layout.
            EXPECT_EQ(roots.size(), rule.trustedRoots.size()) << id;
            for (const auto& root : roots) {
                EXPECT_FALSE(insideSubtree(root)) << id << ": " << root;
            }
        }
        // Candidates inside a protected subtree must belong to rules that cannot trash. Other
        // candidates under trashing rules must pass the full policy check. Candidates of
        // non-trashing rules outside subtrees are not checked.
        for (const auto& [id, path] : candidates(folders)) {
            const CleanupRule* rule = book_.rule(id);
            ASSERT_NE(rule, nullptr) << id;
            if (insideSubtree(path)) {
                EXPECT_FALSE(canMoveToTrash(*rule)) << id << ": " << path;
            } else if (canMoveToTrash(*rule)) {
                // A rule that may trash must accept what its adapter offers.
                const auto verdict = policy.check(path, *rule, kScanFolders, *answers);
                EXPECT_TRUE(verdict.isAllowed()) << id << ": " << path << " " << verdict.denial->key;
            }
        }
    }
}

}  // namespace
}  // namespace tovra

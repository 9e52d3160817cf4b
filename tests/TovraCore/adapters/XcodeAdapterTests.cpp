/*
 * Exercises the Xcode adapter against a fresh temporary home that each test fills with DerivedData
 * folders, archives, DeviceSupport folders and simulator devices, written as XML or binary
 * property lists through the test helpers. Each fixture test calls XcodeAdapterTest::scan, which
 * builds a scan context rooted at that home and runs a new adapter over it. It then checks the
 * findings' rule IDs, owners, titles, details, evidence, uncertainty and protection, together with
 * the issues. Two tests without the fixture pin down derivedDataProjectName and
 * simulatorRuntimeName. The last tests cover the order of the passes, cancellation, a missing
 * rule, an unprivileged run and names that are not UTF-8.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "TovraCore/adapters/XcodeAdapter.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/engine/MediumDateFormatter.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"
#include "support/ToolDataFixtures.hpp"

namespace tovra {
namespace {

using test::PlistFormat;

PlistValue text(std::string value) {
    return PlistValue{std::move(value)};
}

// Returns the finding whose first target has the given path, or nullptr when none does, so tests
// can check findings without depending on their order; only the first target of each finding is
// compared.
const Finding* findingFor(const AdapterOutput& output, const std::string& path) {
    for (const auto& finding : output.findings) {
        if (finding.targets.front().path == path) {
            return &finding;
        }
    }
    return nullptr;
}

// Each test gets its own empty home_. The three folder paths are derived from it, which works
// because members are initialised in declaration order and home_ is declared first.
class XcodeAdapterTest : public ::testing::Test {
protected:
    test::TempDir home_;
    const std::string derivedData_ = home_ / "Library/Developer/Xcode/DerivedData";
    const std::string archives_ = home_ / "Library/Developer/Xcode/Archives";
    const std::string devices_ = home_ / "Library/Developer/CoreSimulator/Devices";

    // Builds the context for this home with the fixture helper, then sets the stop token. A
    // default token can never be stopped, so a scan runs to its end unless a test passes a token
    // of its own.
    [[nodiscard]] AdapterOutput scan(test::ScanFixtureOptions options = {}, std::stop_token stop = {}) const {
        ScanContext context = test::makeScanContext(home_.path(), std::move(options));
        context.stop = stop;
        return XcodeAdapter{}.scan(context);
    }
};

// Traced from the table: the project name is what precedes the last dash, so "a-b-c-d" gives
// "a-b-c". A folder with no dash, with nothing before its last dash, or with nothing after it
// gives an empty name. "My--App-x" shows a doubled dash coming out single.
TEST(XcodeNames, ProjectNameOfADerivedDataFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"MyApp-abcdef", "MyApp"},
        {"My-App-abcdef", "My-App"},
        {"MyApp", ""},
        {"My--App-x", "My-App"},
        {"-abcdef", ""},
        {"App-", ""},
        {"a-b-c-d", "a-b-c"},
    };
    for (const auto& [folder, project] : cases) {
        EXPECT_EQ(derivedDataProjectName(folder), project) << folder;
    }
}

// The long runtime prefix is removed wherever it occurs, as the third case shows with two prefixed
// parts joined by "+". A name without the prefix comes back unchanged.
TEST(XcodeNames, RuntimeWithoutItsPrefix) {
    EXPECT_EQ(simulatorRuntimeName("com.apple.CoreSimulator.SimRuntime.iOS-17-2"), "iOS-17-2");
    EXPECT_EQ(simulatorRuntimeName("watchOS-10-2"), "watchOS-10-2");
    EXPECT_EQ(
        simulatorRuntimeName("com.apple.CoreSimulator.SimRuntime.x+com.apple.CoreSimulator.SimRuntime.y"),
        "x+y");
}

// A folder is tied to a workspace only through an absolute string WorkspacePath in its info.plist.
// The owner is then the workspace's name without extension ("App" from App.xcodeproj), ownerPath
// is its parent folder, and the evidence says whether it exists. Every other case, from no plist
// to a relative path, falls back to the folder's project name and carries the noInfoPlist
// uncertainty. "NoDash" keeps its whole name, so an empty project name is replaced by the folder
// name.
TEST_F(XcodeAdapterTest, DerivedDataIsTiedToItsWorkspace) {
    const std::string workspace = home_ / "Code/App/App.xcodeproj";
    // The workspace must exist on disk for the workspaceExists evidence; gone is never created,
    // which gives workspaceMissing.
    test::makeDirs(workspace);
    const std::string gone = home_ / "Code/Gone/Gone.xcworkspace";

    struct Case {
        const char* folder;
        std::optional<PlistDictionary> info;  // absent: no info.plist at all
        PlistFormat format;
        std::string owner;
        std::optional<std::string> ownerPath;
        std::vector<LocalizedText> evidence;
        bool uncertain;  // "uncertainty.xcode.noInfoPlist"
    };
    const std::vector<Case> cases{
        {"MyApp-abcdef", std::nullopt, PlistFormat::xml, "MyApp", std::nullopt, {}, true},
        {"NoDash", std::nullopt, PlistFormat::xml, "NoDash", std::nullopt, {}, true},
        {"Empty-aaaa", PlistDictionary{}, PlistFormat::binary, "Empty", std::nullopt, {}, true},
        {"Other-bbbb",
         PlistDictionary{{"LastAccessedDate", text("x")}},
         PlistFormat::xml,
         "Other",
         std::nullopt,
         {},
         true},
        {"Number-cccc",
         PlistDictionary{{"WorkspacePath", PlistValue{std::uint64_t{7}}}},
         PlistFormat::binary,
         "Number",
         std::nullopt,
         {},
         true},
        {"Relative-dddd",
         PlistDictionary{{"WorkspacePath", text("Code/App/App.xcodeproj")}},
         PlistFormat::xml,
         "Relative",
         std::nullopt,
         {},
         true},
        {"Exists-eeee",
         PlistDictionary{{"WorkspacePath", text(workspace)}},
         PlistFormat::binary,
         "App",
         home_ / "Code/App",
         {LocalizedText{"evidence.xcode.workspaceExists", {workspace}}},
         false},
        {"Gone-ffff",
         PlistDictionary{{"WorkspacePath", text(gone)}},
         PlistFormat::xml,
         "Gone",
         home_ / "Code/Gone",
         {LocalizedText{"evidence.xcode.workspaceMissing", {gone}}},
         false},
    };
    for (const auto& c : cases) {
        test::makeDirs(derivedData_ + "/" + c.folder);
        if (c.info) {
            test::writePlist(derivedData_ + "/" + c.folder + "/info.plist", *c.info, c.format);
        }
    }

    const AdapterOutput output = scan();
    EXPECT_TRUE(output.issues.empty());
    // Exactly one finding per folder. The lookup below goes by path because this test does not fix
    // their order.
    ASSERT_EQ(output.findings.size(), cases.size());
    for (const auto& c : cases) {
        const Finding* finding = findingFor(output, derivedData_ + "/" + c.folder);
        ASSERT_NE(finding, nullptr) << c.folder;
        EXPECT_EQ(finding->ruleID, "xcode.derivedData") << c.folder;
        EXPECT_EQ(finding->owner, c.owner) << c.folder;
        EXPECT_EQ(finding->title.args, std::vector<std::string>{c.owner}) << c.folder;
        // ownerPath is set for both absolute workspace paths, present or gone, and empty
        // otherwise.
        EXPECT_EQ(finding->ownerPath, c.ownerPath) << c.folder;
        EXPECT_EQ(finding->evidence, c.evidence) << c.folder;
        const std::vector<LocalizedText> uncertainty =
            c.uncertain ? std::vector<LocalizedText>{{"uncertainty.xcode.noInfoPlist", {}}}
                        : std::vector<LocalizedText>{};
        EXPECT_EQ(finding->uncertainty, uncertainty) << c.folder;
    }
}

// Folders ending in ".noindex" are shared caches owned by "Xcode", titled with the folder name,
// with no ownerPath, evidence or uncertainty. A plain file gives no finding, and neither does a
// link to a folder elsewhere, even though the link's name has the shape of a project folder.
// "Cache.NOINDEX" becomes an ordinary DerivedData finding whose owner is its whole name, since it
// has no dash.
TEST_F(XcodeAdapterTest, SharedCachesBelongToXcodeAndOnlyFoldersCount) {
    // The plist of a shared cache is never read, whatever it says.
    test::writePlist(derivedData_ + "/ModuleCache.noindex/info.plist",
                     {{"WorkspacePath", text(home_ / "Code/App/App.xcodeproj")}}, PlistFormat::xml);
    test::writeFile(derivedData_ + "/Plain-file", "x");
    test::makeDirs(home_ / "Elsewhere-abcd");
    test::makeLink(home_ / "Elsewhere-abcd", derivedData_ + "/Linked-abcd");
    test::makeDirs(derivedData_ + "/Cache.NOINDEX");  // the suffix is case-sensitive

    const AdapterOutput output = scan();
    ASSERT_EQ(output.findings.size(), 2u);
    const Finding& other = output.findings[0];
    EXPECT_EQ(other.ruleID, "xcode.derivedData");
    EXPECT_EQ(other.owner, "Cache.NOINDEX");
    const Finding& shared = output.findings[1];
    // The id is the rule ID and the folder path joined by a colon, the same shape the later tests
    // expect for every rule.
    EXPECT_EQ(shared.id, "xcode.sharedCache:" + derivedData_ + "/ModuleCache.noindex");
    EXPECT_EQ(shared.owner, "Xcode");
    EXPECT_EQ(shared.ownerPath, std::nullopt);
    EXPECT_EQ(shared.title.args, std::vector<std::string>{"ModuleCache.noindex"});
    EXPECT_TRUE(shared.evidence.empty());
    EXPECT_TRUE(shared.uncertainty.empty());
}

// Archives are found only as *.xcarchive entries inside a date folder under Archives. A reads
// Name, "version (build)", a created date and a dSYM with content. B lacks a build number, has a
// string rather than a date as CreationDate, and has an empty dSYMs folder. C has no plist and
// takes the entry's name without extension. D keeps its empty Name, E's truncated plist counts as
// none, and F is a file yet still counts.
TEST_F(XcodeAdapterTest, ArchivesShowVersionDateAndSymbols) {
    const Date created = std::chrono::sys_days{std::chrono::year{2024} / std::chrono::March / 5};
    const std::string day = archives_ + "/2024-03-05";
    const PlistDictionary full{
        {"Name", text("Shop")},
        {"CreationDate", PlistValue{created}},
        {"ApplicationProperties", PlistValue{PlistDictionary{{"CFBundleShortVersionString", text("2.1")},
                                                             {"CFBundleVersion", text("45")}}}}};
    test::writePlist(day + "/A.xcarchive/Info.plist", full, PlistFormat::xml);
    test::writeFile(day + "/A.xcarchive/dSYMs/Shop.app.dSYM/x", "dwarf");
    test::writePlist(
        day + "/B.xcarchive/Info.plist",
        {{"ApplicationProperties", PlistValue{PlistDictionary{{"CFBundleShortVersionString", text("1.0")}}}},
         {"CreationDate", text("2024-03-05")}},
        PlistFormat::binary);
    test::makeDirs(day + "/B.xcarchive/dSYMs");
    test::makeDirs(day + "/C.xcarchive");
    test::writePlist(day + "/D.xcarchive/Info.plist",
                     {{"Name", text("")}, {"ApplicationProperties", PlistValue{PlistDictionary{}}}},
                     PlistFormat::xml);
    // A truncated list reads as none.
    const std::string bytes = test::propertyListBytes(full, PlistFormat::binary);
    test::writeFile(day + "/E.xcarchive/Info.plist", bytes.substr(0, bytes.size() / 2));
    // A regular file named like an archive still yields a finding (case F), with unknown version
    // and no dSYM.
    test::writeFile(day + "/F.xcarchive", "a file named like an archive");
    test::writeFile(day + "/notes.txt", "ignored");
    test::makeDirs(day + "/Shop.xcarchive.bak");
    test::writeFile(archives_ + "/loose.xcarchive", "not in a date folder");

    // The dSYM rows hold localized yes/no texts. The asserts make sure the two differ and that the
    // key resolved to text other than the key itself, so the dSYM comparisons below can tell the
    // cases apart.
    const std::string yes = Localizer::shared().string({"common.yes", {}});
    const std::string no = Localizer::shared().string({"common.no", {}});
    ASSERT_NE(yes, no);
    ASSERT_NE(yes, "common.yes");
    const LocalizedText version{"detail.version", {}};
    const LocalizedText dsym{"detail.dsym", {}};
    struct Case {
        const char* archive;
        std::string name;
        std::vector<DetailRow> details;
    };
    // Rows come in the order version, created, dSYM. The created row appears only when
    // CreationDate is a date value, so B has none, and each missing version part shows as "?".
    const std::vector<Case> cases{
        {"A",
         "Shop",
         {{version, "2.1 (45)"}, {{"detail.created", {}}, mediumDateText(created)}, {dsym, yes}}},
        {"B", "B", {{version, "1.0 (?)"}, {dsym, no}}},
        {"C", "C", {{version, "? (?)"}, {dsym, no}}},
        {"D", "", {{version, "? (?)"}, {dsym, no}}},
        {"E", "E", {{version, "? (?)"}, {dsym, no}}},
        {"F", "F", {{version, "? (?)"}, {dsym, no}}},
    };

    const AdapterOutput output = scan();
    ASSERT_EQ(output.findings.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const Finding& finding = output.findings[i];
        EXPECT_EQ(finding.id, "xcode.archive:" + day + "/" + c.archive + ".xcarchive");
        EXPECT_EQ(finding.owner, c.name) << c.archive;
        EXPECT_EQ(finding.title.args, std::vector<std::string>{c.name}) << c.archive;
        EXPECT_EQ(finding.details, c.details) << c.archive;
        EXPECT_EQ(finding.uncertainty,
                  (std::vector<LocalizedText>{{"uncertainty.archive.uploadUnknown", {}}}));
        EXPECT_EQ(finding.ownerPath, std::nullopt);
    }
}

// Each "<platform> DeviceSupport" folder gives one finding per version folder, owned by the
// platform and titled with the folder name. The expected order is iOS, watchOS, tvOS, visionOS,
// macOS, unlike the order of creation, with 17.2 (21C62) before 18.0 within iOS. The Info.txt file
// and the 19.0 link to 18.0 add nothing.
TEST_F(XcodeAdapterTest, DeviceSupportOfEveryPlatformInOrder) {
    for (const char* platform : {"macOS", "iOS", "visionOS", "tvOS", "watchOS"}) {
        test::writeFile(home_ / "Library/Developer/Xcode/" + std::string(platform) +
                            " DeviceSupport/17.2 (21C62)/Symbols/x",
                        "symbols");
    }
    test::writeFile(home_ / "Library/Developer/Xcode/iOS DeviceSupport/18.0/Symbols/x", "symbols");
    test::writeFile(home_ / "Library/Developer/Xcode/iOS DeviceSupport/Info.txt", "a file");
    test::makeLink(home_ / "Library/Developer/Xcode/iOS DeviceSupport/18.0",
                   home_ / "Library/Developer/Xcode/iOS DeviceSupport/19.0");

    const AdapterOutput output = scan();
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& finding : output.findings) {
        EXPECT_EQ(finding.ruleID, "xcode.deviceSupport");
        seen.emplace_back(*finding.owner, finding.title.args.at(0));
    }
    const std::vector<std::pair<std::string, std::string>> expected{
        {"iOS", "17.2 (21C62)"},      {"iOS", "18.0"},
        {"watchOS", "17.2 (21C62)"},  {"tvOS", "17.2 (21C62)"},
        {"visionOS", "17.2 (21C62)"}, {"macOS", "17.2 (21C62)"}};
    EXPECT_EQ(seen, expected);
}

// A device folder becomes a finding only with a readable device.plist. The title is the plist's
// string name, else the folder name, and an empty name is kept. The runtime is the string runtime
// without its prefix, else "?". An integer state 3 means inUse with the booted reason, 1 means
// inactiveVerified, and a string "3" counts as no state. D, the broken F and device_set.plist give
// nothing and raise no issue.
TEST_F(XcodeAdapterTest, SimulatorDevicesFromTheirDeviceList) {
    const auto device = [&](const std::string& uuid, const std::optional<PlistDictionary>& plist,
                            PlistFormat format = PlistFormat::binary) {
        test::writeFile(devices_ + "/" + uuid + "/data/x", "data");
        if (plist) {
            test::writePlist(devices_ + "/" + uuid + "/device.plist", *plist, format);
        }
    };
    device("A-booted", PlistDictionary{{"name", text("iPhone 15")},
                                       {"runtime", text("com.apple.CoreSimulator.SimRuntime.iOS-17-2")},
                                       {"state", PlistValue{std::uint64_t{3}}}});
    device("B-shutdown",
           PlistDictionary{{"name", text("iPad Air")},
                           {"runtime", text("com.apple.CoreSimulator.SimRuntime.iOS-17-2")},
                           {"state", PlistValue{std::uint64_t{1}}}},
           PlistFormat::xml);
    // Both values have the wrong type, a string state and an integer runtime, so neither is used.
    device("C-bare", PlistDictionary{{"state", text("3")}, {"runtime", PlistValue{std::uint64_t{1}}}});
    device("D-noplist", std::nullopt);
    device("E-emptyname", PlistDictionary{{"name", text("")}}, PlistFormat::xml);
    test::writeFile(devices_ + "/F-broken/device.plist", "<?xml version=\"1.0\"?><plist><dict><key>name");
    test::writeFile(devices_ + "/device_set.plist", "not a device");

    const AdapterOutput output = scan();
    EXPECT_TRUE(output.issues.empty());
    const LocalizedText runtime{"detail.runtime", {}};
    const LocalizedText identifier{"detail.identifier", {}};
    struct Case {
        const char* uuid;
        std::string title;
        std::string runtime;
        ProtectionState protection;
    };
    const std::vector<Case> cases{
        {"A-booted", "iPhone 15", "iOS-17-2", ProtectionState::inUse},
        {"B-shutdown", "iPad Air", "iOS-17-2", ProtectionState::inactiveVerified},
        {"C-bare", "C-bare", "?", ProtectionState::inactiveVerified},
        {"E-emptyname", "", "?", ProtectionState::inactiveVerified},
    };
    ASSERT_EQ(output.findings.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const Finding& finding = output.findings[i];
        EXPECT_EQ(finding.id, "xcode.simulator:" + devices_ + "/" + c.uuid);
        EXPECT_EQ(finding.owner, "Simulator");
        EXPECT_EQ(finding.title.args, std::vector<std::string>{c.title}) << c.uuid;
        EXPECT_EQ(finding.details, (std::vector<DetailRow>{{runtime, c.runtime}, {identifier, c.uuid}}))
            << c.uuid;
        EXPECT_EQ(finding.protection, c.protection) << c.uuid;
    }
    EXPECT_EQ(output.findings[0].protectionReason, (LocalizedText{"usage.simulatorBooted", {}}));
}

// Device A reports the booted state, but its folder cannot be listed, so the scan must run without
// root. The single finding is expected to keep permissionDenied rather than the inUse a booted
// device otherwise gets.
TEST_F(XcodeAdapterTest, ABootedDeviceDoesNotWeakenAStrongerVerdict) {
    test::writePlist(devices_ + "/A/device.plist", {{"state", PlistValue{std::uint64_t{3}}}},
                     PlistFormat::xml);
    test::changeMode(devices_ + "/A", 0711);  // readable plist, folder that cannot be listed
    // The rules are read here: the child may not reach the build folder.
    const RuleBook rules = RuleBook::load();
    // An empty result, when the child gives none, fails the assert below. "none" stands for any
    // count other than one finding.
    const auto result = test::runUnprivileged([&] {
        const AdapterOutput output = scan({.rules = rules});
        return output.findings.size() == 1 ? std::string(storedText(output.findings[0].protection)) : "none";
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "permissionDenied");
}

// The full scan yields DerivedData, archive, DeviceSupport and simulator findings in that order.
// With the stop requested before the scan starts, only the DeviceSupport finding remains. Its size
// is marked partial, and the cancellation raises no issue from the adapter.
TEST_F(XcodeAdapterTest, PassesFollowEachOtherAndACancelledScanKeepsOnlyDeviceSupport) {
    const std::string deviceSupport = home_ / "Library/Developer/Xcode/tvOS DeviceSupport/17.2";
    test::writeFile(devices_ + "/A/data/x", "data");
    test::writePlist(devices_ + "/A/device.plist", {{"name", text("TV")}}, PlistFormat::binary);
    test::writeFile(deviceSupport + "/Symbols/x", "symbols");
    test::writeFile(archives_ + "/2024-03-05/A.xcarchive/Products/x", "app");
    test::writeFile(derivedData_ + "/MyApp-abcdef/Build/x", "build");
    EXPECT_EQ(test::findingIDs(scan()),
              (std::vector<std::string>{"xcode.derivedData:" + derivedData_ + "/MyApp-abcdef",
                                        "xcode.archive:" + archives_ + "/2024-03-05/A.xcarchive",
                                        "xcode.deviceSupport:" + deviceSupport,
                                        "xcode.simulator:" + devices_ + "/A"}));

    std::stop_source stopped;
    stopped.request_stop();
    const AdapterOutput cancelled = scan({}, stopped.get_token());
    EXPECT_TRUE(cancelled.issues.empty());
    ASSERT_EQ(cancelled.findings.size(), 1u);
    EXPECT_EQ(cancelled.findings[0].ruleID, "xcode.deviceSupport");
    EXPECT_EQ(cancelled.findings[0].size.confidence, MeasurementConfidence::partial);
}

// Without the xcode.archive rule, each archive found becomes one "rules" issue carrying its path
// and the missing rule ID, in date-folder order. The DerivedData folder is still a finding.
TEST_F(XcodeAdapterTest, AMissingRuleGivesOneIssuePerCandidate) {
    test::makeDirs(archives_ + "/2024-03-05/A.xcarchive");
    test::makeDirs(archives_ + "/2024-03-06/B.xcarchive");
    test::makeDirs(derivedData_ + "/MyApp-abcdef");
    RuleBook rules = RuleBook::load();
    rules.rules.erase("xcode.archive");

    const AdapterOutput output = scan({.rules = rules});
    ASSERT_EQ(output.findings.size(), 1u);
    EXPECT_EQ(output.findings[0].ruleID, "xcode.derivedData");
    const std::vector<ScanIssue> expected{
        {"rules", ScanIssueKind::other, archives_ + "/2024-03-05/A.xcarchive",
         LocalizedText{"issue.ruleMissing", {"xcode.archive"}}},
        {"rules", ScanIssueKind::other, archives_ + "/2024-03-06/B.xcarchive",
         LocalizedText{"issue.ruleMissing", {"xcode.archive"}}},
    };
    EXPECT_EQ(output.issues, expected);
}

// A DerivedData folder and a device folder whose names are not valid UTF-8 give no finding, even
// though the device's plist name is fine. Odd-abcd's WorkspacePath is not valid UTF-8, so it is
// not used: the owner falls back to "Odd" and ownerPath stays empty.
TEST_F(XcodeAdapterTest, NamesAndTextsThatAreNotUtf8AreLeftOut) {
    test::makeDirs(derivedData_ + "/Bad\xff-abcd");
    test::makeDirs(devices_ + "/Bad\xff");
    test::writePlist(devices_ + "/Bad\xff/device.plist", {{"name", text("x")}}, PlistFormat::xml);
    test::writeFile(derivedData_ + "/Odd-abcd/info.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>WorkspacePath</key>"
                    "<string>/Users/u/\xff.xcodeproj</string></dict></plist>");

    const AdapterOutput output = scan();
    ASSERT_EQ(output.findings.size(), 1u);
    EXPECT_EQ(output.findings[0].owner, "Odd");
    EXPECT_EQ(output.findings[0].ownerPath, std::nullopt);
}

}  // namespace
}  // namespace tovra

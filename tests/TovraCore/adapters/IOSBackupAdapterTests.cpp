/*
 * Tests of the iOS backup adapter on a temporary home whose MobileSync Backup folder each test
 * fills. Each test writes backup folders, Info.plist files and entries that must not count, runs
 * the adapter through a context from makeScanContext, and compares findings and issues with the
 * expected ones. The expected results: a backup is named and dated from its Info.plist when that
 * holds values of the right types, and named after its folder otherwise. A missing Backup folder
 * or an early stop gives empty output. A Backup folder that cannot be opened gives one permission
 * issue and, when the rule exists, one finding for the whole folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "TovraCore/adapters/IOSBackupAdapter.hpp"
#include "TovraCore/engine/MediumDateFormatter.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"
#include "support/ToolDataFixtures.hpp"

namespace tovra {
namespace {

using test::PlistFormat;

class IOSBackupAdapterTest : public ::testing::Test {
protected:
    test::TempDir home_;
    // Built from home_, so home_ must stay declared above it: members are initialised in
    // declaration order.
    const std::string backups_ = home_ / "Library/Application Support/MobileSync/Backup";

    // The stop token is set after makeScanContext; a default token has no stop state, so such a
    // scan is never stopped.
    [[nodiscard]] AdapterOutput scan(test::ScanFixtureOptions options = {}, std::stop_token stop = {}) const {
        ScanContext context = test::makeScanContext(home_.path(), std::move(options));
        context.stop = stop;
        return IOSBackupAdapter{}.scan(context);
    }
};

TEST_F(IOSBackupAdapterTest, EachBackupIsNamedAndDatedFromItsInfo) {
    const Date lastBackup = std::chrono::sys_days{std::chrono::year{2024} / std::chrono::March / 5};
    const PlistDictionary full{{"Device Name", PlistValue{std::string("Test iPhone")}},
                               {"Last Backup Date", PlistValue{lastBackup}}};
    // The XML bytes of the full dictionary; device-6 later gets them less their last 20 bytes, so
    // its list cannot be read.
    const std::string truncated = test::propertyListBytes(full, PlistFormat::xml);

    struct Case {
        const char* folder;
        std::optional<PlistDictionary> info;
        PlistFormat format;
        std::string name;
        bool dated;
    };
    // Findings are compared by index, so this order is the order the adapter must report. device-4
    // has an empty dictionary, and device-5 has both keys with the wrong types (a number as name,
    // a string as date), so all three of these fall back to the folder name with no date.
    const std::vector<Case> cases{
        {"device-1", full, PlistFormat::binary, "Test iPhone", true},
        {"device-2", full, PlistFormat::xml, "Test iPhone", true},
        {"device-3", std::nullopt, PlistFormat::xml, "device-3", false},
        {"device-4", PlistDictionary{}, PlistFormat::binary, "device-4", false},
        {"device-5",
         PlistDictionary{{"Device Name", PlistValue{std::uint64_t{15}}},
                         {"Last Backup Date", PlistValue{std::string("2024-03-05")}}},
         PlistFormat::binary, "device-5", false},
        {"device-6", std::nullopt, PlistFormat::xml, "device-6", false},  // a truncated list, below
    };
    for (const auto& c : cases) {
        // Every case folder gets a Manifest.db, including those with no usable Info.plist, and
        // each still gives a finding.
        test::writeFile(backups_ + "/" + c.folder + "/Manifest.db", "db");
        if (c.info) {
            test::writePlist(backups_ + "/" + c.folder + "/Info.plist", *c.info, c.format);
        }
    }
    test::writeFile(backups_ + "/device-6/Info.plist", truncated.substr(0, truncated.size() - 20));
    // A plain file and a link to device-1 beside the backups; the size check below expects six
    // findings, so neither is taken as a backup.
    test::writeFile(backups_ + "/.DS_Store", "a file");
    test::makeLink(backups_ + "/device-1", backups_ + "/device-7");

    const AdapterOutput output = scan();
    // A missing, empty, mistyped or truncated Info.plist raises no issue; it only changes the name
    // and the details.
    EXPECT_TRUE(output.issues.empty());
    ASSERT_EQ(output.findings.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const Finding& finding = output.findings[i];
        EXPECT_EQ(finding.id, "ios.backup:" + backups_ + "/" + c.folder);
        EXPECT_EQ(finding.owner, c.name) << c.folder;
        EXPECT_EQ(finding.title.args, std::vector<std::string>{c.name}) << c.folder;
        // Only a date read as a Date gives the lastBackup row, in mediumDateText's form; every
        // other case has no details.
        const std::vector<DetailRow> details =
            c.dated ? std::vector<DetailRow>{{{"detail.lastBackup", {}}, mediumDateText(lastBackup)}}
                    : std::vector<DetailRow>{};
        EXPECT_EQ(finding.details, details) << c.folder;
        EXPECT_EQ(finding.operation, OperationKind::analyzeOnly);
    }
}

// First with no Backup folder at all, then with a backup present but the stop already requested:
// both must give the empty output.
TEST_F(IOSBackupAdapterTest, NoBackupFolderAndACancelledScanGiveNothing) {
    EXPECT_EQ(scan(), AdapterOutput{});

    test::writeFile(backups_ + "/device-1/Manifest.db", "db");
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(scan({}, stopped.get_token()), AdapterOutput{});
}

TEST_F(IOSBackupAdapterTest, ABackupFolderThatCannotBeOpenedIsReportedAsAWhole) {
    test::writeFile(backups_ + "/device-1/Manifest.db", "db");
    // The expected permissionDenied issue below shows that the child run by runUnprivileged cannot
    // open the folder with this mode.
    test::changeMode(backups_, 0700);
    // The same rules without ios.backup, to show what the adapter reports when its rule is
    // missing.
    RuleBook withoutRule = RuleBook::load();
    withoutRule.rules.erase("ios.backup");

    // Flattens issues and then findings into '|'-joined lines, so the child can return both scans
    // as one string.
    const auto describe = [&](const AdapterOutput& output) {
        std::string text;
        for (const auto& issue : output.issues) {
            text += issue.adapterID + "|" + std::string(storedText(issue.kind)) + "|" +
                    issue.path.value_or("") + "|" + test::describe(issue.message) + "\n";
        }
        for (const auto& finding : output.findings) {
            text += finding.id + "|" + finding.owner.value_or("") + "|" + test::describe(finding.title) +
                    "|" + std::string(storedText(finding.protection)) + "\n";
        }
        return text;
    };
    // The rules are read here: the child may not reach the build folder.
    const RuleBook rules = RuleBook::load();
    // Both scans run in the child; the "--" line separates the scan with the rule from the one
    // without.
    const auto result = test::runUnprivileged(
        [&] { return describe(scan({.rules = rules})) + "--\n" + describe(scan({.rules = withoutRule})); });
    ASSERT_TRUE(result);
    const std::string issue =
        "iosBackups|permissionDenied|" + backups_ + "|issue.iosBackups.fullDiskAccess\n";
    // With the rule: the permission issue plus one finding for the Backup folder, owner "iPhone /
    // iPad", protection permissionDenied. Without it: the same issue, no finding, and an issue of
    // kind other naming ios.backup as the missing rule.
    EXPECT_EQ(*result, issue + "ios.backup:" + backups_ + "|iPhone / iPad|rule.ios.backup.title|\u2014|" +
                           "permissionDenied\n" + "--\n" + issue + "rules|other|" + backups_ +
                           "|issue.ruleMissing|ios.backup\n");
}

}  // namespace
}  // namespace tovra

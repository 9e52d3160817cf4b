/*
 * Tests the files adapter, which turns the scan context's inventory of large files, installers,
 * unreadable folders, skipped names and over-long paths into findings and issues. Each test fills
 * context_.inventory with LargeFileRef values from `file`, runs FilesAdapter::scan and checks ids,
 * classes, sizes and issue lists, without writing the files to disk. The tests also cover output
 * order: rule-missing issues before walk issues, and large files before installers. They check the
 * per-kind cap kMaxUnreadableIssues, dataless files and a stop token that was cancelled before the
 * scan began.
 */
#include <gtest/gtest.h>

#include "TovraCore/adapters/FilesAdapter.hpp"
#include "support/AdapterFindings.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::keysOf;

// A fixed modification time, so lastModified can be compared exactly.
const Date kModified{std::chrono::seconds{1'700'000'000}};

// Allocated bytes are set to the size plus 4096, so a test can tell which of the two numbers a
// finding copied; the last field false marks the file as not dataless.
LargeFileRef file(std::string path, std::int64_t size = 5'000'000) {
    return LargeFileRef{std::move(path), size, size + 4096, kModified, false};
}

// Copies every shipped rule except `id`, so scanning with the result hits the missing-rule path
// for that one rule.
RuleBook shippedRulesWithout(const std::string& id) {
    std::vector<CleanupRule> rules;
    for (const auto& [ruleID, rule] : RuleBook::load().rules) {
        if (ruleID != id) {
            rules.push_back(rule);
        }
    }
    return RuleBook(1, rules);
}

class FilesAdapterTest : public ::testing::Test {
protected:
    test::TempDir home_;
    // Declared after home_ so it is built after it, since it reads home_'s path; only Movies is a
    // root unless a test adds more.
    ScanContext context_ = test::makeScanContext(home_.path(), {.roots = {home_ / "Movies"}});
};

TEST_F(FilesAdapterTest, AnEmptyInventoryGivesNothing) {
    EXPECT_EQ(FilesAdapter{}.scan(context_), AdapterOutput{});
}

TEST_F(FilesAdapterTest, LargeFilesAndInstallersComeFromTheInventoryNumbers) {
    const LargeFileRef movie = file(home_ / "Movies/x.mov", 3'000'000'000);
    const LargeFileRef installer = file(home_ / "Downloads/tool.dmg", 80'000'000);
    context_.inventory.largeFiles = {movie};
    context_.inventory.installers = {installer};
    context_.options.selectedRoots = {home_ / "Movies", home_ / "Downloads"};

    const AdapterOutput output = FilesAdapter{}.scan(context_);
    ASSERT_EQ(output.findings.size(), 2U);
    EXPECT_TRUE(output.issues.empty());

    struct Expected {
        const LargeFileRef& ref;
        std::string ruleID;
        FindingCategory category;
        DataClass dataClass;
        std::string owner;
        std::string technicalName;
        std::string uncertainty;
    };
    const std::vector<Expected> expected{
        {movie, "files.large", FindingCategory::largeFile, DataClass::userData, "Movies", "x.mov",
         "uncertainty.personalFile"},
        {installer, "files.installer", FindingCategory::installer, DataClass::redownloadRequired, "Downloads",
         "tool.dmg", "uncertainty.oldIsNotUseless"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Finding& finding = output.findings[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.ruleID);
        // The finding id is the rule id, a colon, then the file's path.
        EXPECT_EQ(finding.id, want.ruleID + ":" + want.ref.path);
        EXPECT_EQ(finding.adapterID, "files");
        EXPECT_EQ(finding.category, want.category);
        EXPECT_EQ(finding.dataClass, want.dataClass);
        // The owner is the name of the file's parent folder, and ownerPath stays empty for these
        // findings.
        EXPECT_EQ(finding.owner, want.owner);
        EXPECT_EQ(finding.ownerPath, std::nullopt);
        EXPECT_EQ(finding.technicalName, want.technicalName);
        // Only the title key is left unchecked; the title must carry no arguments.
        EXPECT_EQ(finding.title, (LocalizedText{finding.title.key, {}}));
        EXPECT_TRUE(finding.evidence.empty());
        ASSERT_FALSE(finding.uncertainty.empty());
        EXPECT_EQ(finding.uncertainty.front(), (LocalizedText{want.uncertainty, {}}));
        // The files were never written: the numbers can only have come from the inventory.
        EXPECT_EQ(finding.size.logicalBytes, want.ref.size);
        EXPECT_EQ(finding.size.allocatedBytes, want.ref.allocated);
        EXPECT_EQ(finding.size.confidence, MeasurementConfidence::measured);
        EXPECT_EQ(finding.lastModified, kModified);
        EXPECT_EQ(finding.protection, ProtectionState::inactiveVerified);
        EXPECT_EQ(finding.operation, OperationKind::moveToTrash);
    }
}

TEST_F(FilesAdapterTest, ADatalessFileKeepsItsNumbersAndSaysSo) {
    LargeFileRef dataless = file(home_ / "Movies/cloud.mov", 3'000'000'000);
    // A dataless file takes no local space, so allocated is 0 while the logical size stays
    // 3,000,000,000.
    dataless.allocated = 0;
    dataless.dataless = true;
    context_.inventory.largeFiles = {dataless};

    const AdapterOutput output = FilesAdapter{}.scan(context_);
    ASSERT_EQ(output.findings.size(), 1U);
    const ByteMeasurement& size = output.findings.front().size;
    EXPECT_EQ(size.logicalBytes, 3'000'000'000);
    EXPECT_EQ(size.allocatedBytes, 0);
    EXPECT_EQ(size.confidence, MeasurementConfidence::measured);
    // The confidence stays measured, and the two notes explain the numbers instead: dataless
    // first, with the single argument "1", then the APFS clones note.
    EXPECT_EQ(keysOf(size.notes),
              (std::vector<std::string>{"measure.note.dataless", "measure.note.apfsClones"}));
    EXPECT_EQ(size.notes.front().args, std::vector<std::string>{"1"});
}

TEST_F(FilesAdapterTest, AtMostTwentyFoldersOfEachKindTheWalkLeftOutAreReported) {
    std::vector<ScanIssue> expected;
    // 25 entries of each kind, more than the cap, so the limit shows in the output.
    for (int i = 0; i < 25; ++i) {
        const std::string suffix = std::to_string(i);
        context_.inventory.unreadable.push_back(home_ / ("Movies/locked-" + suffix));
        context_.inventory.skippedNames.push_back({home_ / ("Movies/odd-" + suffix), i + 1});
        context_.inventory.pathsTooLong.push_back(home_ / ("Movies/deep-" + suffix));
    }
    // The expected issues are grouped by kind (unreadable, then skipped names, then paths too
    // long), each keeping the first kMaxUnreadableIssues entries in inventory order. A
    // skipped-names issue carries its entry's count, here i + 1, as text.
    for (std::size_t i = 0; i < FilesAdapter::kMaxUnreadableIssues; ++i) {
        expected.push_back({"files", ScanIssueKind::permissionDenied, context_.inventory.unreadable[i],
                            LocalizedText{"issue.folderUnreadable", {}}});
    }
    for (std::size_t i = 0; i < FilesAdapter::kMaxUnreadableIssues; ++i) {
        expected.push_back({"files", ScanIssueKind::other, context_.inventory.skippedNames[i].folder,
                            LocalizedText{"issue.namesSkipped", {std::to_string(i + 1)}}});
    }
    for (std::size_t i = 0; i < FilesAdapter::kMaxUnreadableIssues; ++i) {
        expected.push_back({"files", ScanIssueKind::other, context_.inventory.pathsTooLong[i],
                            LocalizedText{"issue.pathTooLong", {}}});
    }
    const AdapterOutput output = FilesAdapter{}.scan(context_);
    EXPECT_TRUE(output.findings.empty());
    EXPECT_EQ(output.issues, expected);
}

TEST_F(FilesAdapterTest, MissingRuleIssuesComeBeforeUnreadableFolders) {
    // With files.large gone, each large file gives a "rules" issue naming the missing rule instead
    // of a finding, while the installer is still reported.
    context_.rules = shippedRulesWithout("files.large");
    context_.inventory.largeFiles = {file(home_ / "Movies/a.mov"), file(home_ / "Movies/b.mov")};
    context_.inventory.installers = {file(home_ / "Downloads/tool.dmg")};
    context_.inventory.unreadable = {home_ / "Movies/locked"};

    const AdapterOutput output = FilesAdapter{}.scan(context_);
    EXPECT_EQ(test::findingPaths(output), std::vector<std::string>{home_ / "Downloads/tool.dmg"});
    EXPECT_EQ(test::issueLines(output),
              (std::vector<std::string>{
                  "rules other " + home_ / "Movies/a.mov" + ": issue.ruleMissing|files.large",
                  "rules other " + home_ / "Movies/b.mov" + ": issue.ruleMissing|files.large",
                  "files permissionDenied " + home_ / "Movies/locked" + ": issue.folderUnreadable",
              }));
}

TEST_F(FilesAdapterTest, FindingsListLargeFilesBeforeInstallers) {
    context_.inventory.installers = {file(home_ / "Downloads/one.dmg")};
    // Installers are listed first in the inventory, yet the findings put large files first, each
    // kind in inventory order.
    context_.inventory.largeFiles = {file(home_ / "Movies/a.mov"), file(home_ / "Movies/b.mov")};
    EXPECT_EQ(test::findingPaths(FilesAdapter{}.scan(context_)),
              (std::vector<std::string>{home_ / "Movies/a.mov", home_ / "Movies/b.mov",
                                        home_ / "Downloads/one.dmg"}));
}

TEST_F(FilesAdapterTest, ACancelledScanStillReportsTheWholeInventory) {
    std::stop_source source;
    // The stop is requested before the scan starts, yet every inventory entry still becomes a
    // finding or an issue.
    source.request_stop();
    context_.stop = source.get_token();
    context_.inventory.largeFiles = {file(home_ / "Movies/a.mov")};
    context_.inventory.installers = {file(home_ / "Downloads/one.dmg")};
    context_.inventory.unreadable = {home_ / "Movies/locked"};

    const AdapterOutput output = FilesAdapter{}.scan(context_);
    EXPECT_EQ(output.findings.size(), 2U);
    EXPECT_EQ(output.issues.size(), 1U);
}

}  // namespace
}  // namespace tovra

/*
 * Tests the system adapter, which reports the user's Trash folder as one analyze-only finding and,
 * only when the rule book carries a snapshot rule, also a finding for APFS local snapshots counted
 * from a `tmutil listlocalsnapshots /` run. The fixture builds a temporary home and a scan context
 * wired to a RecordingRunner, so every command the adapter would launch is captured and answered
 * from a scripted outcome instead of being run. The tests cover measuring the Trash, writing its
 * owner in the scan language, following the data home setting, a missing rule or folder, and an
 * unreadable Trash. They also map each listing outcome to issues and detail rows.
 * countLocalSnapshots is checked on its own against raw listings.
 */
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/adapters/SystemAdapter.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/ScriptedRunner.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::ok;

/// A runner that has every tool and gives one scripted answer, recording each call.
class RecordingRunner final : public CommandRunning {
public:
    // One recorded invocation; seconds holds the timeout's count, which the snapshot test expects
    // to be 20.
    struct Call {
        AllowedTool tool;
        std::vector<std::string> arguments;
        double seconds;
    };

    CommandOutcome<CommandResult> answer = ok("");
    // Mutable because run is a const override that still has to append to this log.
    mutable std::vector<Call> calls;

    // Every tool appears installed under /usr/bin, so the adapter never skips a command because
    // the tool is missing.
    [[nodiscard]] std::optional<std::string> executablePath(AllowedTool tool) const override {
        return "/usr/bin/" + std::string(storedText(tool));
    }
    [[nodiscard]] CommandOutcome<CommandResult> run(AllowedTool tool,
                                                    const std::vector<std::string>& arguments,
                                                    CommandTimeout timeout, std::stop_token) const override {
        // The call is logged before the scripted answer is returned, so failing and cancelled
        // answers still leave exactly one entry.
        calls.push_back({tool, arguments, timeout.count()});
        return answer;
    }
};

/// The shipped rules plus a snapshot rule, as a system with `tmutil` would ship them.
RuleBook rulesWithSnapshots() {
    // The trash rule is copied, so the snapshot rule keeps all its other fields and only its id
    // and text keys change; this dereference requires the shipped book to hold system.trash.
    RuleBook book = RuleBook::load();
    CleanupRule snapshots = *book.rule("system.trash");
    snapshots.id = "system.snapshots";
    snapshots.titleKey = "rule.system.snapshots.title";
    snapshots.consequenceKey = "rule.system.snapshots.consequence";
    snapshots.reuseKey = "rule.system.snapshots.reuse";
    book.rules.emplace(snapshots.id, snapshots);
    return book;
}

// Flattens each issue into one comparable string, "adapter kind path message", with "-" when there
// is no path, e.g. "system toolUnavailable - issue.tmutil".
std::vector<std::string> systemIssues(const AdapterOutput& output) {
    std::vector<std::string> lines;
    for (const auto& issue : output.issues) {
        lines.push_back(issue.adapterID + " " + std::string(storedText(issue.kind)) + " " +
                        issue.path.value_or("-") + " " + test::describe(issue.message));
    }
    return lines;
}

// The cases show that the header line is not counted, that empty CRLF lines are not counted, that
// two snapshot names on one line count once, and that a lowercase name does not count.
TEST(SystemAdapterHelpers, CountsSnapshotLines) {
    const std::string snapshot = "com.apple.TimeMachine.2024-05-01-101500.local";
    const std::vector<std::pair<std::string, std::size_t>> cases{
        {"Snapshots for disk /:\n" + snapshot + "\n" + snapshot + "\n" + snapshot + "\n", 3},
        {"", 0},
        {"Snapshots for disk /:\n", 0},
        {snapshot, 1},
        {snapshot + "\r\n\r\n" + snapshot + "\r\n", 2},
        // Every Unicode line break ends a line: NEL, LS, PS, VT and FF.
        {snapshot + "\u0085" + snapshot + "\u2028" + snapshot + "\u2029" + snapshot + "\v" + snapshot + "\f" +
             snapshot,
         6},
        // Case matters, and a line counts once.
        {"com.apple.timemachine.2024\n" + snapshot + " " + snapshot + "\n", 1},
    };
    for (const auto& [listing, expected] : cases) {
        EXPECT_EQ(countLocalSnapshots(listing), expected) << listing;
    }
}

class SystemAdapterTest : public ::testing::Test {
protected:
    [[nodiscard]] std::string trash() const { return home / ".local/share/Trash/files"; }

    // Rules and folders left as nullopt fall back to makeScanContext's defaults; every context
    // shares the one runner, so its calls build up until they are cleared.
    [[nodiscard]] ScanContext context(std::optional<RuleBook> rules = std::nullopt,
                                      std::optional<UserFolders> folders = std::nullopt) const {
        return test::makeScanContext(
            home.path(), {.runner = runner, .rules = std::move(rules), .folders = std::move(folders)});
    }

    test::TempDir home;
    // Shared so that the scan context and the test hold the same runner, and the test can read its
    // calls after a scan.
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
};

TEST_F(SystemAdapterTest, TheTrashFolderIsOneFinding) {
    // Expected size is 300,000 + 2,000 = 302,000 bytes; the .trashinfo file under info is left
    // out.
    test::writeFileOfSize(trash() + "/movie.mkv", 300'000);
    test::writeFileOfSize(trash() + "/old/notes.txt", 2'000);
    test::writeFile(home / ".local/share/Trash/info/movie.mkv.trashinfo", "[Trash Info]\n");
    const ScanContext scanContext = context();
    const AdapterOutput output = SystemAdapter().scan(scanContext);

    EXPECT_TRUE(output.issues.empty());
    // A finding ID is the rule id, a colon and the folder path.
    ASSERT_EQ(test::findingIDs(output), std::vector<std::string>{"system.trash:" + trash()});
    const Finding& finding = output.findings.front();
    EXPECT_EQ(finding.adapterID, "system");
    EXPECT_EQ(finding.category, FindingCategory::system);
    EXPECT_EQ(finding.title, (LocalizedText{"rule.system.trash.title", {}}));
    EXPECT_EQ(finding.technicalName, "files");
    EXPECT_EQ(finding.owner, "Trash");
    EXPECT_EQ(finding.ownerPath, std::nullopt);
    EXPECT_EQ(finding.primaryPath(), trash());
    // The trashed items only, not their info files.
    EXPECT_EQ(finding.size.logicalBytes, 302'000);
    EXPECT_EQ(finding.size.confidence, MeasurementConfidence::measured);
    EXPECT_EQ(finding.operation, OperationKind::analyzeOnly);
    EXPECT_EQ(finding.protection, ProtectionState::inactiveVerified);
    EXPECT_FALSE(finding.manualTrashAllowed);
    // Nothing was run: this system ships no snapshot rule.
    EXPECT_TRUE(runner->calls.empty());
}

TEST_F(SystemAdapterTest, TheTrashsOwnerIsWrittenInTheLanguageOfTheScan) {
    test::makeDirs(trash());
    const auto language = Localizer::shared().language();
    // The previous language is restored before the ASSERT below, so a failed check cannot leave
    // later tests in Turkish.
    Localizer::shared().setLanguage("tr");
    const AdapterOutput output = SystemAdapter().scan(context());
    Localizer::shared().setLanguage(language);
    ASSERT_EQ(output.findings.size(), 1u);
    EXPECT_EQ(output.findings.front().owner, "Çöp Kutusu");
}

TEST_F(SystemAdapterTest, TheTrashFollowsTheDataHomeSetting) {
    test::makeDirs(trash());
    test::writeFileOfSize(home / "data/Trash/files/a.bin", 5'000);
    UserFolders folders = UserFolders::defaultsFor(home.path());
    folders.dataHome = home / "data";
    // Only the Trash under the configured data home is reported; the empty default Trash folder is
    // ignored.
    const AdapterOutput output = SystemAdapter().scan(context(std::nullopt, folders));
    EXPECT_EQ(test::findingIDs(output),
              std::vector<std::string>{"system.trash:" + home / "data/Trash/files"});
}

TEST_F(SystemAdapterTest, TrashRuleAndFolderMissing) {
    RuleBook withoutTrashRule = RuleBook::load();
    // An erase count of 1 confirms the shipped book held the rule before it was removed.
    ASSERT_EQ(withoutTrashRule.rules.erase("system.trash"), 1u);

    // No Trash folder: silent, with or without the rule.
    test::makeDirs(home / ".local/share/Trash/info");
    EXPECT_EQ(SystemAdapter().scan(context()), AdapterOutput{});
    EXPECT_EQ(SystemAdapter().scan(context(withoutTrashRule)), AdapterOutput{});

    test::makeDirs(trash());
    // With the folder present but the rule gone, no finding is made, and one issue from the rules
    // adapter names the Trash path and the missing rule.
    const AdapterOutput output = SystemAdapter().scan(context(withoutTrashRule));
    EXPECT_TRUE(output.findings.empty());
    EXPECT_EQ(systemIssues(output),
              std::vector<std::string>{"rules other " + trash() + " issue.ruleMissing|system.trash"});
}

TEST_F(SystemAdapterTest, AnUnreadableTrashIsPermissionDenied) {
    test::writeFileOfSize(trash() + "/a.bin", 1'000);
    // Mode 0700 grants access to the owner only, so the scan run through runUnprivileged is
    // expected to be refused.
    test::changeMode(trash(), 0700);
    const ScanContext scanContext = context();
    // The lambda sums up the result as a string instead of asserting, so the single check happens
    // outside the unprivileged run.
    const auto result = test::runUnprivileged([&] {
        const AdapterOutput output = SystemAdapter().scan(scanContext);
        if (output.findings.size() != 1 || !output.issues.empty()) {
            return std::string("unexpected output");
        }
        const Finding& finding = output.findings.front();
        return std::string(storedText(finding.protection)) + " " +
               (finding.protectionReason ? finding.protectionReason->key : "-") + " " +
               std::string(storedText(finding.size.confidence));
    });
    // The finding is still produced, with no issue, but it is marked permission denied and its
    // size is unavailable.
    EXPECT_EQ(result, "permissionDenied protection.permissionDenied unavailable");
}

TEST_F(SystemAdapterTest, SnapshotsAreListedOnlyWhereARuleAsksForThem) {
    // The rule file of this system has no snapshot rule, and no vetted location holds tmutil.
    EXPECT_EQ(RuleBook::load().rule("system.snapshots"), nullptr);
    // The real runner finds no tmutil here, which is why the rest of this test answers through
    // RecordingRunner.
    EXPECT_EQ(ProcessCommandRunner(1024).executablePath(AllowedTool::tmutil), std::nullopt);
    EXPECT_EQ(SystemAdapter().scan(context()), AdapterOutput{});
    EXPECT_TRUE(runner->calls.empty());

    const std::string listing =
        "Snapshots for disk /:\ncom.apple.TimeMachine.2024-05-01-101500.local\n"
        "com.apple.TimeMachine.2024-05-01-111500.local\n";
    struct Case {
        std::string name;
        CommandOutcome<CommandResult> answer;
        /// The count row's value; absent when the listing failed.
        std::optional<std::string> count;
    };
    // Success is judged by exit status alone: status 143 fails, while status 0 still counts even
    // though the final flag marks the run as stopped at its limit.
    const std::vector<Case> cases{
        {"listed", ok(listing), "2"},
        {"exit status 1", CommandResult{1, "", "unsupported", false, false}, std::nullopt},
        {"stopped at its limit", CommandResult{143, listing, "", false, true}, std::nullopt},
        // A run stopped at its limit is judged by its status alone.
        {"timed out but exited 0", CommandResult{0, listing, "", false, true}, "2"},
        {"tool not found", CommandError::toolNotFound("tmutil"), std::nullopt},
        {"launch failed", CommandError::launchFailed("Exec format error"), std::nullopt},
    };
    test::makeDirs(trash());
    const RuleBook rules = rulesWithSnapshots();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner->answer = c.answer;
        // Clearing the log before each scan lets every case check for exactly one call.
        runner->calls.clear();
        const AdapterOutput output = SystemAdapter().scan(context(rules));

        ASSERT_EQ(runner->calls.size(), 1u);
        EXPECT_EQ(runner->calls[0].tool, AllowedTool::tmutil);
        EXPECT_EQ(runner->calls[0].arguments, (std::vector<std::string>{"listlocalsnapshots", "/"}));
        EXPECT_EQ(runner->calls[0].seconds, 20);
        // Any failed listing adds one toolUnavailable issue with no path, yet the snapshot finding
        // is still made.
        EXPECT_EQ(systemIssues(output),
                  c.count ? std::vector<std::string>{}
                          : std::vector<std::string>{"system toolUnavailable - issue.tmutil"});
        // The snapshot finding comes before the Trash finding, and its ID carries no path suffix.
        ASSERT_EQ(test::findingIDs(output),
                  (std::vector<std::string>{"system.snapshots", "system.trash:" + trash()}));

        const Finding& snapshots = output.findings.front();
        EXPECT_EQ(snapshots.adapterID, "system");
        EXPECT_EQ(snapshots.ruleID, "system.snapshots");
        EXPECT_EQ(snapshots.title, (LocalizedText{"rule.system.snapshots.title", {}}));
        EXPECT_EQ(snapshots.technicalName, "APFS local snapshots");
        EXPECT_TRUE(snapshots.targets.empty());
        EXPECT_EQ(snapshots.size.logicalBytes, std::nullopt);
        EXPECT_EQ(snapshots.size.confidence, MeasurementConfidence::unavailable);
        EXPECT_EQ(snapshots.size.notes, (std::vector<LocalizedText>{{"measure.note.snapshots", {}}}));
        EXPECT_EQ(snapshots.protection, ProtectionState::inactiveVerified);
        EXPECT_EQ(snapshots.operation, OperationKind::analyzeOnly);
        // The count row appears only on success; "2" comes from the two snapshot lines in the
        // listing.
        const std::vector<DetailRow> details =
            c.count ? std::vector<DetailRow>{{{"detail.snapshotCount", {}}, *c.count}}
                    : std::vector<DetailRow>{};
        EXPECT_EQ(snapshots.details, details);
    }

    // Its own texts are written, although this system's rule file never asks for snapshots.
    for (const char* key : {"issue.tmutil", "detail.snapshotCount", "measure.note.snapshots"}) {
        for (const char* language : {"en", "tr"}) {
            // Each key must have a real text in both languages, not fall back to the key itself.
            EXPECT_NE(Localizer::shared().stringInLanguage({key, {}}, language), key) << language;
        }
    }

    // A cancelled listing is not a missing tool: the scan stops without a word.
    runner->answer = CommandError::cancelled();
    // Cancellation yields an empty output: neither an issue nor the Trash finding.
    EXPECT_EQ(SystemAdapter().scan(context(rules)), AdapterOutput{});
}

}  // namespace
}  // namespace tovra

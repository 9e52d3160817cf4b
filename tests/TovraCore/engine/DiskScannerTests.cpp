/*
 * Checks DiskScanner's scheduling and session assembly with fake adapters. GatedAdapter instances
 * share a Stage that records when each starts and finishes and holds each one until the test
 * releases it, so a test controls completion order and sees how many run at once. ThrowingAdapter
 * and ContextProbe cover failures and the context handed out. BackgroundScan runs a scan on its
 * own thread and records progress while the test drives the stage, then cancels and joins on
 * destruction. Tests that need no control open the stage and call scan directly.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/engine/DiskMetricsReader.hpp"
#include "TovraCore/engine/DiskScanner.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using namespace std::chrono_literals;
using AdapterList = std::vector<std::shared_ptr<const ScannerAdapter>>;

// Long enough never to be reached by a working scanner; it only keeps a broken one from hanging the run.
constexpr auto kPatience = 60s;

/// What the fake adapters of one test share: who started and finished, how many ran at once, and which
/// of them the test has allowed to finish.
class Stage {
public:
    /// Lets every adapter finish as soon as it starts.
    void openAll() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    void release(const std::string& id) {
        const std::lock_guard lock(mutex_);
        released_.insert(id);
        changed_.notify_all();
    }

    // Records the start order and how many adapters had finished at this moment, then counts this
    // one as running and keeps the highest count seen. For example, with limit 3, a3 entering
    // after one finish stores 1.
    void enter(const std::string& id) {
        const std::lock_guard lock(mutex_);
        started_.push_back(id);
        finishedWhenStarted_[id] = finishedCount_;
        maxRunning_ = std::max(maxRunning_, ++running_);
        changed_.notify_all();
    }

    /// Blocks until the test releases `id` or `stop` fires; true when released.
    bool awaitRelease(const std::string& id, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        // The stop_token overload of wait returns the predicate's value, so false means the scan
        // was stopped before a release or openAll. A stop request also wakes this wait, so a
        // cancelled scan does not hang on a gated adapter.
        return changed_.wait(lock, stop, [&] { return open_ || released_.contains(id); });
    }

    void leave() {
        const std::lock_guard lock(mutex_);
        --running_;
        ++finishedCount_;
        changed_.notify_all();
    }

    /// Waits until `count` adapters have started; false when that never happens.
    [[nodiscard]] bool awaitStarted(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Bounded by kPatience; wait_for returns the predicate's value, which is false only on
        // time-out.
        return changed_.wait_for(lock, kPatience, [&] { return started_.size() >= count; });
    }

    [[nodiscard]] std::vector<std::string> started() {
        const std::lock_guard lock(mutex_);
        return started_;
    }
    [[nodiscard]] int maxRunning() {
        const std::lock_guard lock(mutex_);
        return maxRunning_;
    }
    /// How many adapters had finished when `id` started.
    [[nodiscard]] int finishedWhenStarted(const std::string& id) {
        const std::lock_guard lock(mutex_);
        return finishedWhenStarted_.at(id);
    }

private:
    std::mutex mutex_;
    // condition_variable_any is needed for the wait overload that takes a stop_token. Each change
    // notifies all waiters, since each waits on a condition of its own.
    std::condition_variable_any changed_;
    bool open_ = false;
    std::set<std::string> released_;
    std::vector<std::string> started_;
    std::map<std::string, int> finishedWhenStarted_;
    int running_ = 0;
    int maxRunning_ = 0;
    int finishedCount_ = 0;
};

/// Returns one finding and one issue of its own once the stage lets it, or early when the scan is
/// cancelled; the issue's key tells which ("test.released" or "test.stopped").
class GatedAdapter final : public ScannerAdapter {
public:
    GatedAdapter(std::string id, std::shared_ptr<Stage> stage)
        : id_(std::move(id)), stage_(std::move(stage)) {}

    [[nodiscard]] std::string_view id() const override { return id_; }

    // Enter, wait, leave, then report. The finding id "test:<id>" is what SessionFrame protects,
    // and the issue carries the adapter's id, so tests read completion order from session.issues.
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override {
        stage_->enter(id_);
        const bool released = stage_->awaitRelease(id_, context.stop);
        stage_->leave();
        Finding finding;
        finding.id = "test:" + id_;
        finding.targets = {Target::forPath("/test/" + id_, std::nullopt)};
        return AdapterOutput{{finding},
                             {ScanIssue{id_, ScanIssueKind::other, std::nullopt,
                                        LocalizedText{released ? "test.released" : "test.stopped", {}}}}};
    }

private:
    std::string id_;
    std::shared_ptr<Stage> stage_;
};

class ThrowingAdapter final : public ScannerAdapter {
public:
    ThrowingAdapter(std::string id, bool throwsStandardException)
        : id_(std::move(id)), throwsStandardException_(throwsStandardException) {}

    [[nodiscard]] std::string_view id() const override { return id_; }

    // Throws either a std::runtime_error or a plain int, so both kinds of exception are checked to
    // become the same adapterFailed issue.
    [[nodiscard]] AdapterOutput scan(const ScanContext&) const override {
        if (throwsStandardException_) {
            throw std::runtime_error("adapter broke");
        }
        throw 42;
    }

private:
    std::string id_;
    bool throwsStandardException_;
};

/// Keeps a copy of the context it was given.
class ContextProbe final : public ScannerAdapter {
public:
    [[nodiscard]] std::string_view id() const override { return "probe"; }

    // Locks because the scanner may call the same probe from several threads at once, as with
    // three copies under limit 2. The mutable members let the const scan record its context.
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override {
        const std::lock_guard lock(mutex_);
        seen_.push_back(context);
        return {};
    }

    [[nodiscard]] std::vector<ScanContext> seen() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<ScanContext> seen_;
};

AdapterList gatedAdapters(int count, const std::shared_ptr<Stage>& stage) {
    AdapterList adapters;
    for (int i = 0; i < count; ++i) {
        adapters.push_back(std::make_shared<GatedAdapter>("a" + std::to_string(i), stage));
    }
    return adapters;
}

std::vector<std::string> names(int count) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
        result.push_back("a" + std::to_string(i));
    }
    return result;
}

/// The adapters that started, as a set: adapters launched together reach their first step in any order.
std::set<std::string> asSet(const std::vector<std::string>& ids) {
    return {ids.begin(), ids.end()};
}

// Expected reports for a scan that collects count adapters out of total, counting up from 1. For
// example, progressRun(3, 5) gives {1,5}, {2,5}, {3,5}, each without the third field.
std::vector<ScanProgress> progressRun(int count, int total) {
    std::vector<ScanProgress> reports;
    for (int i = 1; i <= count; ++i) {
        reports.push_back(ScanProgress{i, total, std::nullopt});
    }
    return reports;
}

std::vector<std::string> issueAdapters(const std::vector<ScanIssue>& issues) {
    std::vector<std::string> ids;
    for (const auto& issue : issues) {
        ids.push_back(issue.adapterID);
    }
    return ids;
}

// The issue the scanner adds, under "scanner", when a scan ends cancelled.
ScanIssue cancelledIssue() {
    return ScanIssue{"scanner", ScanIssueKind::cancelled, std::nullopt, LocalizedText{"issue.cancelled", {}}};
}

// A rule complete enough to be accepted on its own. Tests vary only its ID and data class to
// provoke rejections.
CleanupRule rule(const std::string& id, DataClass dataClass) {
    CleanupRule rule;
    rule.id = id;
    rule.version = 1;
    rule.adapterID = "node";
    rule.category = FindingCategory::nodeModules;
    rule.dataClass = dataClass;
    rule.operation = OperationKind::moveToTrash;
    rule.trustedRoots = {"{selectedRoots}"};
    rule.allowedLeafNames = {"node_modules"};
    rule.titleKey = "rule.title";
    rule.consequenceKey = "rule.consequence";
    rule.reuseKey = "rule.reuse";
    rule.recommendable = true;
    return rule;
}

/// Two rules refused, in this order: a second "node.a", and a recommendable rule of user data.
RuleBook bookWithTwoRejections() {
    // Version 7 comes back as the session's ruleSetVersion. The repeated "node.a" gives
    // duplicateID, and "node.b", recommendable yet user data, gives recommendableNotRegenerable.
    return RuleBook(7, {rule("node.a", DataClass::regenerable), rule("node.a", DataClass::regenerable),
                        rule("node.b", DataClass::userData)});
}

/// A scan on a thread of its own, so that the test can drive the adapters meanwhile. Destroying it
/// cancels the scan and waits for it.
class BackgroundScan {
public:
    // The thread notes its own id first, so the progress callback can tell whether the scanner
    // reports from the scanning thread or from another. The scanner and options are moved into the
    // lambda.
    explicit BackgroundScan(DiskScanner scanner, ScanOptions options = {})
        : thread_([this, scanner = std::move(scanner), options = std::move(options)] {
              scanThread_ = std::this_thread::get_id();
              session_ = scanner.scan(
                  options, {},
                  [this](const ScanProgress& report) {
                      const std::lock_guard lock(mutex_);
                      progress_.push_back(report);
                      if (std::this_thread::get_id() != scanThread_) {
                          progressOffThread_ = true;
                      }
                      reported_.notify_all();
                  },
                  stop_.get_token());
          }) {}

    // Stops the scan before members are destroyed. The lambda ignores the jthread's own stop
    // token, so without this request the join in thread_'s destructor could wait forever on an
    // adapter still held by its stage.
    ~BackgroundScan() { stop_.request_stop(); }
    BackgroundScan(const BackgroundScan&) = delete;
    BackgroundScan& operator=(const BackgroundScan&) = delete;

    void cancel() { stop_.request_stop(); }

    /// Waits until `count` progress reports have arrived; false when that never happens.
    [[nodiscard]] bool awaitProgress(std::size_t count) {
        std::unique_lock lock(mutex_);
        return reported_.wait_for(lock, kPatience, [&] { return progress_.size() >= count; });
    }

    /// Waits for the scan to return.
    ScanSession finish() {
        // After the join, the scan's writes to session_ and progress_ are visible, which is why
        // progress() may be read without the lock once finish returned.
        thread_.join();
        return session_;
    }

    /// Readable once `finish` returned.
    [[nodiscard]] const std::vector<ScanProgress>& progress() const { return progress_; }
    [[nodiscard]] bool progressOffThread() const { return progressOffThread_; }

private:
    std::stop_source stop_;
    std::mutex mutex_;
    std::condition_variable reported_;
    std::vector<ScanProgress> progress_;
    bool progressOffThread_ = false;
    std::thread::id scanThread_;
    ScanSession session_;
    std::jthread thread_;  // last: starts once everything above exists, and is joined first
};

class DiskScannerTest : public ::testing::Test {
protected:
    // Builds a scanner over the fixture's home, with a runner that finds no tools and the shared
    // fake process listing. limit is how many adapters may run at once.
    DiskScanner scanner(AdapterList adapters, int limit, RuleBook rules = {}) const {
        return DiskScanner{
            std::move(adapters), std::move(rules), test::noToolRunner(), listing, home.path(), limit};
    }

    test::TempDir home;
    // Shared, so a test can set the process tables it returns and read how often it was called.
    std::shared_ptr<test::FixedProcessListing> listing = std::make_shared<test::FixedProcessListing>();
};

// With 11 adapters and a limit of 3, the first three start together, and each later one starts
// only when a slot frees, in list order. Releases come in swapped pairs, and each waits for its
// progress report, so completion order equals release order and shows as the order of
// session.issues.
TEST_F(DiskScannerTest, StartsInListOrderAndKeepsToTheLimit) {
    auto stage = std::make_shared<Stage>();
    BackgroundScan scan(scanner(gatedAdapters(11, stage), 3));

    ASSERT_TRUE(stage->awaitStarted(3));
    EXPECT_EQ(asSet(stage->started()), asSet(names(3)));

    // Released out of list order, each one awaited until the scanner has collected it.
    const std::vector<int> releaseOrder{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 10};
    for (std::size_t step = 0; step < releaseOrder.size(); ++step) {
        // Before release number step, 3 + step adapters have started, since each earlier
        // completion let one more in, capped at all 11.
        ASSERT_TRUE(stage->awaitStarted(std::min<std::size_t>(3 + step, 11)));
        stage->release("a" + std::to_string(releaseOrder[step]));
        ASSERT_TRUE(scan.awaitProgress(step + 1));
    }
    const ScanSession session = scan.finish();

    // The first three start together; every later one alone, in list order.
    const auto started = stage->started();
    const auto all = names(11);
    ASSERT_EQ(started.size(), all.size());
    EXPECT_EQ(asSet({started.begin(), started.begin() + 3}), asSet(names(3)));
    EXPECT_TRUE(std::equal(started.begin() + 3, started.end(), all.begin() + 3))
        << ::testing::PrintToString(started);
    EXPECT_EQ(stage->maxRunning(), 3);
    for (int i = 3; i < 11; ++i) {
        // ai starts once i - 2 adapters have finished: a3 after 1, a10 after 8.
        EXPECT_EQ(stage->finishedWhenStarted("a" + std::to_string(i)), i - 2) << "a" << i;
    }
    EXPECT_EQ(scan.progress(), progressRun(11, 11));
    // Every progress report comes from the scan's own thread.
    EXPECT_FALSE(scan.progressOffThread());

    std::vector<std::string> completionOrder;
    for (const int index : releaseOrder) {
        completionOrder.push_back("a" + std::to_string(index));
    }
    EXPECT_EQ(issueAdapters(session.issues), completionOrder);
    EXPECT_EQ(session.findings.size(), 11U);
    EXPECT_FALSE(session.cancelled);
}

// A limit of 0 or below acts as 1: the started list grows by exactly one adapter per release, and
// no two ever run together.
TEST_F(DiskScannerTest, LimitBelowOneRunsOneAdapterAtATime) {
    for (const int limit : {0, -4}) {
        SCOPED_TRACE(limit);
        auto stage = std::make_shared<Stage>();
        BackgroundScan scan(scanner(gatedAdapters(3, stage), limit));
        for (std::size_t step = 0; step < 3; ++step) {
            ASSERT_TRUE(stage->awaitStarted(step + 1));
            EXPECT_EQ(stage->started(), names(static_cast<int>(step) + 1));
            stage->release("a" + std::to_string(step));
            ASSERT_TRUE(scan.awaitProgress(step + 1));
        }
        const ScanSession session = scan.finish();
        EXPECT_EQ(stage->maxRunning(), 1);
        EXPECT_EQ(issueAdapters(session.issues), names(3));
    }
}

// With a limit of 2, releasing a0 lets a2 start, and then the scan is cancelled. a3 and a4 never
// start. The two running adapters return early through their stop token and are still collected,
// so progress reaches 3 of 5. Each of a0, a1 and a2 gives a finding and an issue, and the
// scanner's cancelled issue comes last.
TEST_F(DiskScannerTest, CancellationStartsNothingMoreAndCollectsTheRunningAdapters) {
    auto stage = std::make_shared<Stage>();
    BackgroundScan scan(scanner(gatedAdapters(5, stage), 2));
    ASSERT_TRUE(stage->awaitStarted(2));
    stage->release("a0");
    ASSERT_TRUE(scan.awaitProgress(1));
    ASSERT_TRUE(stage->awaitStarted(3));

    scan.cancel();  // a1 and a2 are running, a3 and a4 are waiting
    const ScanSession session = scan.finish();

    EXPECT_EQ(asSet(stage->started()), asSet(names(3)));
    EXPECT_EQ(scan.progress(), progressRun(3, 5));
    EXPECT_TRUE(session.cancelled);
    EXPECT_EQ(session.findings.size(), 3U);
    ASSERT_EQ(session.issues.size(), 4U);
    EXPECT_EQ(session.issues[0].adapterID, "a0");
    EXPECT_EQ(session.issues[0].message.key, "test.released");
    // The two that were running saw the scan's cancellation through their context.
    const std::set<std::string> stopped{session.issues[1].adapterID, session.issues[2].adapterID};
    EXPECT_EQ(stopped, (std::set<std::string>{"a1", "a2"}));
    EXPECT_EQ(session.issues[1].message.key, "test.stopped");
    EXPECT_EQ(session.issues[2].message.key, "test.stopped");
    EXPECT_EQ(session.issues.back(), cancelledIssue());
}

// Run one at a time, an adapter that throws, whether a standard exception or anything else, yields
// an adapterFailed issue naming it and no finding. The scan carries on with the next adapter and
// still counts the failed one in progress.
TEST_F(DiskScannerTest, AdapterThatThrowsBecomesAnIssueOfItsOwn) {
    auto stage = std::make_shared<Stage>();
    stage->openAll();
    const AdapterList adapters{
        std::make_shared<GatedAdapter>("first", stage), std::make_shared<ThrowingAdapter>("standard", true),
        std::make_shared<ThrowingAdapter>("other", false), std::make_shared<GatedAdapter>("last", stage)};
    std::vector<ScanProgress> progress;
    const ScanSession session =
        scanner(adapters, 1).scan({}, {}, [&](const ScanProgress& p) { progress.push_back(p); }, {});

    const auto failed = [](const std::string& id) {
        return ScanIssue{id, ScanIssueKind::other, std::nullopt, LocalizedText{"issue.adapterFailed", {id}}};
    };
    const auto released = [](const std::string& id) {
        return ScanIssue{id, ScanIssueKind::other, std::nullopt, LocalizedText{"test.released", {}}};
    };
    EXPECT_EQ(session.issues, (std::vector<ScanIssue>{released("first"), failed("standard"), failed("other"),
                                                      released("last")}));
    EXPECT_EQ(session.findings.size(), 2U);
    EXPECT_EQ(progress, progressRun(4, 4));
    EXPECT_FALSE(session.cancelled);
}

// Rule rejections come before any adapter's issue, in the order the book lists the rules, each
// with the reason and rule ID as its text. The adapters' issues follow in any order, since all
// three run at once.
TEST_F(DiskScannerTest, RejectedRulesAreTheFirstIssues) {
    auto stage = std::make_shared<Stage>();
    stage->openAll();
    const ScanSession session =
        scanner(gatedAdapters(3, stage), 3, bookWithTwoRejections()).scan({}, {}, {}, {});

    const auto rejected = [](const std::string& text) {
        return ScanIssue{"rules", ScanIssueKind::other, std::nullopt,
                         LocalizedText{"issue.ruleRejected", {text}}};
    };
    ASSERT_EQ(session.issues.size(), 5U);
    // The rejection text is the reason's name with the rule ID quoted in parentheses.
    EXPECT_EQ(session.issues[0], rejected("duplicateID(\"node.a\")"));
    EXPECT_EQ(session.issues[1], rejected("recommendableNotRegenerable(\"node.b\")"));
    const std::set<std::string> rest{session.issues[2].adapterID, session.issues[3].adapterID,
                                     session.issues[4].adapterID};
    EXPECT_EQ(rest, (std::set<std::string>{"a0", "a1", "a2"}));
    EXPECT_EQ(session.ruleSetVersion, 7);
}

// With no adapters there is no progress to report, yet the two rule rejections still appear. A
// stop already requested makes the session cancelled and appends the scanner's cancelled issue
// after them.
TEST_F(DiskScannerTest, EmptyAdapterList) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        std::stop_source stop;
        if (cancelled) {
            stop.request_stop();
        }
        int reports = 0;
        const ScanSession session =
            scanner({}, 3, bookWithTwoRejections())
                .scan(
                    {}, {}, [&](const ScanProgress&) { ++reports; }, stop.get_token());
        EXPECT_EQ(reports, 0);
        EXPECT_TRUE(session.findings.empty());
        EXPECT_EQ(session.cancelled, cancelled);
        std::vector<std::string> expected{"rules", "rules"};
        if (cancelled) {
            expected.push_back("scanner");
            EXPECT_EQ(session.issues.back(), cancelledIssue());
        }
        EXPECT_EQ(issueAdapters(session.issues), expected);
    }
}

// Three calls to one probe under limit 2 all see the same context: home, options, rules, policy
// home, process table, runner and one shared ledger. The process listing is read once for the
// whole scan, and the inventory finds the project holding package.json under the selected root.
// now lies between the session's start and finish.
TEST_F(DiskScannerTest, EveryAdapterGetsTheOneContextOfTheScan) {
    test::writeFile(home / "work/app/package.json", "{}");
    ProcessInfoSnapshot process;
    process.pid = 41;
    process.executablePath = "/usr/bin/node";
    const ProcessTable table{{process}, true};
    listing->tables = {table};
    auto probe = std::make_shared<ContextProbe>();
    const ScanOptions options{{home / "work"}, 123, 45, false};
    DiskScanner probed = scanner({probe, probe, probe}, 2, bookWithTwoRejections());

    const ScanSession session = probed.scan(options, {}, {}, {});

    EXPECT_EQ(listing->calls, 1u);
    EXPECT_EQ(session.roots, options.selectedRoots);
    ASSERT_TRUE(session.finishedAt.has_value());
    const auto seen = probe->seen();
    ASSERT_EQ(seen.size(), 3U);
    for (const auto& context : seen) {
        EXPECT_EQ(context.home, home.path());
        EXPECT_EQ(context.options, options);
        EXPECT_EQ(context.rules, probed.rules);
        EXPECT_EQ(context.policy.home(), home.path());
        EXPECT_EQ(context.processes, table);
        EXPECT_EQ(context.runner, probed.runner);
        ASSERT_NE(context.ledger, nullptr);
        EXPECT_EQ(context.ledger, seen.front().ledger);
        ASSERT_EQ(context.inventory.projects.size(), 1U);
        EXPECT_EQ(context.inventory.projects.front().root, home / "work/app");
        EXPECT_GE(context.now, session.startedAt);
        EXPECT_LE(context.now, *session.finishedAt);
    }
}

// With no process listing, the adapters get a process table whose listed flag is false.
TEST_F(DiskScannerTest, FailedProcessListingReachesTheAdaptersAsNotListed) {
    auto probe = std::make_shared<ContextProbe>();
    DiskScanner withoutListing = scanner({probe}, 1);
    withoutListing.processListing = nullptr;
    (void)withoutListing.scan({}, {}, {}, {});
    ASSERT_EQ(probe->seen().size(), 1U);
    EXPECT_FALSE(probe->seen().front().processes.listed);
}

// Two scans of one scanner get different session IDs. A protected entry of kind target for
// "test:a1" makes that finding userProtected and leaves the other one not userProtected.
TEST_F(DiskScannerTest, SessionFrame) {
    auto stage = std::make_shared<Stage>();
    stage->openAll();
    const ProtectedEntry protectA1{ProtectedEntry::Kind::target, "test:a1", {}};
    const DiskScanner twoAdapters = scanner(gatedAdapters(2, stage), 3);

    const ScanSession first = twoAdapters.scan({}, {protectA1}, {}, {});
    const ScanSession second = twoAdapters.scan({}, {}, {}, {});

    EXPECT_NE(first.id, second.id);
    ASSERT_TRUE(first.finishedAt.has_value());
    EXPECT_LE(first.startedAt, *first.finishedAt);
    ASSERT_EQ(first.findings.size(), 2U);
    for (const auto& finding : first.findings) {
        EXPECT_EQ(finding.protection == ProtectionState::userProtected, finding.id == "test:a1")
            << finding.id;
    }
}

// A scan folder that leads nowhere is left out of the roots and named, once, whatever the reason: gone,
// behind a file, a link whose target went. A folder that is there is scanned and named in no issue.
TEST_F(DiskScannerTest, AScanFolderThatLeadsNowhereIsNamedInTheSessionsIssues) {
    test::makeDirs(home / "work");
    test::writeFile(home / "notes.txt", "notes");
    // The link's target is never created, so the link dangles.
    test::makeLink(home / "gone-target", home / "dangling");
    struct Case {
        const char* name;
        std::string folder;
        bool found;
    };
    const std::vector<Case> cases{
        {"there", home / "work", true},
        {"missing", home / "Belgeler", false},
        {"behind a file", home / "notes.txt/inside", false},
        {"a link whose target went", home / "dangling", false},
    };
    ScanOptions options;
    for (const Case& row : cases) {
        options.selectedRoots.push_back(row.folder);
    }
    const ScanSession session = scanner({}, 1).scan(options, {}, {}, {});

    EXPECT_EQ(session.roots, std::vector<std::string>{home / "work"});
    for (const Case& row : cases) {
        const auto named =
            std::count_if(session.issues.begin(), session.issues.end(), [&](const ScanIssue& issue) {
                return issue == ScanIssue{"scanner", ScanIssueKind::other, row.folder,
                                          LocalizedText{"issue.scanFolderNotFound", {row.folder}}};
            });
        EXPECT_EQ(named, row.found ? 0 : 1) << row.name;
    }
}

// The session's disk is read from the home's volume. After home is set to a missing path,
// homeVolumePath returns that path unchanged and reading it fails, so the session has no disk and
// raises no issue about it.
TEST_F(DiskScannerTest, DiskOfTheHomeVolumeWhenItCanBeRead) {
    DiskScanner scan = scanner({}, 1);
    const ScanSession readable = scan.scan({}, {}, {}, {});
    ASSERT_TRUE(readable.disk.has_value());
    EXPECT_EQ(readable.disk->volumePath, DiskMetricsReader::homeVolumePath(home.path()));

    scan.home = home / "missing";
    const ScanSession unreadable = scan.scan({}, {}, {}, {});
    EXPECT_FALSE(unreadable.disk.has_value());
    EXPECT_TRUE(unreadable.issues.empty());
}

}  // namespace
}  // namespace tovra

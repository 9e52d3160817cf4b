/*
 * Tests the dashboard's pure figure functions: how disk readings and category totals become bar
 * segments, and how segments, shares and columns turn into pixel widths and counts. Also checks
 * the status line, hero and header button for each scan state and session, and the suggested
 * figures taken from a model's findings. Most tests are tables of named cases, each traced to
 * exact numbers, including overflow and negative inputs near the int64 limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "app/dashboard/AdaptiveGridLayout.hpp"
#include "app/dashboard/DashboardFigures.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

namespace tovra::test {
namespace {

using app::StorageSegment;

// A decimal gigabyte; kMax drives the cases where sums would overflow.
constexpr std::int64_t kGB = 1'000'000'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

app::CategorySummary summary(FindingCategory category, std::int64_t bytes) {
    app::CategorySummary result;
    result.category = category;
    result.bytes = bytes;
    return result;
}

// A disk reading on "/home" whose total and available may each be missing.
DiskMetrics reading(std::optional<std::int64_t> total, std::optional<std::int64_t> available) {
    DiskMetrics disk;
    disk.volumePath = "/home";
    disk.totalCapacity = total;
    disk.availableCapacity = available;
    return disk;
}

// The categories in the order summaries() gives them out.
const std::vector<FindingCategory> kEight{FindingCategory::nodeModules, FindingCategory::packageCache,
                                          FindingCategory::dockerImage, FindingCategory::appCache,
                                          FindingCategory::largeFile,   FindingCategory::aiModels,
                                          FindingCategory::installer,   FindingCategory::appLogs};

// Gives the i-th value to the i-th category of kEight, so more than eight values would index past
// its end.
std::vector<app::CategorySummary> summaries(std::initializer_list<std::int64_t> bytes) {
    std::vector<app::CategorySummary> result;
    std::size_t index = 0;
    for (const std::int64_t value : bytes) {
        result.push_back(summary(kEight[index++], value));
    }
    return result;
}

/// The ids and bytes of segments, for readable comparisons.
std::vector<std::pair<std::string, std::int64_t>> shape(const std::vector<StorageSegment>& segments) {
    std::vector<std::pair<std::string, std::int64_t>> result;
    for (const auto& segment : segments) {
        result.emplace_back(segment.id, segment.bytes);
    }
    return result;
}

struct SegmentCase {
    const char* name;
    std::optional<DiskMetrics> disk;
    std::vector<app::CategorySummary> summaries;
    std::vector<std::pair<std::string, std::int64_t>> expected;
};

TEST(DashboardFigures, StorageSegments) {
    // availableForImportantUsage of 80 GB replaces the plain 100 GB available, so "other" becomes
    // 500 - 80 = 420 GB.
    DiskMetrics important = reading(500 * kGB, 100 * kGB);
    important.availableForImportantUsage = 80 * kGB;
    // A missing disk, total or available gives no segments. Otherwise category segments come
    // first, then "other" = total - available - categories (never below 0), then "free" =
    // available. Example: 500 - 100 - (84 + 40) = 276 GB. With eight categories only six are kept:
    // used 90 minus 64 for the six leaves 26, which includes the dropped 4 + 3. In the limit cases
    // nothing overflows, and a negative available passes through as free.
    const std::vector<SegmentCase> cases{
        {"no disk", std::nullopt, summaries({10}), {}},
        {"no total", reading(std::nullopt, 100 * kGB), summaries({10}), {}},
        {"no available", reading(500 * kGB, std::nullopt), summaries({10}), {}},
        {"zero summaries", reading(500 * kGB, 100 * kGB), {}, {{"other", 400 * kGB}, {"free", 100 * kGB}}},
        {"two summaries",
         reading(500 * kGB, 100 * kGB),
         summaries({84 * kGB, 40 * kGB}),
         {{"nodeModules", 84 * kGB}, {"packageCache", 40 * kGB}, {"other", 276 * kGB}, {"free", 100 * kGB}}},
        {"eight summaries keep six, the rest is other",
         reading(100, 10),
         summaries({20, 15, 10, 8, 6, 5, 4, 3}),
         {{"nodeModules", 20},
          {"packageCache", 15},
          {"dockerImage", 10},
          {"appCache", 8},
          {"largeFile", 6},
          {"aiModels", 5},
          {"other", 26},
          {"free", 10}}},
        {"categories above used",
         reading(100, 90),
         summaries({30}),
         {{"nodeModules", 30}, {"other", 0}, {"free", 90}}},
        {"available above total",
         reading(100, 150),
         summaries({30}),
         {{"nodeModules", 30}, {"other", 0}, {"free", 150}}},
        {"important usage wins", important, {}, {{"other", 420 * kGB}, {"free", 80 * kGB}}},
        {"counts near the limit",
         reading(kMax, 0),
         summaries({kMax, kMax}),
         {{"nodeModules", kMax}, {"packageCache", kMax}, {"other", 0}, {"free", 0}}},
        {"negative available",
         reading(kMax, -kMax),
         summaries({1}),
         {{"nodeModules", 1}, {"other", kMax - 1}, {"free", -kMax}}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(shape(app::storageSegments(test.disk, test.summaries)), test.expected) << test.name;
    }
    // Only category segments carry a category; "other" and "free" have none.
    const auto segments = app::storageSegments(reading(100, 10), summaries({20}));
    EXPECT_EQ(segments.front().category, FindingCategory::nodeModules);
    EXPECT_FALSE(segments[1].category.has_value());
    EXPECT_FALSE(segments[2].category.has_value());
}

// Each width is its share of the bar minus a 2-pixel gap, but never under 3. For example 50 of 100
// across 400 gives 200 - 2 = 198. A missing or zero total counts as 1, and 150 of 100 across 100
// gives 148 without clamping to the bar.
TEST(DashboardFigures, SegmentWidths) {
    const auto segments = [](std::initializer_list<std::int64_t> bytes) {
        std::vector<StorageSegment> result;
        for (const std::int64_t value : bytes) {
            result.push_back({"x", value, std::nullopt});
        }
        return result;
    };
    struct Case {
        const char* name;
        std::vector<StorageSegment> segments;
        std::optional<std::int64_t> total;
        double width;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {"proportional less the gap", segments({50, 25, 25}), 100, 400, {198, 98, 98}},
        {"zero bytes still show", segments({0, 100}), 100, 400, {3, 398}},
        {"tiny pieces are three wide", segments({1}), 1'000'000, 400, {3}},
        {"no total counts as one", segments({0}), std::nullopt, 400, {3}},
        {"a zero total counts as one", segments({1}), 0, 10, {8}},
        {"past the end is left for the clip", segments({150}), 100, 100, {148}},
        {"negative bytes never go below three", segments({-kMax}), 100, 100, {3}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(app::segmentWidths(test.segments, test.total, test.width), test.expected) << test.name;
    }
    // kMax of kMax across 600 gives 598 for the first segment, so the ratio is taken without
    // overflow.
    const auto huge = app::segmentWidths(segments({kMax, kMax}), kMax, 600);
    ASSERT_EQ(huge.size(), 2U);
    EXPECT_NEAR(huge[0], 598, 1e-6);
    EXPECT_GT(huge[1], 0);
}

TEST(DashboardFigures, SharesAndFills) {
    EXPECT_EQ(app::categoryShares({}), std::vector<double>{});
    // Shares are relative to the largest total: 200, 100 and 1 give 1, 0.5 and 0.005, and no input
    // gives an empty list.
    EXPECT_EQ(app::categoryShares(summaries({200, 100, 1})), (std::vector<double>{1.0, 0.5, 0.005}));
    EXPECT_EQ(app::categoryShares(summaries({kMax, 1})).front(), 1.0);
    struct Case {
        double share;
        double width;
        double expected;
    };
    // The fill is share times width, but never under 4: 0.0001 of 200 gives 0.02, so 4, and even a
    // zero share in zero width gives 4.
    for (const auto& test :
         std::vector<Case>{{1.0, 200, 200}, {0.5, 200, 100}, {0.0001, 200, 4}, {0, 0, 4}}) {
        EXPECT_EQ(app::shareFillWidth(test.share, test.width), test.expected)
            << test.share << " " << test.width;
    }
}

TEST(DashboardFigures, AdaptiveColumns) {
    // n columns fit when n * 230 + (n - 1) * 12 is at most the width: two need 472, and at 1052
    // four fit (956) but five do not (1198).
    EXPECT_EQ(app::adaptiveColumnCount(100, 230, 12), 1);
    EXPECT_EQ(app::adaptiveColumnCount(471, 230, 12), 1);
    EXPECT_EQ(app::adaptiveColumnCount(472, 230, 12), 2);
    EXPECT_EQ(app::adaptiveColumnCount(1052, 230, 12), 4);
}

class DashboardStatusLine : public ShellFixture {};

TEST_F(DashboardStatusLine, StatusLineHeroAndHeaderButton) {
    app::L10n::apply(AppLanguage::en);
    // A fixed "now" so relative times can be checked exactly: 30 seconds before reads as "just
    // now", three hours before does not.
    const Date now = *parseIso8601("2026-12-14T09:30:00Z");
    ScanSession finished = sampleSession({});
    finished.finishedAt = now - std::chrono::seconds(30);
    ScanSession oldScan = finished;
    oldScan.finishedAt = now - std::chrono::hours(3);
    ScanSession unfinished = finished;
    unfinished.finishedAt.reset();
    const app::ScanState idle = app::ScanIdle{};
    // A scanning state outranks any session; both numbers go into the summary.scanning text in
    // this order.
    const app::ScanState scanning = app::ScanScanning{2, 11};
    const auto text = [](const char* key) { return app::L10n::text(QString::fromLatin1(key)); };
    struct Case {
        const char* name;
        app::ScanState state;
        std::optional<ScanSession> session;
        QString line;
        bool hero;
    };
    const std::vector<Case> cases{
        {"no session, idle", idle, std::nullopt, text("summary.subheadline"), true},
        {"no session, scanning", scanning, std::nullopt,
         app::L10n::format(QStringLiteral("summary.scanning"), {std::int64_t{2}, std::int64_t{11}}), false},
        // The relative time sits inside the sentence, in lower case.
        {"finished 30 s ago", idle, finished, QStringLiteral("Last scan just now"), false},
        {"finished hours ago", idle, oldScan,
         app::L10n::format(QStringLiteral("summary.lastScan"),
                           {app::L10n::relativeTime(*oldScan.finishedAt, now)}),
         false},
        {"session without finish", idle, unfinished, text("summary.subheadline"), false},
        {"session, scanning", scanning, finished,
         app::L10n::format(QStringLiteral("summary.scanning"), {std::int64_t{2}, std::int64_t{11}}), false},
    };
    // The hero shows only when idle with no session, and the header button shows exactly when a
    // session exists.
    for (const auto& test : cases) {
        EXPECT_EQ(app::statusLine(test.state, test.session, now), test.line) << test.name;
        EXPECT_EQ(app::showsHero(test.state, test.session.has_value()), test.hero) << test.name;
        EXPECT_EQ(app::showsHeaderButton(test.session.has_value()), test.session.has_value()) << test.name;
    }
    EXPECT_NE(app::statusLine(idle, oldScan, now), app::statusLine(idle, finished, now));
    // In Turkish the same 30-second case has its own sentence; English is set back afterwards so
    // later tests see it.
    app::L10n::apply(AppLanguage::tr);
    EXPECT_EQ(app::statusLine(idle, finished, now), QStringLiteral("Son tarama: az önce"));
    app::L10n::apply(AppLanguage::en);
}

class DashboardSuggestedFigures : public ShellFixture {};

TEST_F(DashboardSuggestedFigures, NestedFindingsCountButAddNothingAndAnUnlockCounts) {
    // outer reclaims 900 and inner lies inside it, so "recommended" counts two findings but adds
    // only 900 bytes.
    Finding outer = sampleFinding("outer", FindingCategory::nodeModules, 1'000);
    outer.size.estimatedReclaimableBytes = 900;
    Finding inner = sampleFinding("inner", FindingCategory::nodeModules, 300);
    inner.size.estimatedReclaimableBytes = 300;
    inner.containedIn = "outer";
    Finding download = sampleFinding("download", FindingCategory::packageCache, 2'000);
    download.dataClass = DataClass::redownloadRequired;
    download.size.estimatedReclaimableBytes = 2'000;
    // User data that may be trashed by hand counts for manual review at 0 bytes until unlocked,
    // then at its 5,000-byte size.
    Finding mine = sampleFinding("mine", FindingCategory::largeFile, 5'000);
    mine.dataClass = DataClass::userData;
    mine.manualTrashAllowed = true;
    const auto model = makeModel(std::vector<Finding>{outer, inner, download, mine});

    const app::SuggestedFigures before = app::suggestedFigures(*model);
    EXPECT_EQ(before.recommended, (app::FindingFigure{900, 2}));
    EXPECT_EQ(before.reinstall, (app::FindingFigure{2'000, 1}));
    EXPECT_EQ(before.manualReview, (app::FindingFigure{0, 1}));

    model->unlockManualCleanup(*model->finding("mine"));
    EXPECT_EQ(app::suggestedFigures(*model).manualReview, (app::FindingFigure{5'000, 1}));

    // Without a session every figure is 0.
    std::filesystem::remove(env.dataFolder + "/" + app::AppStores::kSessionFileName);
    const auto empty = makeModel();
    EXPECT_EQ(app::suggestedFigures(*empty), app::SuggestedFigures{});
}

}  // namespace
}  // namespace tovra::test

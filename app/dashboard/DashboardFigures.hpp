#pragma once

// The dashboard's figures as plain values: the storage bar's segments and widths, the category tiles'
// shares, the suggested card's sums and the page's status line and layout rules. The views only draw
// what these return, so every rule is tested without a window.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/model/DiskMetrics.hpp"
#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/ScanSession.hpp"
#include "TovraCore/platform/Date.hpp"
#include "app/model/CategorySummary.hpp"
#include "app/model/ScanState.hpp"

namespace tovra::app {

class AppModel;

/// One piece of the storage bar and one row of its legend.
struct StorageSegment {
    /// The category's stored text, "other" or "free".
    std::string id;
    std::int64_t bytes = 0;
    /// Absent for "other" and "free".
    std::optional<FindingCategory> category;

    friend bool operator==(const StorageSegment&, const StorageSegment&) = default;
};

/// The bar shows at most this many categories; the rest count as "other".
inline constexpr std::size_t kMaxBarCategories = 6;

/// The segments of a reading: the first six categories, then "other" (the used space the categories do
/// not explain, never below 0) and "free" (the available space, unclamped). Empty without a reading, a
/// total or an available figure.
[[nodiscard]] std::vector<StorageSegment> storageSegments(const std::optional<DiskMetrics>& disk,
                                                          const std::vector<CategorySummary>& summaries);

/// The width of each piece in a bar `barWidth` wide for a volume of `total` bytes (1 when absent):
/// W × bytes ÷ max(T, 1) − 2 (room for the gap), at least 3 so that every piece shows. Pieces past the
/// end are for the bar to clip.
[[nodiscard]] std::vector<double> segmentWidths(const std::vector<StorageSegment>& segments,
                                                std::optional<std::int64_t> total, double barWidth);

/// The display name of a segment: the category's name, "storage.other" or "storage.free".
[[nodiscard]] QString segmentTitle(const StorageSegment& segment);

/// Each summary's bytes relative to the first (largest) one's, whose share is 1.
[[nodiscard]] std::vector<double> categoryShares(const std::vector<CategorySummary>& summaries);
/// The width of a share's fill in a track `trackWidth` wide: at least a 4-pixel stub.
[[nodiscard]] double shareFillWidth(double share, double trackWidth);

/// What a list of findings would free and how many there are.
struct FindingFigure {
    /// Reclaimable bytes, nested findings skipped.
    std::int64_t bytes = 0;
    /// Every finding, nested ones included.
    std::int64_t count = 0;

    friend bool operator==(const FindingFigure&, const FindingFigure&) = default;
};

/// The suggested card's three figures.
struct SuggestedFigures {
    FindingFigure recommended;
    FindingFigure reinstall;
    FindingFigure manualReview;

    friend bool operator==(const SuggestedFigures&, const SuggestedFigures&) = default;
};

[[nodiscard]] SuggestedFigures suggestedFigures(const AppModel& model);

/// The line under the headline: the running scan's counts, else when the last scan finished, else the
/// subheadline.
[[nodiscard]] QString statusLine(const ScanState& state, const std::optional<ScanSession>& session, Date now);
/// The first-run hero shows only before any session while no scan runs.
[[nodiscard]] bool showsHero(const ScanState& state, bool hasSession);
/// The header's scan button shows exactly when a session exists.
[[nodiscard]] bool showsHeaderButton(bool hasSession);

/// The status card lists this many issues at most.
inline constexpr std::size_t kListedIssues = 10;
/// The messages of the first ten issues, in the current language, each cut as a line (`boundedLine`).
[[nodiscard]] std::vector<QString> listedIssueMessages(const std::vector<ScanIssue>& issues);

}  // namespace tovra::app

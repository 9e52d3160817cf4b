/*
 * Turns a disk reading and the category summaries into the storage bar's segments and widths, and
 * derives the tile shares, the suggested card's sums, the status line and the issue list as plain
 * values. The output of storageSegments feeds segmentWidths and segmentTitle, and categoryShares
 * feeds shareFillWidth. suggestedFigures reads the model's recommendation and group lists. None of
 * the functions keeps state between calls.
 */
#include "app/dashboard/DashboardFigures.hpp"

#include <algorithm>
#include <variant>

#include "TovraCore/engine/Ranking.hpp"
#include "TovraCore/model/Saturating.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {

std::vector<StorageSegment> storageSegments(const std::optional<DiskMetrics>& disk,
                                            const std::vector<CategorySummary>& summaries) {
    // If any of the three figures is missing, no bar is drawn at all rather than a partial one.
    if (!disk || !disk->totalCapacity || !disk->freeBytes()) {
        return {};
    }
    const std::int64_t available = *disk->freeBytes();
    const std::int64_t used = saturatingSub(*disk->totalCapacity, available);
    std::vector<StorageSegment> segments;
    std::int64_t sum = 0;
    // Summaries past the sixth still count in the bar through "other", which is the used space
    // minus the kept categories. Example: 500 total and 200 free gives 300 used. Kept categories
    // summing 250 leave 50 for "other", and a sum of 350 gives 0 instead of −50.
    const std::size_t kept = std::min(summaries.size(), kMaxBarCategories);
    for (std::size_t index = 0; index < kept; ++index) {
        const CategorySummary& summary = summaries[index];
        segments.push_back({std::string(summary.id()), summary.bytes, summary.category});
        sum = saturatingAdd(sum, summary.bytes);
    }
    segments.push_back({"other",
                        std::max<std::int64_t>(saturatingSub(std::max<std::int64_t>(used, 0), sum), 0),
                        std::nullopt});
    segments.push_back({"free", available, std::nullopt});
    return segments;
}

std::vector<double> segmentWidths(const std::vector<StorageSegment>& segments,
                                  std::optional<std::int64_t> total, double barWidth) {
    // In doubles throughout: byte counts near the 64-bit limit neither overflow nor turn negative.
    const double totalBytes = std::max(static_cast<double>(total.value_or(1)), 1.0);
    std::vector<double> widths;
    widths.reserve(segments.size());
    for (const StorageSegment& segment : segments) {
        // Example: a 300-pixel bar with a total of 1000 and a 500-byte segment gives 300 × 500 ÷
        // 1000 − 2 = 148. A 5-byte segment gives −0.5 and is raised to 3.
        widths.push_back(std::max(barWidth * static_cast<double>(segment.bytes) / totalBytes - 2.0, 3.0));
    }
    return widths;
}

QString segmentTitle(const StorageSegment& segment) {
    if (segment.category) {
        return L10n::text(QStringLiteral("category.") + QString::fromUtf8(storedText(*segment.category)));
    }
    return L10n::text(QStringLiteral("storage.") + QString::fromStdString(segment.id));
}

std::vector<double> categoryShares(const std::vector<CategorySummary>& summaries) {
    // The first summary is taken as the largest. Its bytes are floored at 1 below, so an empty
    // list or a zero-byte front never divides by zero. Example: 800 and 200 bytes give shares of 1
    // and 0.25.
    const double largest = summaries.empty() ? 1.0 : static_cast<double>(summaries.front().bytes);
    std::vector<double> shares;
    shares.reserve(summaries.size());
    for (const CategorySummary& summary : summaries) {
        shares.push_back(static_cast<double>(summary.bytes) / std::max(largest, 1.0));
    }
    return shares;
}

double shareFillWidth(double share, double trackWidth) {
    // Example: a share of 0.01 in a 200-pixel track would be 2 pixels wide and is raised to 4.
    return std::max(trackWidth * share, 4.0);
}

namespace {

FindingFigure figureOf(const AppModel& model, const std::vector<const Finding*>& findings) {
    const auto reclaimable = [&model](const Finding& finding) -> std::optional<std::int64_t> {
        return model.countedBytes(finding, true);
    };
    // The count is the number of findings passed in. The bytes come from totalBytes, with the
    // model's countedBytes as the measure of each finding.
    return {totalBytes(findings, reclaimable), static_cast<std::int64_t>(findings.size())};
}

}  // namespace

SuggestedFigures suggestedFigures(const AppModel& model) {
    return {figureOf(model, model.recommendationRefs()),
            figureOf(model, model.findingRefsInGroup(RecommendationGroup::reinstall)),
            figureOf(model, model.findingRefsInGroup(RecommendationGroup::manualReview))};
}

QString statusLine(const ScanState& state, const std::optional<ScanSession>& session, Date now) {
    // A running scan takes precedence over any session. A session without a finish time falls
    // through to the subheadline.
    if (const auto* scanning = std::get_if<ScanScanning>(&state)) {
        return L10n::format(QStringLiteral("summary.scanning"), {scanning->completed, scanning->total});
    }
    if (session && session->finishedAt) {
        return L10n::format(QStringLiteral("summary.lastScan"),
                            {L10n::relativeTime(*session->finishedAt, now)});
    }
    return L10n::text(QStringLiteral("summary.subheadline"));
}

bool showsHero(const ScanState& state, bool hasSession) {
    return !hasSession && !isScanning(state);
}

bool showsHeaderButton(bool hasSession) {
    return hasSession;
}

std::vector<QString> listedIssueMessages(const std::vector<ScanIssue>& issues) {
    std::vector<QString> messages;
    const std::size_t listed = std::min(issues.size(), kListedIssues);
    for (std::size_t index = 0; index < listed; ++index) {
        messages.push_back(boundedLine(issues[index].message));
    }
    return messages;
}

}  // namespace tovra::app

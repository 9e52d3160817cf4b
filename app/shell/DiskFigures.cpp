/*
 * Formats disk readings for display and sets progress bars. The percentage, bar and byte helpers
 * each treat a missing or non-finite value as zero or "no count" on their own, so callers need no
 * checks. Volume names and paths go through the bounding and in-place helpers before being joined.
 */
#include "app/shell/DiskFigures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TovraCore/engine/ByteFormat.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/model/TextInPlace.hpp"

namespace tovra::app {
namespace {

// A used share goes into a bar in steps of a thousandth.
constexpr int kFractionSteps = 1000;

}  // namespace

int usedPercent(std::optional<double> usedFraction) {
    if (!usedFraction || !std::isfinite(*usedFraction)) {
        return 0;
    }
    // The value is clamped, then truncated: 0.999 gives 99.9 and then 99, and 1.5 clamps to 100.
    return static_cast<int>(std::trunc(std::clamp(*usedFraction, 0.0, 1.0) * 100));
}

QString usedPercentText(std::optional<double> usedFraction) {
    return QString::number(usedPercent(usedFraction)) + QLatin1Char('%');
}

QString volumeDisplayName(const DiskMetrics& disk) {
    // An empty name falls back to the path here. volumeLine, by contrast, keeps the bracket form
    // for an empty name.
    if (disk.volumeName && !disk.volumeName->empty()) {
        return pathInPlace(boundedName(*disk.volumeName));
    }
    return PathText::shownWholePath(disk.volumePath);
}

QString volumeLine(const DiskMetrics& disk) {
    if (disk.volumeName) {
        // Each part keeps its place: a name in Hebrew would otherwise take the brackets with it.
        return pathInPlace(boundedName(*disk.volumeName)) + QStringLiteral(" (") +
               PathText::shownWholePath(disk.volumePath) + QStringLiteral(")");
    }
    return PathText::shownWholePath(disk.volumePath);
}

QString byteText(std::optional<std::int64_t> bytes) {
    // The application's locale name is passed in, so byte units and number formatting follow the
    // chosen language rather than the system's.
    return QString::fromStdString(ByteFormat::string(bytes, L10n::locale().name().toStdString()));
}

void setUsedFraction(QProgressBar& bar, std::optional<double> usedFraction) {
    bar.setRange(0, kFractionSteps);
    const double fraction =
        usedFraction && std::isfinite(*usedFraction) ? std::clamp(*usedFraction, 0.0, 1.0) : 0.0;
    // The bar counts in thousandths, rounded: 0.7236 gives 723.6 and then 724.
    bar.setValue(static_cast<int>(std::lround(fraction * kFractionSteps)));
}

void setScanProgress(QProgressBar& bar, std::int64_t completed, std::int64_t total) {
    // The total is clamped to 1…INT_MAX so it fits the bar's int range. Completed is then clamped
    // to 0…maximum, so 0 of 0 shows an empty 0-of-1 bar, and overshoot shows a full bar.
    const std::int64_t maximum = std::clamp<std::int64_t>(total, 1, std::numeric_limits<int>::max());
    bar.setRange(0, static_cast<int>(maximum));
    bar.setValue(static_cast<int>(std::clamp<std::int64_t>(completed, 0, maximum)));
}

}  // namespace tovra::app

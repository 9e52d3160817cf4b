#pragma once

// The figures of a disk reading as the storage card and the tray show them.

#include <QProgressBar>
#include <QString>

#include <cstdint>
#include <optional>

#include "TovraCore/model/DiskMetrics.hpp"

namespace tovra::app {

/// The used share as a whole percentage, cut towards zero (0.999 gives 99), held to 0…100; 0 without
/// a value.
[[nodiscard]] int usedPercent(std::optional<double> usedFraction);

/// `usedPercent` followed by a percent sign: "72%".
[[nodiscard]] QString usedPercentText(std::optional<double> usedFraction);

/// The name of the reading's volume: its name, else its path. Both come from outside (a label, a
/// folder's name), so each is cut and shown as every outside name and path is, each of its names in
/// its place whatever its letters.
[[nodiscard]] QString volumeDisplayName(const DiskMetrics& disk);

/// The volume as its measurement names it: its name and, in brackets, its path; its path alone
/// without a name. The name, the brackets and each name of the path keep their places.
[[nodiscard]] QString volumeLine(const DiskMetrics& disk);

/// A byte count in the application's language ("—" without a count).
[[nodiscard]] QString byteText(std::optional<std::int64_t> bytes);

/// Sets a bar to a used share out of 1, held to 0…1; an empty bar without a value.
void setUsedFraction(QProgressBar& bar, std::optional<double> usedFraction);

/// Sets a bar to `completed` of `total`; a total below 1 counts as 1, so 0 of 0 is an empty bar.
void setScanProgress(QProgressBar& bar, std::int64_t completed, std::int64_t total);

}  // namespace tovra::app

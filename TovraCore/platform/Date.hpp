#pragma once

// Dates of the stored records: ISO 8601 texts in UTC with whole seconds ("2026-12-14T09:30:00Z").

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

using Date = std::chrono::system_clock::time_point;

/// The date with its fraction of a second dropped (towards the past), as the stores keep it.
[[nodiscard]] Date wholeSeconds(Date date);

/// "YYYY-MM-DDTHH:MM:SSZ" in UTC; the fraction of a second is dropped.
[[nodiscard]] std::string formatIso8601(Date date);

/// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or an offset "+HH:MM" / "-HH:MM".
/// Anything else (fractions, missing parts, impossible days or times) yields absent.
[[nodiscard]] std::optional<Date> parseIso8601(std::string_view text);

/// A compact UTC stamp for file names ("20261214T093000Z"): no characters that file managers mangle.
[[nodiscard]] std::string compactUtcStamp(Date date);

/// Seconds between two dates as a double (positive when `later` is after `earlier`).
[[nodiscard]] double secondsBetween(Date earlier, Date later);

}  // namespace tovra

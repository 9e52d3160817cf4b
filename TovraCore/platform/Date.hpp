#pragma once

// Dates of the stored records: ISO 8601 texts in UTC with whole seconds ("2026-12-14T09:30:00Z").

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

using Date = std::chrono::system_clock::time_point;

/// The date `seconds` whole seconds after 1970-01-01 00:00:00 UTC, clamped to the whole seconds a `Date`
/// can hold (about 1678 to 2262): a file time or a stored date beyond that range reads as the range's
/// nearest end, never as a date wrapped around to the other side.
[[nodiscard]] Date dateFromSeconds(std::int64_t seconds);

/// The date with its fraction of a second dropped (towards the past), as the stores keep it.
[[nodiscard]] Date wholeSeconds(Date date);

/// "YYYY-MM-DDTHH:MM:SSZ" in UTC; the fraction of a second is dropped.
[[nodiscard]] std::string formatIso8601(Date date);

/// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or an offset "+HH:MM" / "-HH:MM". A date beyond what a
/// `Date` holds is clamped (`dateFromSeconds`). Anything else (fractions, missing parts, impossible
/// days or times) yields absent.
[[nodiscard]] std::optional<Date> parseIso8601(std::string_view text);

/// A compact UTC stamp for file names ("20261214T093000Z"): no characters that file managers mangle.
[[nodiscard]] std::string compactUtcStamp(Date date);

/// Seconds between two dates as a double (positive when `later` is after `earlier`), for any two dates:
/// the span between the earliest and the latest one does not fit the clock's own duration.
[[nodiscard]] double secondsBetween(Date earlier, Date later);

}  // namespace tovra

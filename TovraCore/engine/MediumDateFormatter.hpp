#pragma once

// Dates in detail rows and reasons: medium date style, no time of day.

#include <string>

#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// The date in the user's current locale and the system time zone, whatever language the
/// application itself shows. Safe to call from several threads.
[[nodiscard]] std::string mediumDateText(Date date);

/// The same style for the given locale identifier ("en", "tr", "en_US"); an empty identifier means
/// the user's current locale.
[[nodiscard]] std::string mediumDateText(Date date, const std::string& localeIdentifier);

}  // namespace tovra

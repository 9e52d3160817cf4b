#pragma once

// Byte counts as the platform's file-size texts: decimal units (1 KB = 1,000 bytes), bytes and KB
// without decimals, MB with one, GB and above with two, trailing zeros dropped, the locale's decimal
// separator. Zero is the digit 0 with its unit, never a word.

#include <cstdint>
#include <optional>
#include <string>

namespace tovra::ByteFormat {

/// The text in the user's current locale (ICU's default locale); "—" for an absent count.
[[nodiscard]] std::string string(std::optional<std::int64_t> bytes);

/// The same in the locale with the ICU identifier `localeID` ("en_US", "tr_TR").
[[nodiscard]] std::string string(std::optional<std::int64_t> bytes, const std::string& localeID);

}  // namespace tovra::ByteFormat

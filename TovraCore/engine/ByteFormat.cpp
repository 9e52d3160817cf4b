#include "TovraCore/engine/ByteFormat.hpp"

#include <array>
#include <string>
#include <string_view>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tovra::ByteFormat {
namespace {

struct Unit {
    std::string_view name;
    std::uint64_t size;
    int decimals;
};

constexpr std::array<Unit, 7> kUnits{{{"", 1, 0},
                                      {"KB", 1'000, 0},
                                      {"MB", 1'000'000, 1},
                                      {"GB", 1'000'000'000, 2},
                                      {"TB", 1'000'000'000'000, 2},
                                      {"PB", 1'000'000'000'000'000, 2},
                                      {"EB", 1'000'000'000'000'000'000, 2}}};

constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100};

/// `value` / (unit size / 10^decimals), rounded half up, computed without overflow.
std::uint64_t scaledCount(std::uint64_t value, const Unit& unit) {
    const std::uint64_t step = unit.size / kPowersOfTen[unit.decimals];
    const std::uint64_t quotient = value / step;
    const std::uint64_t remainder = value % step;
    return remainder >= step - remainder ? quotient + 1 : quotient;
}

std::string readDecimalSeparator(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) {
        return ".";
    }
    std::string separator;
    symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(separator);
    return separator.empty() ? "." : separator;
}

/// The locale's decimal separator. Reading a locale's symbols costs far more than the rest of a figure,
/// and a list of thousands of figures asks for one locale's again and again: the last one is kept.
const std::string& decimalSeparator(const icu::Locale& locale) {
    thread_local std::string lastLocale;
    thread_local std::string lastSeparator;
    if (lastSeparator.empty() || lastLocale != locale.getName()) {
        lastSeparator = readDecimalSeparator(locale);
        lastLocale = locale.getName();
    }
    return lastSeparator;
}

std::string byteWord(const icu::Locale& locale, std::uint64_t count) {
    if (std::string_view(locale.getLanguage()) == "tr") {
        return "bayt";
    }
    return count == 1 ? "byte" : "bytes";
}

std::string format(std::optional<std::int64_t> bytes, const icu::Locale& locale) {
    if (!bytes) {
        return "\u2014";
    }
    // The magnitude of the most negative count does not fit a signed number.
    const bool negative = *bytes < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(*bytes) : static_cast<std::uint64_t>(*bytes);

    std::size_t index = 0;
    while (index + 1 < kUnits.size() && magnitude >= kUnits[index + 1].size) {
        ++index;
    }
    std::uint64_t scaled = scaledCount(magnitude, kUnits[index]);
    // Rounding may reach the next unit: 999,999 bytes read as 1 MB, not 1,000 KB.
    if (index + 1 < kUnits.size() && scaled / kPowersOfTen[kUnits[index].decimals] >= 1000) {
        ++index;
        scaled = scaledCount(magnitude, kUnits[index]);
    }
    const Unit& unit = kUnits[index];
    const std::uint64_t divisor = kPowersOfTen[unit.decimals];

    std::string text = negative ? "-" : "";
    text += std::to_string(scaled / divisor);
    std::string fraction = std::to_string(scaled % divisor + divisor).substr(1);  // zero-padded digits
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (!fraction.empty()) {
        text += decimalSeparator(locale) + fraction;
    }
    text += " ";
    text += unit.name.empty() ? byteWord(locale, magnitude) : std::string(unit.name);
    return text;
}

}  // namespace

std::string string(std::optional<std::int64_t> bytes) {
    return format(bytes, icu::Locale::getDefault());
}

std::string string(std::optional<std::int64_t> bytes, const std::string& localeID) {
    return format(bytes, icu::Locale(localeID.c_str()));
}

}  // namespace tovra::ByteFormat

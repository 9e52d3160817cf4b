/*
 * Pins the text ByteFormat::string gives for byte counts, both in an explicit locale and in ICU's
 * current default locale.
 */
#include <limits>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "TovraCore/engine/ByteFormat.hpp"

namespace tovra {
namespace {

// Units step by 1000. KB shows no decimals, MB one, and GB upward two, with trailing zeros
// dropped: 1,040,000 is 1.04 MB and shows as "1 MB". Rounding can carry into the next unit:
// 999,500 bytes is 999.5 KB, which rounds to 1000 KB and so reads "1 MB". An empty value gives an
// em dash, negatives mirror positives, and Turkish uses a decimal comma with "bayt" for one and
// for many.
TEST(ByteFormat, FileSizeTexts) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Row {
        std::optional<std::int64_t> bytes;
        const char* english;
        const char* turkish;
    };
    const Row rows[] = {
        {std::nullopt, "\u2014", "\u2014"},
        {0, "0 bytes", "0 bayt"},
        {1, "1 byte", "1 bayt"},
        {999, "999 bytes", "999 bayt"},
        {1'000, "1 KB", "1 KB"},
        {1'499, "1 KB", "1 KB"},
        {1'500, "2 KB", "2 KB"},
        {999'499, "999 KB", "999 KB"},
        {999'500, "1 MB", "1 MB"},  // rounding reaches the next unit
        {1'000'000, "1 MB", "1 MB"},
        {1'040'000, "1 MB", "1 MB"},
        {1'050'000, "1.1 MB", "1,1 MB"},
        {1'250'000, "1.3 MB", "1,3 MB"},
        {12'345'678, "12.3 MB", "12,3 MB"},
        {999'949'999, "999.9 MB", "999,9 MB"},
        {999'950'000, "1 GB", "1 GB"},
        {1'000'000'000, "1 GB", "1 GB"},
        {1'500'000'000, "1.5 GB", "1,5 GB"},
        {1'234'567'890, "1.23 GB", "1,23 GB"},
        {1'005'000'000, "1.01 GB", "1,01 GB"},
        {2'000'000'000'000, "2 TB", "2 TB"},
        {3'456'000'000'000'000, "3.46 PB", "3,46 PB"},
        {max, "9.22 EB", "9,22 EB"},
        {-1'500'000, "-1.5 MB", "-1,5 MB"},
        {min, "-9.22 EB", "-9,22 EB"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ByteFormat::string(row.bytes, "en_US"), row.english) << row.english;
        EXPECT_EQ(ByteFormat::string(row.bytes, "tr_TR"), row.turkish) << row.turkish;
    }
    EXPECT_EQ(ByteFormat::string(1'500'000, "de_DE"), "1,5 MB");
}

// Sets ICU's process-wide default locale, then puts the previous one back before the expectations
// run, so a failed expectation never leaves another locale behind for later tests.
TEST(ByteFormat, FollowsTheCurrentLocale) {
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr_TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string turkish = ByteFormat::string(1'500'000);
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    const std::string english = ByteFormat::string(1'500'000);
    icu::Locale::setDefault(previous, status);
    EXPECT_EQ(turkish, "1,5 MB");
    EXPECT_EQ(english, "1.5 MB");
}

}  // namespace
}  // namespace tovra

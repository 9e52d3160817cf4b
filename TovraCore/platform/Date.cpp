/*
 * Converts between system_clock time points and ISO 8601 texts through a broken-down UTC form
 * (Civil) computed with the <chrono> calendar types. Parsing checks the fixed layout character by
 * character, validates the calendar date and the time, applies the offset and clamps the result
 * through dateFromSeconds.
 */
#include "TovraCore/platform/Date.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace tovra {
namespace {

struct Civil {
    int year;
    unsigned month;
    unsigned day;
    int hour;
    int minute;
    int second;
};

Civil toCivil(Date date) {
    using namespace std::chrono;
    // floor, not truncation, keeps a time before 1970 with a fraction in the right second and day:
    // -0.5 s gives 1969-12-31T23:59:59.
    const auto secs = floor<seconds>(date);
    const auto days = floor<std::chrono::days>(secs);
    const year_month_day ymd{days};
    const hh_mm_ss time{secs - days};
    return Civil{int(ymd.year()),           unsigned(ymd.month()),       unsigned(ymd.day()),
                 int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count())};
}

// The `count` characters from `pos` read as a non-negative decimal number; absent when the text is
// too short or any of them is not 0 to 9.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

Date dateFromSeconds(std::int64_t seconds) {
    using namespace std::chrono;
    // The whole seconds inside the clock's range, so that the result is a whole second itself.
    constexpr std::int64_t kLatest = duration_cast<std::chrono::seconds>(Date::duration::max()).count();
    // Symmetric bounds: kLatest is the clock's maximum truncated to whole seconds, and its
    // negation also lies within the signed range.
    constexpr std::int64_t kEarliest = -kLatest;
    return Date{std::chrono::seconds{std::clamp(seconds, kEarliest, kLatest)}};
}

Date wholeSeconds(Date date) {
    return std::chrono::floor<std::chrono::seconds>(date);
}

std::string formatIso8601(Date date) {
    const Civil c = toCivil(date);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", c.year, c.month, c.day, c.hour, c.minute,
                       c.second);
}

std::string compactUtcStamp(Date date) {
    const Civil c = toCivil(date);
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", c.year, c.month, c.day, c.hour, c.minute,
                       c.second);
}

std::optional<Date> parseIso8601(std::string_view text) {
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SS is 19 characters; then Z or +HH:MM.
    if (text.size() < 20) {
        return std::nullopt;
    }
    const auto y = digits(text, 0, 4);
    const auto mo = digits(text, 5, 2);
    const auto d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2);
    const auto mi = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    // ok() rejects impossible dates such as 2023-02-29 or month 13.
    const year_month_day ymd{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    const std::string_view zone = text.substr(19);
    if (zone != "Z") {
        // After the first 19 characters only "Z" or exactly six characters may remain; "+02:00"
        // gives 7200 seconds, which are subtracted, so 12:00:00+02:00 is 10:00:00Z.
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
            return std::nullopt;
        }
        const auto oh = digits(zone, 1, 2);
        const auto om = digits(zone, 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) {
            return std::nullopt;
        }
        offsetSeconds = (*oh * 3600 + *om * 60) * (zone[0] == '+' ? 1 : -1);
    }
    // Computed in whole seconds before any clamping, so a year beyond the clock's range goes to
    // dateFromSeconds, which clamps it instead of wrapping it.
    const sys_seconds utc = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} - seconds{offsetSeconds};
    return dateFromSeconds(utc.time_since_epoch().count());
}

double secondsBetween(Date earlier, Date later) {
    // Each date on its own fits a double of seconds; their difference in the clock's ticks may not.
    using Seconds = std::chrono::duration<double>;
    return Seconds(later.time_since_epoch()).count() - Seconds(earlier.time_since_epoch()).count();
}

}  // namespace tovra

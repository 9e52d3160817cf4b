// Relative times and dates in the formatting locale, through ICU.

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "app/model/L10n.hpp"

namespace tovra::app {
namespace {

// ICU receives Qt's locale name, such as "tr_TR", and both libraries use the same form.
icu::Locale icuLocale() {
    return icu::Locale(L10n::locale().name().toStdString().c_str());
}

QString fromICU(const icu::UnicodeString& text) {
    // The QString copies the UTF-16 buffer, so it stays valid after the ICU string goes away.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

double epochMilliseconds(Date date) {
    // ICU takes dates as a double of milliseconds since the epoch; duration_cast drops any finer
    // part.
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

/// A date formatter of one skeleton, kept for the locale it was made for: making one takes far longer
/// than using it. Main thread only, like the formatting locale.
struct CachedFormat {
    // The ICU name of the locale the formatter was built for; any change of formatting locale
    // causes a rebuild.
    std::string locale;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

/// The date in the locale's best pattern for `skeleton`, in the local time zone.
QString formattedWithSkeleton(Date date, const char* skeleton, CachedFormat& cache) {
    const icu::Locale locale = icuLocale();
    // On any ICU failure an empty string is returned and the cache is left untouched, so the next
    // call tries again.
    if (cache.format == nullptr || cache.locale != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            return {};
        }
        const icu::UnicodeString pattern =
            generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status)) {
            return {};
        }
        cache.locale = locale.getName();
        cache.format = std::move(format);
    }
    icu::UnicodeString text;
    cache.format->format(epochMilliseconds(date), text);
    return fromICU(text);
}

struct Unit {
    double seconds;
    URelativeDateTimeUnit unit;
};

// Ordered from largest to smallest, so the first unit the distance reaches is the largest whole
// one.
constexpr std::array<Unit, 6> kUnits{{
    {365.0 * 86'400, UDAT_REL_UNIT_YEAR},
    {30.0 * 86'400, UDAT_REL_UNIT_MONTH},
    {7.0 * 86'400, UDAT_REL_UNIT_WEEK},
    {86'400, UDAT_REL_UNIT_DAY},
    {3'600, UDAT_REL_UNIT_HOUR},
    {60, UDAT_REL_UNIT_MINUTE},
}};

}  // namespace

namespace L10n {

QString relativeTime(Date date, Date now) {
    const double offset = secondsBetween(now, date);
    const double distance = std::abs(offset);
    if (distance < 60) {
        return text(QStringLiteral("time.justNow"));
    }
    // Minutes are the last entry and any distance of 60 seconds or more reaches them, so the loop
    // always picks a unit.
    const Unit* unit = &kUnits.back();
    for (const Unit& candidate : kUnits) {
        if (distance >= candidate.seconds) {
            unit = &candidate;
            break;
        }
    }
    // 10,800 s picks hours (it is below 86,400) and gives 3; 2,000,000 s picks weeks (below
    // 2,592,000) and gives 3.
    const double count = std::floor(distance / unit->seconds);
    UErrorCode status = U_ZERO_ERROR;
    const icu::RelativeDateTimeFormatter formatter(icuLocale(), nullptr, UDAT_STYLE_LONG,
                                                   UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString result;
    // ICU writes a negative count as past ("3 hours ago") and a positive one as future ("in 3
    // hours").
    formatter.formatNumeric(offset < 0 ? -count : count, unit->unit, result, status);
    return U_FAILURE(status) ? QString() : fromICU(result);
}

QString relativeTime(Date date) {
    return relativeTime(date, std::chrono::system_clock::now());
}

}  // namespace L10n

QString formattedDateTime(Date date) {
    static CachedFormat cache;
    // Each skeleton has its own static cache, so alternating date-time and date calls does not
    // rebuild the other's formatter; "j" asks for the locale's preferred hour cycle.
    return formattedWithSkeleton(date, "yMMMdjm", cache);
}

QString formattedDate(Date date) {
    static CachedFormat cache;
    return formattedWithSkeleton(date, "yMMMd", cache);
}

}  // namespace tovra::app

/*
 * Formats dates with ICU's medium date style and no time of day. The default-locale variant uses
 * one formatter for the process, created on the first call and guarded by a mutex. The variant
 * with an explicit locale builds a fresh formatter for each call and so needs no lock.
 */
#include "TovraCore/engine/MediumDateFormatter.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace tovra {
namespace {

std::unique_ptr<icu::DateFormat> makeFormatter(const icu::Locale& locale) {
    return std::unique_ptr<icu::DateFormat>(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
}

std::string format(const icu::DateFormat* formatter, Date date) {
    // createDateInstance can return null, in which case the date renders as an empty string.
    if (formatter == nullptr) {
        return {};
    }
    // ICU takes the date as milliseconds since the epoch held in a double.
    const double millis = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
    icu::UnicodeString text;
    formatter->format(millis, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string mediumDateText(Date date) {
    // One formatter for the process; ICU formatters are not safe for concurrent use, hence the lock.
    static std::mutex mutex;
    static const std::unique_ptr<icu::DateFormat> shared = makeFormatter(icu::Locale::getDefault());
    std::lock_guard lock(mutex);
    return format(shared.get(), date);
}

std::string mediumDateText(Date date, const std::string& localeIdentifier) {
    // An empty identifier uses the shared formatter in the default locale.
    if (localeIdentifier.empty()) {
        return mediumDateText(date);
    }
    const auto formatter = makeFormatter(icu::Locale::createFromName(localeIdentifier.c_str()));
    return format(formatter.get(), date);
}

}  // namespace tovra

#pragma once

// The application's texts and formatting. Every text the application itself shows is a key of its
// string table ("<code>.lproj/Localizable.json", compiled in as a Qt resource), looked up in the chosen
// language with the key itself as the fallback. The core's own texts go through tovra::Localizer.
//
// The table and the formatting locale are process-wide and belong to the main thread: read and change
// them only there. Until `apply` runs, the lookup follows the system language and the system locale.

#include <QLocale>
#include <QString>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/ByteMeasurement.hpp"
#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra::app::L10n {

/// "en" or "tr": "tr" for `tr`, and for `system` when the system locale is Turkish; "en" otherwise.
[[nodiscard]] QString languageCode(AppLanguage language, const QLocale& systemLocale);

/// Switches the application's table and formatting locale to the language, makes that locale the
/// default locale of the process, installs Qt's own catalogue of the language (so that Qt's dialogs and
/// standard buttons speak it too; English needs none) and gives the core localizer the same language
/// code.
void apply(AppLanguage language);

/// The text of the key in the current table; the key itself when the table has no entry.
[[nodiscard]] QString text(const QString& key);

/// One argument of `format`: a text, or an integer written with the formatting locale's digit grouping.
using FormatArgument = std::variant<QString, std::int64_t>;

/// The text of the key used as a format: "%@" takes the next argument and "%N$@" argument N (from 1),
/// and so do "%d", "%ld", "%lld" and their "%N$" forms. Arguments are inserted as they are, never read
/// as formats themselves; a placeholder without its argument stays as written.
[[nodiscard]] QString format(const QString& key, const std::vector<FormatArgument>& arguments);

/// The text of `stem` + ".one" when `count` is exactly 1, else of `stem` + ".other" (0, negative and
/// every other count), formatted with the count.
[[nodiscard]] QString plural(const QString& stem, std::int64_t count);

/// "size.unknown" when the confidence is unavailable; otherwise the byte text of the allocated bytes,
/// else the logical bytes, else 0, set into "size.atLeast" when the confidence is partial.
[[nodiscard]] QString sizeText(const ByteMeasurement& measurement);

/// "protection." + the state's stored text (the key, not its text).
[[nodiscard]] QString protectionKey(ProtectionState state);
/// "reversibility." + the stored text.
[[nodiscard]] QString reversibilityKey(Reversibility reversibility);

/// "time.justNow" for a date less than 60 seconds from `now` either way; otherwise the distance in its
/// largest whole unit (minutes, hours, days, weeks, months of 30 days, years of 365 days), written by
/// the formatting locale ("3 hours ago", "in 2 days"). Written as it reads inside a sentence ("Last scan
/// just now"), so in lower case.
[[nodiscard]] QString relativeTime(Date date, Date now);
[[nodiscard]] QString relativeTime(Date date);

/// The formatting locale: the system locale until `apply` runs, then the chosen language's locale.
[[nodiscard]] QLocale locale();

/// "tr" when the formatting locale is Turkish, "en" otherwise: the language in which to ask services
/// and feeds for their texts.
[[nodiscard]] QString language();

}  // namespace tovra::app::L10n

namespace tovra::app {

/// Day, abbreviated month, year, hour and minute, as the formatting locale orders them, in the local
/// time zone.
[[nodiscard]] QString formattedDateTime(Date date);
/// Day, abbreviated month and year.
[[nodiscard]] QString formattedDate(Date date);

}  // namespace tovra::app

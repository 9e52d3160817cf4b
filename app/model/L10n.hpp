#pragma once

// The application's text lookup. Every text the application itself shows is a key of its string table
// ("<code>.lproj/Localizable.json", compiled in as a Qt resource), looked up in the chosen language with
// the key itself as the fallback. The core's own texts go through tovra::Localizer instead.
//
// The table and the formatting locale are process-wide and belong to the main thread: read and change
// them only there. Until `apply` runs, the lookup follows the system language and the system locale.

#include <QLocale>
#include <QString>
#include <QStringList>

#include "TovraCore/model/AppSettings.hpp"

namespace tovra::app::L10n {

/// "en" or "tr": "tr" for `tr`, and for `system` when the system locale is Turkish; "en" otherwise.
[[nodiscard]] QString languageCode(AppLanguage language, const QLocale& systemLocale);

/// Switches the application's table and formatting locale to the language, makes that locale the
/// default locale of the process, and gives the core localizer the same language code.
void apply(AppLanguage language);

/// The text of the key in the current table; the key itself when the table has no entry.
[[nodiscard]] QString text(const QString& key);

/// The text of the key used as a format: "%@" takes the next argument and "%N$@" argument N (from 1);
/// arguments are inserted as they are, never read as formats themselves.
[[nodiscard]] QString format(const QString& key, const QStringList& arguments);

/// The formatting locale: the system locale until `apply` runs, then the chosen language's locale.
[[nodiscard]] QLocale locale();

}  // namespace tovra::app::L10n

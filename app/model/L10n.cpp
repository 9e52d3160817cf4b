/*
 * Looks up the application's texts and formats them in the chosen language. A lazily built
 * process-wide State holds the key table, the formatting locale and Qt's installed catalogue.
 * `apply` replaces all three and passes the same code to the core localizer. `text`, `format`,
 * `plural` and `sizeText` all read through that state.
 */
#include "app/model/L10n.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TovraCore/engine/ByteFormat.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/model/Json.hpp"

namespace tovra::app::L10n {
namespace {

using Table = QHash<QString, QString>;

/// The compiled-in table of a language, or the English one when that language has none.
Table loadTable(const QString& code) {
    // A resource path, so the table ships inside the binary and cannot be missing at run time
    // unless the language has no entry.
    QFile file(QStringLiteral(":/tovra/%1.lproj/Localizable.json").arg(code));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (const auto entries = json::decodeDocument<std::map<std::string, std::string>>(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
            Table table;
            table.reserve(static_cast<qsizetype>(entries->size()));
            for (const auto& [key, value] : *entries) {
                table.insert(QString::fromStdString(key), QString::fromStdString(value));
            }
            return table;
        }
    }
    // A missing or undecodable table falls back to English at most once; if English also fails,
    // the table is empty and text() returns each key itself.
    return code == QLatin1String("en") ? Table{} : loadTable(QStringLiteral("en"));
}

struct State {
    Table table;
    QLocale locale;
    /// Qt's own texts in the language (standard buttons, the file dialogs), while installed.
    std::unique_ptr<QTranslator> qtTexts;
};

/// Qt's catalogue of the language, as the system's Qt ships it ("qtbase_tr.qm"), in place of the one
/// before; English needs none. Without the catalogue or an application, Qt's texts stay English.
void applyQtTexts(State& current, const QString& code) {
    // The previous catalogue is uninstalled before it is dropped, so the application never keeps a
    // pointer to a deleted translator.
    if (current.qtTexts) {
        QCoreApplication::removeTranslator(current.qtTexts.get());
        current.qtTexts.reset();
    }
    if (code == QLatin1String("en") || QCoreApplication::instance() == nullptr) {
        return;
    }
    auto catalogue = std::make_unique<QTranslator>();
    // If loading or installing fails, the new translator is destroyed at the end of scope and
    // qtTexts stays empty, leaving Qt's texts in English.
    if (catalogue->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(catalogue.get())) {
        current.qtTexts = std::move(catalogue);
    }
}

State& state() {
    // Built on first use with the system language; no Qt catalogue is installed until apply runs.
    static State current{loadTable(languageCode(AppLanguage::system, QLocale::system())), QLocale::system(), {}};
    return current;
}

}  // namespace

QString languageCode(AppLanguage language, const QLocale& systemLocale) {
    switch (language) {
        case AppLanguage::en: return QStringLiteral("en");
        case AppLanguage::tr: return QStringLiteral("tr");
        case AppLanguage::system: break;
    }
    // AppLanguage::system, and any value the switch does not return for, is decided by the locale
    // alone: Turkish gives "tr", anything else "en".
    return systemLocale.language() == QLocale::Turkish ? QStringLiteral("tr") : QStringLiteral("en");
}

void apply(AppLanguage language) {
    const QString code = languageCode(language, QLocale::system());
    State& current = state();
    current.table = loadTable(code);
    current.locale = QLocale(code);
    // Making the locale the process default means QLocale() elsewhere formats in the chosen
    // language as well.
    QLocale::setDefault(current.locale);
    applyQtTexts(current, code);
    Localizer::shared().setLanguage(code.toStdString());
}

QString text(const QString& key) {
    return state().table.value(key, key);
}

QString format(const QString& key, const std::vector<FormatArgument>& arguments) {
    const QLocale formatting = locale();
    std::vector<std::string> values;
    values.reserve(arguments.size());
    for (const FormatArgument& argument : arguments) {
        if (const auto* number = std::get_if<std::int64_t>(&argument)) {
            // Integers use the locale's grouping, so 12345 is written "12,345" under "en" and
            // "12.345" under "tr".
            values.push_back(formatting.toString(static_cast<qlonglong>(*number)).toStdString());
        } else {
            values.push_back(std::get<QString>(argument).toStdString());
        }
    }
    return QString::fromStdString(
        Localizer::format(text(key).toStdString(), values, Localizer::Placeholders::textAndInteger));
}

QString plural(const QString& stem, std::int64_t count) {
    // Only a count of exactly 1 picks ".one": plural("items", 0) looks up "items.other"; the count
    // is passed as the single argument.
    return format(stem + (count == 1 ? QStringLiteral(".one") : QStringLiteral(".other")), {count});
}

QString sizeText(const ByteMeasurement& measurement) {
    if (measurement.confidence == MeasurementConfidence::unavailable) {
        return text(QStringLiteral("size.unknown"));
    }
    const QString bytes = QString::fromStdString(
        ByteFormat::string(measurement.allocatedOrLogicalBytes(), locale().name().toStdString()));
    if (measurement.confidence == MeasurementConfidence::partial) {
        return format(QStringLiteral("size.atLeast"), {bytes});
    }
    return bytes;
}

QString protectionKey(ProtectionState state) {
    return QStringLiteral("protection.") + QString::fromUtf8(storedText(state));
}

QString reversibilityKey(Reversibility reversibility) {
    return QStringLiteral("reversibility.") + QString::fromUtf8(storedText(reversibility));
}

QLocale locale() {
    return state().locale;
}

QString language() {
    // Derived from the current formatting locale rather than kept separately, so it follows every
    // apply.
    return languageCode(AppLanguage::system, locale());
}

}  // namespace tovra::app::L10n

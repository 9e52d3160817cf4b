#include "app/model/L10n.hpp"

#include <QFile>
#include <QHash>

#include <map>
#include <string>
#include <vector>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/model/Json.hpp"

namespace tovra::app::L10n {
namespace {

using Table = QHash<QString, QString>;

/// The compiled-in table of a language, or the English one when that language has none.
Table loadTable(const QString& code) {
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
    return code == QLatin1String("en") ? Table{} : loadTable(QStringLiteral("en"));
}

struct State {
    Table table;
    QLocale locale;
};

State& state() {
    static State current{loadTable(languageCode(AppLanguage::system, QLocale::system())), QLocale::system()};
    return current;
}

}  // namespace

QString languageCode(AppLanguage language, const QLocale& systemLocale) {
    switch (language) {
        case AppLanguage::en: return QStringLiteral("en");
        case AppLanguage::tr: return QStringLiteral("tr");
        case AppLanguage::system: break;
    }
    return systemLocale.language() == QLocale::Turkish ? QStringLiteral("tr") : QStringLiteral("en");
}

void apply(AppLanguage language) {
    const QString code = languageCode(language, QLocale::system());
    State& current = state();
    current.table = loadTable(code);
    current.locale = QLocale(code);
    QLocale::setDefault(current.locale);
    Localizer::shared().setLanguage(code.toStdString());
}

QString text(const QString& key) {
    return state().table.value(key, key);
}

QString format(const QString& key, const QStringList& arguments) {
    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments) {
        values.push_back(argument.toStdString());
    }
    return QString::fromStdString(Localizer::format(text(key).toStdString(), values));
}

QLocale locale() {
    return state().locale;
}

}  // namespace tovra::app::L10n

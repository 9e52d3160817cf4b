#include "app/model/BoundedQString.hpp"

#include "TovraCore/engine/Localizer.hpp"

namespace tovra::app {
namespace {

/// One of the characters `oneLine` shows.
bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

/// `utf8` cut at `limit`, then converted, its bidirectional controls shown.
QString boundedUtf8(std::string_view utf8, std::size_t limit) {
    return withBidiControlsShown(QString::fromStdString(boundedText(utf8, limit)));
}

/// `text` rendered with its parts cut first (`withPartsCut`), then cut.
QString boundedCore(const LocalizedText& text, std::size_t limit) {
    return boundedUtf8(Localizer::shared().string(withPartsCut(text, limit)), limit);
}

}  // namespace

bool isBidiControl(char16_t unit) {
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069) || unit == 0x200E ||
           unit == 0x200F || unit == 0x061C;
}

LocalizedText withPartsCut(const LocalizedText& text, std::size_t limit, const ArgumentCut& cutArgument) {
    const std::size_t part = limit + kPartLookahead;
    LocalizedText cut{boundedText(text.key, part), {}};
    cut.args.reserve(text.args.size());
    for (const std::string& arg : text.args) {
        cut.args.push_back(cutArgument ? cutArgument(arg, part) : boundedText(arg, part));
    }
    return cut;
}

QString withBidiControlsShown(const QString& text) {
    // Every such control is one unit of the basic plane, and none is half of a surrogate pair: the text
    // is read unit by unit and copied only when something in it is replaced.
    QString shown = text;
    const qsizetype size = shown.size();
    for (qsizetype n = 0; n < size; ++n) {
        if (isBidiControl(shown.at(n).unicode())) {
            shown[n] = QChar(QChar::ReplacementCharacter);
        }
    }
    return shown;
}

QString oneLine(const QString& text) {
    // Every control character is in the basic plane, so the text is read unit by unit; it is copied
    // only when something in it is replaced. A lone surrogate is no character: it is replaced too.
    QString shown = text;
    const qsizetype size = shown.size();
    for (qsizetype n = 0; n < size; ++n) {
        const QChar unit = shown.at(n);
        if (unit.isHighSurrogate() && n + 1 < size && shown.at(n + 1).isLowSurrogate()) {
            ++n;
            continue;
        }
        if (unit.isSurrogate() || isControl(unit.unicode())) {
            shown[n] = QChar(QChar::ReplacementCharacter);
        }
    }
    return shown;
}

QString boundedText(const QString& text, std::size_t limit) {
    const std::u16string_view whole(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    const std::u16string cut = boundedText(whole, limit);
    if (cut == whole) {
        return text;
    }
    return QString::fromUtf16(cut.data(), static_cast<qsizetype>(cut.size()));
}

QString boundedName(const QString& text) {
    return withBidiControlsShown(boundedText(text, kNameCharacters));
}

QString boundedName(std::string_view utf8) {
    return boundedUtf8(utf8, kNameCharacters);
}

QString boundedName(const LocalizedText& text) {
    return boundedCore(text, kNameCharacters);
}

QString boundedLine(const QString& text) {
    return withBidiControlsShown(boundedText(text, kLineCharacters));
}

QString boundedLine(std::string_view utf8) {
    return boundedUtf8(utf8, kLineCharacters);
}

QString boundedLine(const LocalizedText& text) {
    return boundedCore(text, kLineCharacters);
}

QString boundedValue(const QString& text) {
    return withBidiControlsShown(boundedText(text, kValueCharacters));
}

QString boundedValue(std::string_view utf8) {
    return boundedUtf8(utf8, kValueCharacters);
}

}  // namespace tovra::app

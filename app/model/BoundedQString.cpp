#include "app/model/BoundedQString.hpp"

#include "TovraCore/engine/Localizer.hpp"

namespace tovra::app {
namespace {

/// `utf8` cut at `limit`, then converted.
QString boundedUtf8(std::string_view utf8, std::size_t limit) {
    return QString::fromStdString(boundedText(utf8, limit));
}

/// `text` rendered with its parts cut first (`withPartsCut`), then cut.
QString boundedCore(const LocalizedText& text, std::size_t limit) {
    return boundedUtf8(Localizer::shared().string(withPartsCut(text, limit)), limit);
}

}  // namespace

LocalizedText withPartsCut(const LocalizedText& text, std::size_t limit, const ArgumentCut& cutArgument) {
    const std::size_t part = limit + kPartLookahead;
    LocalizedText cut{boundedText(text.key, part), {}};
    cut.args.reserve(text.args.size());
    for (const std::string& arg : text.args) {
        cut.args.push_back(cutArgument ? cutArgument(arg, part) : boundedText(arg, part));
    }
    return cut;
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
    return boundedText(text, kNameCharacters);
}

QString boundedName(std::string_view utf8) {
    return boundedUtf8(utf8, kNameCharacters);
}

QString boundedName(const LocalizedText& text) {
    return boundedCore(text, kNameCharacters);
}

QString boundedLine(const QString& text) {
    return boundedText(text, kLineCharacters);
}

QString boundedLine(std::string_view utf8) {
    return boundedUtf8(utf8, kLineCharacters);
}

QString boundedLine(const LocalizedText& text) {
    return boundedCore(text, kLineCharacters);
}

QString boundedValue(const QString& text) {
    return boundedText(text, kValueCharacters);
}

QString boundedValue(std::string_view utf8) {
    return boundedUtf8(utf8, kValueCharacters);
}

}  // namespace tovra::app

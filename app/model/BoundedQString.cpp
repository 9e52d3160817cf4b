#include "app/model/BoundedQString.hpp"

#include <QTextBoundaryFinder>

#include "TovraCore/engine/Localizer.hpp"
#include "app/model/BoundedText.hpp"

namespace tovra::app {
namespace {

/// How many characters past a limit are kept before the exact cut: enough to tell where the grapheme at
/// the cut ends.
constexpr std::size_t kLookahead = 32;

/// `utf8` as a QString cut at `limit`, converting no more of it than the cut can keep.
QString boundedUtf8(std::string_view utf8, std::size_t limit) {
    return boundedText(QString::fromStdString(boundedText(utf8, limit + kLookahead)), limit);
}

/// `text` rendered with its key and arguments cut first (each can only add to the text), then cut.
QString boundedCore(const LocalizedText& text, std::size_t limit) {
    LocalizedText cut{boundedText(text.key, limit + kLookahead), {}};
    cut.args.reserve(text.args.size());
    for (const std::string& arg : text.args) {
        cut.args.push_back(boundedText(arg, limit + kLookahead));
    }
    return boundedUtf8(Localizer::shared().string(cut), limit);
}

}  // namespace

QString boundedText(const QString& text, std::size_t limit) {
    // A character never takes fewer UTF-16 units than one.
    if (static_cast<std::size_t>(text.size()) <= limit) {
        return text;
    }
    const std::size_t kept = limit == 0 ? 0 : limit - 1;
    std::size_t characters = 0;
    qsizetype cut = -1;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate()) {
            continue;
        }
        if (characters == kept) {
            cut = at;
        }
        if (++characters > limit) {
            break;
        }
    }
    if (characters <= limit) {
        return text;
    }
    // Back to the start of the grapheme the cut falls in. Whether a grapheme ends at the cut depends on
    // the characters before it and the one after, so the finder reads only up to there.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.left(cut + 2));
    graphemes.setPosition(cut);
    if (!graphemes.isAtBoundary()) {
        const qsizetype start = graphemes.toPreviousBoundary();
        if (start > 0) {
            cut = start;
        }
    }
    return text.left(cut) + QStringLiteral("\u2026");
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

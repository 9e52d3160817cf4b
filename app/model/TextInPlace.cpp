#include "app/model/TextInPlace.hpp"

#include "app/model/BoundedQString.hpp"

namespace tovra::app {
namespace {

/// No character below the Hebrew block is drawn right to left: most texts are passed over without a
/// look-up.
constexpr char16_t kFirstRightToLeft = 0x0590;

/// The character that starts at `at` of `text` (a lone surrogate as itself), and its length in units.
std::pair<char32_t, qsizetype> characterAt(QStringView text, qsizetype at) {
    const QChar unit = text[at];
    if (unit.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        return {QChar::surrogateToUcs4(unit, text[at + 1]), 2};
    }
    return {unit.unicode(), 1};
}

/// Whether the first strong letter of `piece` is right to left.
bool startsRightToLeft(QStringView piece) {
    for (qsizetype at = 0; at < piece.size();) {
        const auto [character, length] = characterAt(piece, at);
        at += length;
        switch (QChar::direction(character)) {
            case QChar::DirL: return false;
            case QChar::DirR:
            case QChar::DirAL: return true;
            default: break;
        }
    }
    return false;
}

bool isDigitAt(QStringView text, qsizetype at) {
    return at >= 0 && at < text.size() && text[at].isDigit();
}

/// Whether the unit at `at` of `text` separates two pieces.
bool separatesAt(QStringView text, qsizetype at, QStringView separators) {
    const QChar unit = text[at];
    if (!separators.contains(unit)) {
        return false;
    }
    return unit != u'.' || !(isDigitAt(text, at - 1) && isDigitAt(text, at + 1));
}

}  // namespace

bool holdsRightToLeft(QStringView text) {
    for (qsizetype at = 0; at < text.size();) {
        if (text[at].unicode() < kFirstRightToLeft) {
            ++at;
            continue;
        }
        const auto [character, length] = characterAt(text, at);
        at += length;
        const QChar::Direction direction = QChar::direction(character);
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN) {
            return true;
        }
    }
    return false;
}

QString inPlace(const QString& shown, QStringView separators) {
    if (!holdsRightToLeft(shown)) {
        return shown;
    }
    const QStringView text(shown);
    QString placed;
    placed.reserve(shown.size() + shown.size() / 2 + 8);
    // The first strong character of the line: laid out from left to right, whatever its first name. It
    // follows the line's indent: a space after a mark takes the font that draws the mark, which may
    // not be the line's (a fixed font's indent would narrow).
    qsizetype start = 0;
    while (start < text.size() && text[start] == u' ') {
        ++start;
    }
    placed += text.first(start);
    placed += QChar(kLeftToRightMark);
    const auto addPiece = [&](qsizetype end) {
        const QStringView piece = text.sliced(start, end - start);
        if (startsRightToLeft(piece)) {
            placed += QChar(kRightToLeftMark);
            placed += piece;
            placed += QChar(kRightToLeftMark);
        } else {
            placed += piece;
        }
    };
    for (qsizetype at = start; at < text.size(); ++at) {
        if (!separatesAt(text, at, separators)) {
            continue;
        }
        addPiece(at);
        if (!placed.endsWith(QChar(kLeftToRightMark))) {
            placed += QChar(kLeftToRightMark);
        }
        placed += text[at];
        placed += QChar(kLeftToRightMark);
        start = at + 1;
    }
    addPiece(text.size());
    return placed;
}

QString pathInPlace(const QString& shown) {
    return inPlace(shown, u"/.");
}

QString withoutPlacingMarks(const QString& text) {
    if (!text.contains(QChar(kLeftToRightMark)) && !text.contains(QChar(kRightToLeftMark))) {
        return text;
    }
    QString plain = text;
    plain.remove(QChar(kLeftToRightMark));
    plain.remove(QChar(kRightToLeftMark));
    return plain;
}

QString boundedLineInPlace(const QString& text) {
    const qsizetype marks = text.count(QChar(kLeftToRightMark)) + text.count(QChar(kRightToLeftMark));
    return boundedText(text, kLineCharacters + static_cast<std::size_t>(marks));
}

}  // namespace tovra::app

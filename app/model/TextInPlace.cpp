#include "app/model/TextInPlace.hpp"

#include <algorithm>
#include <string>

#include "TovraCore/engine/Localizer.hpp"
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

/// How many right-to-left marks `text` holds: odd where it ends inside a right-to-left piece.
qsizetype rightToLeftMarks(QStringView text) {
    return text.count(QChar(kRightToLeftMark));
}

/// Appends `part` to `text`, one left-to-right mark where both would put one.
void appendJoined(QString& text, QStringView part) {
    const QChar mark(kLeftToRightMark);
    text += text.endsWith(mark) && part.startsWith(mark) ? part.sliced(1) : part;
}

void endWithLeftToRightMark(QString& text) {
    if (!text.endsWith(QChar(kLeftToRightMark))) {
        text += QChar(kLeftToRightMark);
    }
}

bool isPlacingMark(QChar unit) {
    return unit == QChar(kLeftToRightMark) || unit == QChar(kRightToLeftMark);
}

/// `text` cut to `limit` characters (`boundedText`) as read: the marks before the last character it may
/// keep are not counted.
QString boundedWithoutMarks(const QString& text, std::size_t limit) {
    std::size_t marks = 0;
    std::size_t read = 0;
    for (const QChar unit : text) {
        if (isPlacingMark(unit)) {
            ++marks;
        } else if (!unit.isLowSurrogate()) {
            if (read == limit) {
                break;
            }
            ++read;
        }
    }
    return boundedText(text, limit + marks);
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

QString nameInPlace(const QString& shown) {
    if (!holdsRightToLeft(shown)) {
        return shown;
    }
    QString placed = pathInPlace(shown);
    endWithLeftToRightMark(placed);
    return placed;
}

QString titleInPlace(const LocalizedText& text) {
    QString shown = boundedName(text);
    if (!holdsRightToLeft(shown)) {
        return shown;
    }
    const LocalizedText cut =
        withPartsCut(text, kNameCharacters, [](std::string_view argument, std::size_t limit) {
            return nameInPlace(withBidiControlsShown(QString::fromStdString(boundedText(argument, limit))))
                .toStdString();
        });
    // The application's words hold nothing drawn right to left; a key the tables lack stands for itself.
    const std::string words = nameInPlace(withBidiControlsShown(QString::fromStdString(
                                              Localizer::shared().string(LocalizedText{cut.key, {}}))))
                                  .toStdString();
    const QString placed =
        QString::fromStdString(cut.args.empty() ? words : Localizer::format(words, cut.args));
    const QString bounded = boundedWithoutMarks(placed, kNameCharacters);
    // Cut inside a right-to-left piece, the piece is closed after its "…".
    return bounded.isSharedWith(placed) ? placed : partInPlace(bounded, 0, bounded.size());
}

bool holdsPlacingMarks(QStringView text) {
    return text.contains(QChar(kLeftToRightMark)) || text.contains(QChar(kRightToLeftMark));
}

qsizetype placedIndex(QStringView placed, qsizetype read) {
    qsizetype seen = 0;
    for (qsizetype at = 0; at < placed.size(); ++at) {
        if (isPlacingMark(placed[at])) {
            continue;
        }
        if (seen == read) {
            return at;
        }
        ++seen;
    }
    return placed.size();
}

QString partInPlace(const QString& placed, qsizetype from, qsizetype to) {
    from = std::clamp<qsizetype>(from, 0, placed.size());
    to = std::clamp<qsizetype>(to, from, placed.size());
    const QStringView part = QStringView(placed).sliced(from, to - from);
    if (!holdsPlacingMarks(placed)) {
        return part.toString();
    }
    // A right-to-left piece holds no mark between its two: the marks before the part tell whether it
    // starts inside one.
    const bool openBefore = rightToLeftMarks(QStringView(placed).first(from)) % 2 == 1;
    const bool openAfter = (rightToLeftMarks(part) + (openBefore ? 1 : 0)) % 2 == 1;
    QString whole;
    whole.reserve(part.size() + 4);
    whole += QChar(kLeftToRightMark);
    if (openBefore) {
        whole += QChar(kRightToLeftMark);
    }
    appendJoined(whole, part);
    if (openAfter) {
        whole += QChar(kRightToLeftMark);
    }
    endWithLeftToRightMark(whole);
    return whole;
}

QString cutInPlace(const QString& placed, qsizetype head, QStringView ellipsis, qsizetype tail) {
    head = std::clamp<qsizetype>(head, 0, placed.size());
    tail = std::clamp<qsizetype>(tail, 0, placed.size() - head);
    if (!holdsPlacingMarks(placed)) {
        QString cut = placed.first(head);
        cut += ellipsis;
        cut += placed.last(tail);
        return cut;
    }
    const QStringView kept = QStringView(placed).first(head);
    QString cut;
    cut.reserve(head + ellipsis.size() + tail + 6);
    cut += QChar(kLeftToRightMark);
    appendJoined(cut, kept);
    cut += ellipsis;
    if (rightToLeftMarks(kept) % 2 == 1) {
        cut += QChar(kRightToLeftMark);
    }
    endWithLeftToRightMark(cut);
    if (tail > 0) {
        appendJoined(cut, partInPlace(placed, placed.size() - tail, placed.size()));
    }
    return cut;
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
    return boundedWithoutMarks(text, kLineCharacters);
}

}  // namespace tovra::app

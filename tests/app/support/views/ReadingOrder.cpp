/*
 * Checks where Qt's text layout places the characters of a line, by reading the x origins of their
 * glyphs. A string is laid out unwrapped in a paragraph forced to run left to right. Each part is
 * then found in the text with the U+200E and U+200F marks skipped, and its span is taken from the
 * glyph origins of its characters, each measured on its own. Checks compare these spans between
 * parts, or between neighbouring characters, and return GoogleTest assertion results that name the
 * part out of place.
 */
#include "tests/app/support/views/ReadingOrder.hpp"

#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tovra::test {
namespace {

/// `text` laid out on one line, left to right.
std::unique_ptr<QTextLayout> oneLineLayout(const QString& text, const QFont& font) {
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    // Forcing left to right fixes the paragraph direction, so only bidirectional text inside the
    // string can reorder its glyphs.
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // A width far beyond any test string keeps all of the text on this single line.
    line.setLineWidth(1'000'000);
    layout->endLayout();
    return layout;
}

/// The leftmost and rightmost glyph origins of the characters `from`..`from + length`.
struct Span {
    // Starting at the extremes means the first glyph origin seen sets both ends of the span.
    qreal left = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
};

Span drawnSpan(const QTextLayout& layout, qsizetype from, qsizetype length) {
    Span span;
    // Only glyph origins are compared, not glyph extents, so a span's right end is where its last
    // glyph starts.
    for (const QGlyphRun& run : layout.glyphRuns(static_cast<int>(from), static_cast<int>(length))) {
        for (const QPointF& position : run.positions()) {
            span.left = std::min(span.left, position.x());
            span.right = std::max(span.right, position.x());
        }
    }
    return span;
}

bool isPlacingMark(QChar unit) {
    return unit == QChar(0x200E) || unit == QChar(0x200F);
}

/// Where the characters of `part` stand in `text`, from `from` on, the invisible marks that keep names in
/// place (U+200E, U+200F) passed over; empty when it is not there.
std::vector<qsizetype> positionsOf(const QString& text, const QString& part, qsizetype from) {
    std::vector<qsizetype> read;
    // read holds the indices of the visible characters from `from` onward, so a part can match
    // across the marks. For example, in "a", U+200E, "b" the part "ab" matches at indices 0 and 2.
    for (qsizetype n = from; n < text.size(); ++n) {
        if (!isPlacingMark(text.at(n))) {
            read.push_back(n);
        }
    }
    // Tries each start among the visible characters, and the bound stops the window from running
    // past the end. An empty part matches at once and yields no positions, which the callers treat
    // as not found.
    for (std::size_t start = 0; start + static_cast<std::size_t>(part.size()) <= read.size(); ++start) {
        bool found = true;
        for (qsizetype k = 0; k < part.size() && found; ++k) {
            found = text.at(read[start + static_cast<std::size_t>(k)]) == part.at(k);
        }
        if (found) {
            return {read.begin() + static_cast<std::ptrdiff_t>(start),
                    read.begin() + static_cast<std::ptrdiff_t>(start) + part.size()};
        }
    }
    return {};
}

/// The span of the characters at `positions`, each drawn on its own.
Span drawnSpan(const QTextLayout& layout, const std::vector<qsizetype>& positions) {
    Span span;
    // Each character is measured alone, so characters of a part that bidi places apart still widen
    // the span to cover all of them.
    for (const qsizetype at : positions) {
        const Span character = drawnSpan(layout, at, 1);
        span.left = std::min(span.left, character.left);
        span.right = std::max(span.right, character.right);
    }
    return span;
}

}  // namespace

::testing::AssertionResult drawnInOrder(const QString& text, const QFont& font, const QStringList& parts) {
    return drawnInOrder(*oneLineLayout(text, font), text, parts);
}

::testing::AssertionResult drawnInOrder(const QTextLayout& layout, const QString& text,
                                        const QStringList& parts) {
    qsizetype from = 0;
    std::optional<Span> before;
    QString previous;
    for (const QString& part : parts) {
        // Searching only after the previous part makes the parts appear in the given order in the
        // text.
        const std::vector<qsizetype> at = positionsOf(text, part, from);
        if (at.empty()) {
            return ::testing::AssertionFailure()
                   << "\"" << part.toStdString() << "\" is not in \"" << text.toStdString() << "\"";
        }
        const Span span = drawnSpan(layout, at);
        // The test is strict: the previous part's rightmost origin must lie left of this part's
        // leftmost origin, so spans that touch or overlap fail.
        if (before && !(before->right < span.left)) {
            return ::testing::AssertionFailure()
                   << "\"" << part.toStdString() << "\" is drawn at " << span.left << ".." << span.right
                   << ", not right of \"" << previous.toStdString() << "\" at " << before->left << ".."
                   << before->right << ", in \"" << text.toStdString() << "\"";
        }
        before = span;
        previous = part;
        // from moves past the last character matched, so no character can serve two parts.
        from = at.back() + 1;
    }
    return ::testing::AssertionSuccess();
}

QString drawnLeftToRight(const QString& text, const QFont& font) {
    const auto layout = oneLineLayout(text, font);
    std::vector<std::pair<qreal, qsizetype>> drawn;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!isPlacingMark(text.at(at))) {
            drawn.emplace_back(drawnSpan(*layout, at, 1).left, at);
        }
    }
    // The stable sort keeps characters drawn at the same x in their text order.
    std::stable_sort(drawn.begin(), drawn.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QString read;
    for (const auto& [left, at] : drawn) {
        read += text.at(at);
    }
    return read;
}

QString asRead(const QString& text) {
    QString read = text;
    // Both mark kinds are removed wherever they stand; other characters, including other bidi
    // controls, stay.
    read.remove(QChar(0x200E));
    read.remove(QChar(0x200F));
    return read;
}

::testing::AssertionResult drawnRightToLeft(const QString& text, const QFont& font, const QString& part) {
    const std::vector<qsizetype> at = positionsOf(text, part, 0);
    // A single character has no neighbour to compare against, so a part shorter than two
    // characters fails as well.
    if (at.empty() || part.size() < 2) {
        return ::testing::AssertionFailure() << "\"" << part.toStdString() << "\" is not two characters of \""
                                             << text.toStdString() << "\"";
    }
    const auto layout = oneLineLayout(text, font);
    for (std::size_t n = 0; n + 1 < at.size(); ++n) {
        const Span character = drawnSpan(*layout, at[n], 1);
        const Span next = drawnSpan(*layout, at[n + 1], 1);
        // Each character's leftmost origin must lie right of the next character's rightmost
        // origin, as in a right-to-left word.
        if (!(next.right < character.left)) {
            return ::testing::AssertionFailure()
                   << "character " << n << " of \"" << part.toStdString()
                   << "\" is not drawn right of the next, in \"" << text.toStdString() << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tovra::test

#include "tests/app/support/views/ReadingOrder.hpp"

#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace tovra::test {
namespace {

/// `text` laid out on one line, left to right.
std::unique_ptr<QTextLayout> oneLineLayout(const QString& text, const QFont& font) {
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(1'000'000);
    layout->endLayout();
    return layout;
}

/// The leftmost and rightmost glyph origins of the characters `from`..`from + length`.
struct Span {
    qreal left = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
};

Span drawnSpan(const QTextLayout& layout, qsizetype from, qsizetype length) {
    Span span;
    for (const QGlyphRun& run : layout.glyphRuns(static_cast<int>(from), static_cast<int>(length))) {
        for (const QPointF& position : run.positions()) {
            span.left = std::min(span.left, position.x());
            span.right = std::max(span.right, position.x());
        }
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
        const qsizetype at = text.indexOf(part, from);
        if (at < 0) {
            return ::testing::AssertionFailure()
                   << "\"" << part.toStdString() << "\" is not in \"" << text.toStdString() << "\"";
        }
        const Span span = drawnSpan(layout, at, part.size());
        if (before && !(before->right < span.left)) {
            return ::testing::AssertionFailure()
                   << "\"" << part.toStdString() << "\" is drawn at " << span.left << ".." << span.right
                   << ", not right of \"" << previous.toStdString() << "\" at " << before->left << ".."
                   << before->right << ", in \"" << text.toStdString() << "\"";
        }
        before = span;
        previous = part;
        from = at + part.size();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult drawnRightToLeft(const QString& text, const QFont& font, const QString& part) {
    const qsizetype at = text.indexOf(part);
    if (at < 0 || part.size() < 2) {
        return ::testing::AssertionFailure() << "\"" << part.toStdString() << "\" is not two characters of \""
                                             << text.toStdString() << "\"";
    }
    const auto layout = oneLineLayout(text, font);
    for (qsizetype n = at; n + 1 < at + part.size(); ++n) {
        const Span character = drawnSpan(*layout, n, 1);
        const Span next = drawnSpan(*layout, n + 1, 1);
        if (!(next.right < character.left)) {
            return ::testing::AssertionFailure()
                   << "character " << (n - at) << " of \"" << part.toStdString()
                   << "\" is not drawn right of the next, in \"" << text.toStdString() << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tovra::test

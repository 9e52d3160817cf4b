/*
 * Draws a label's text cut to its width: one line cut by `middleElided`, or several lines broken
 * between words by `endElided` with the last one cut at its end. `setText` and `setMaximumLines`
 * drop the cached layout in `shown_`, and `shownText` lays the text out again only when the width
 * or font differs from the cached ones. `paintEvent`, `sizeHint` and `resizeEvent` all read the
 * text through `shownText` and `shownLines`. `sizeHint` records the line count it asked for, so
 * that `resizeEvent` asks for a new geometry only when the count at the new width differs.
 */
#include "app/shell/ElidedLabel.hpp"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

#include "app/model/BoundedQString.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/shell/ElidedInPlace.hpp"
#include "app/shell/MiddleElision.hpp"

namespace tovra::app {

ElidedLabel::ElidedLabel(const QString& text, TextStyle style, QWidget* parent,
                         std::optional<QFont::Weight> weight)
    : QWidget(parent) {
    setFont(textFont(style, weight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    // The comparison is made after `oneLine`, so setting the same text again keeps the cache and
    // asks for no new geometry or paint.
    const QString shown = oneLine(text);
    if (shown == text_) {
        return;
    }
    text_ = shown;
    shown_.reset();
    setAccessibleName(withoutPlacingMarks(text_));
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    // The cache holds for one width and font: resizing from 300 to 280 pixels, or a font change,
    // lays the text out again.
    if (!shown_ || shown_->width != width() || shown_->font != font()) {
        shown_ = Shown{width(), font(),
                       maximumLines_ == 1 ? middleElided(text_, font(), width(), 1)
                                          : endElided(text_, font(), width(), maximumLines_)};
    }
    return shown_->text;
}

void ElidedLabel::setMaximumLines(int lines) {
    // Zero or a negative count becomes 1, which selects the middle cut.
    maximumLines_ = std::max(1, lines);
    shown_.reset();
    updateGeometry();
    update();
}

int ElidedLabel::shownLines() const {
    // Before the label has a width, one line is counted and no layout is made.
    if (maximumLines_ == 1 || width() <= 0) {
        return 1;
    }
    // The lines are counted from their breaks, so "a\nb\nc" counts 3.
    return static_cast<int>(shownText().count(QLatin1Char('\n'))) + 1;
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The height follows the lines the text takes at the new width.
    if (maximumLines_ > 1 && shownLines() != hintedLines_) {
        updateGeometry();
    }
}

void ElidedLabel::setTone(TextTone tone) {
    setTextTone(*this, tone);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize ElidedLabel::sizeHint() const {
    hintedLines_ = shownLines();
    // The width is the whole text on one line, plus one; each extra line adds a line spacing, so 3
    // lines are the font height plus 2 line spacings.
    return {fontMetrics().horizontalAdvance(text_) + 1,
            fontMetrics().height() + (hintedLines_ - 1) * fontMetrics().lineSpacing()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // The label may shrink to three ellipses wide, or to its full text when that is narrower.
    return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3),
            sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Several lines come already broken.
    const int flags = maximumLines_ == 1 ? Qt::TextSingleLine : 0;
    painter.drawText(rect(), static_cast<int>(alignment_) | flags, shownText());
}

QString endElided(const QString& text, const QFont& font, int width, int lines) {
    // With no width to wrap to, the text comes back whole.
    if (width <= 0) {
        return text;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    // `createLine` gives an invalid line once the whole text is laid out, which ends the loop when
    // the text fits in fewer than `lines` lines.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Each line is drawn on its own: one that starts or ends inside a name keeps its marks whole.
        if (static_cast<int>(shown.size()) == lines - 1) {
            // The last line takes the rest of the text, cut to the width.
            shown << elidedInPlace(partInPlace(text, line.textStart(), text.size()), QFontMetrics(font),
                                   Qt::ElideRight, width);
            break;
        }
        qsizetype start = line.textStart();
        qsizetype end = start + line.textLength();
        // The layout's line holds the spaces it broke at; they are trimmed from both ends so that
        // a line is not drawn with a space before or after it.
        while (start < end && text.at(start).isSpace()) {
            ++start;
        }
        while (end > start && text.at(end - 1).isSpace()) {
            --end;
        }
        shown << partInPlace(text, start, end);
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

}  // namespace tovra::app

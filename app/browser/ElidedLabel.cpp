/*
 * Draws text of one or more lines that loses characters in the middle when it does not fit: a
 * single line goes through QFontMetrics::elidedText, several through middleElided, which halves
 * its way to the longest head-and-tail cut that wraps into maximumLines_. sizeHint records the
 * line count it asked for in hintedLines_, and resizeEvent asks for new geometry when the count at
 * the new width differs.
 */
#include "app/browser/ElidedLabel.hpp"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

#include "app/browser/FindingText.hpp"

namespace tovra::app {

ElidedLabel::ElidedLabel(const QString& text, TextStyle style, QWidget* parent,
                         std::optional<QFont::Weight> weight)
    : QWidget(parent) {
    setFont(textFont(style, weight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    const QString shown = oneLine(text);
    // Compared after oneLine, so a new text that cleans to the same string causes no relayout.
    if (shown == text_) {
        return;
    }
    text_ = shown;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    if (maximumLines_ == 1) {
        return fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
    }
    return middleElided(text_, font(), width(), maximumLines_);
}

void ElidedLabel::setMaximumLines(int lines) {
    // Zero or negative counts become 1.
    maximumLines_ = std::max(1, lines);
    updateGeometry();
    update();
}

int ElidedLabel::shownLines() const {
    // At zero or negative width nothing is laid out and one line is assumed.
    if (maximumLines_ == 1 || width() <= 0) {
        return 1;
    }
    return std::clamp(wrappedLineCount(text_, font(), width()), 1, maximumLines_);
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
    // The width asks for the whole text on one line; the height adds one lineSpacing per extra
    // line, so 3 lines ask for height plus two line spacings.
    return {fontMetrics().horizontalAdvance(text_) + 1,
            fontMetrics().height() + (hintedLines_ - 1) * fontMetrics().lineSpacing()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // At most three ellipsis widths wide, or the full text's width when that is narrower.
    return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3),
            sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int flags = maximumLines_ == 1 ? Qt::TextSingleLine : Qt::TextWrapAnywhere;
    painter.drawText(rect(), static_cast<int>(alignment_) | flags, shownText());
}

int wrappedLineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // createLine returns valid lines until the text is used up; giving each one the width is what
    // makes the text wrap there.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString middleElided(const QString& text, const QFont& font, int width, int lines) {
    if (width <= 0 || wrappedLineCount(text, font, width) <= lines) {
        return text;
    }
    // The most characters kept, half from each end, that still fit: found by halving.
    const QString ellipsis = QStringLiteral("…");
    const auto shortened = [&text, &ellipsis](qsizetype kept) {
        // kept 7 gives head 4 and tail 3: an odd character goes to the head.
        qsizetype head = (kept + 1) / 2;
        qsizetype tail = kept - head;
        // Never split a surrogate pair.
        if (head > 0 && text[head - 1].isHighSurrogate()) {
            --head;
        }
        if (tail > 0 && text[text.size() - tail].isLowSurrogate()) {
            --tail;
        }
        return text.left(head) + ellipsis + text.right(tail);
    };
    // tooMany starts at the whole text, just found not to fit; fits starts at 0, the ellipsis
    // alone, and is returned unchanged when no longer cut fits. Each step halves the gap until the
    // two are adjacent, so 40 characters tries 20, then 10 or 30, and so on.
    qsizetype fits = 0;
    qsizetype tooMany = text.size();
    while (tooMany - fits > 1) {
        const qsizetype kept = fits + (tooMany - fits) / 2;
        if (wrappedLineCount(shortened(kept), font, width) <= lines) {
            fits = kept;
        } else {
            tooMany = kept;
        }
    }
    return shortened(fits);
}

}  // namespace tovra::app

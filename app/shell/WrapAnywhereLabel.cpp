/*
 * A read-only QTextEdit that shows its text whole, or, with a maximum line count, elided in the
 * middle so that it fits those lines. Changes of text, line limit, width or font each call layOut,
 * which works out the shown string at the laid-out width and replaces the document only when that
 * string changed, then call updateGeometry. Layouts ask sizeHint, whose height comes from a
 * scratch document cached for one width. middleElision searches for the most characters that fit,
 * counting lines with wrappedLineCount, and a copy maps the selection back through the same ends.
 */
#include "app/shell/WrapAnywhereLabel.hpp"

#include <QEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>

namespace tovra::app {
namespace {

const QString kEllipsis = QStringLiteral("…");

QTextOption::WrapMode wrapModeFor(int maximumLines) {
    // An elided text is counted in lines wrapped anywhere, so it is laid out the same way.
    return maximumLines > 0 ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

QString joined(const QString& text, const ElidedEnds& ends) {
    // The shown text is head characters, one "…", then tail characters: "abcdefghij" with head 3
    // and tail 2 gives "abc…ij". Its length is head + 1 + tail, which the copy mapping relies on.
    return text.left(ends.head) + kEllipsis + text.right(ends.tail);
}

}  // namespace

WrapAnywhereLabel::WrapAnywhereLabel(const QString& text, TextStyle style, QWidget* parent,
                                     std::optional<QFont::Weight> weight)
    : QTextEdit(parent) {
    setFont(textFont(style, weight));
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // Line limit 0: wrap at words first, and anywhere only inside a word that is too long.
    setWordWrapMode(wrapModeFor(0));
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    // Ignored width keeps the label from widening its parent; Fixed height holds it to sizeHint's
    // height.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setSelectable(false);
    // Called last so that font and wrap mode are in place; shown_ is still null here, so setText
    // cannot return early.
    setText(text);
}

void WrapAnywhereLabel::setText(const QString& text) {
    // A null shown_ means nothing has been laid out yet, so even an unchanged text is laid out
    // then.
    if (text == text_ && !shown_.isNull()) {
        return;
    }
    text_ = text;
    setAccessibleName(text_);
    // The cached height belongs to the old text.
    cachedWidth_ = -1;
    layOut();
    updateGeometry();
}

void WrapAnywhereLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void WrapAnywhereLabel::setMaximumLines(int lines) {
    // A negative count is treated as 0, no limit.
    maximumLines_ = std::max(0, lines);
    setWordWrapMode(wrapModeFor(maximumLines_));
    cachedWidth_ = -1;
    layOut();
    updateGeometry();
}

QString WrapAnywhereLabel::shownAt(int width) const {
    // Before the first resize laidOutWidth_ is 0, so the full text is shown.
    if (maximumLines_ == 0 || width <= 0) {
        return text_;
    }
    const auto ends = middleElision(text_, font(), width, maximumLines_);
    return ends ? joined(text_, *ends) : text_;
}

int WrapAnywhereLabel::heightFor(int width) const {
    // One cache entry, keyed by width; the setters and a font change reset it to -1.
    if (width != cachedWidth_) {
        // Laid out in its own document, so measuring never touches the text on screen.
        QTextDocument scratch;
        scratch.setDefaultFont(font());
        scratch.setDocumentMargin(0);
        QTextOption option;
        option.setWrapMode(wrapModeFor(maximumLines_));
        scratch.setDefaultTextOption(option);
        scratch.setPlainText(shownAt(width));
        scratch.setTextWidth(width);
        cachedWidth_ = width;
        // Rounded up, so a fractional height never cuts off the last line.
        cachedHeight_ = static_cast<int>(std::ceil(scratch.size().height()));
    }
    return cachedHeight_;
}

void WrapAnywhereLabel::layOut() {
    const QString shown = shownAt(laidOutWidth_);
    // Setting an unchanged string again would replace the document for nothing, for example on a
    // resize that keeps the same elision.
    if (shown == shown_ && !shown_.isNull()) {
        return;
    }
    shown_ = shown;
    setPlainText(shown_);
}

QSize WrapAnywhereLabel::sizeHint() const {
    // Before the first layout there is no width yet: a guess, corrected by the first resize.
    return {0, heightFor(laidOutWidth_ > 0 ? laidOutWidth_ : 300)};
}

QSize WrapAnywhereLabel::minimumSizeHint() const {
    // The same as sizeHint, so the layout never squeezes the wrapped text below its height.
    return sizeHint();
}

void WrapAnywhereLabel::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    const int width = viewport()->width();
    // Only a change of width relayouts; a height change caused by updateGeometry does not, so the
    // two cannot call each other without end.
    if (width != laidOutWidth_) {
        laidOutWidth_ = width;
        layOut();
        updateGeometry();
    }
}

void WrapAnywhereLabel::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        cachedWidth_ = -1;
        // Cleared so that layOut sets the text again even when the shown string is unchanged.
        shown_ = QString();
        layOut();
        updateGeometry();
    }
}

void WrapAnywhereLabel::wheelEvent(QWheelEvent* event) {
    // An ignored wheel event goes on to the parent.
    event->ignore();
}

QMimeData* WrapAnywhereLabel::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    // The same arguments as shownAt at laidOutWidth_, so these ends describe shown_.
    const auto ends = maximumLines_ > 0 && laidOutWidth_ > 0
                          ? middleElision(text_, font(), laidOutWidth_, maximumLines_)
                          : std::nullopt;
    if (!ends || !cursor.hasSelection()) {
        return QTextEdit::createMimeDataFromSelection();
    }
    // A position in the shown text, mapped into the full text; the "…" stands for the hidden middle.
    const auto full = [&](qsizetype at) {
        // In "abc…ij" from "abcdefghij" (head 3, tail 2), a selection from 2 to 5, "c…i", maps to
        // 2 and 10 - 2 + (5 - 3 - 1) = 9, copying "cdefghi".
        return at <= ends->head ? at : text_.size() - ends->tail + (at - ends->head - 1);
    };
    const qsizetype start = full(cursor.selectionStart());
    auto* data = new QMimeData;
    data->setText(text_.mid(start, full(cursor.selectionEnd()) - start));
    return data;
}

int wrappedLineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line takes as much text as fits in the width; the loop ends when no text is left.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

std::optional<ElidedEnds> middleElision(const QString& text, const QFont& font, int width, int lines) {
    // No elision when there is no width or when the whole text already fits.
    if (width <= 0 || wrappedLineCount(text, font, width) <= lines) {
        return std::nullopt;
    }
    const auto ends = [&text](qsizetype kept) {
        // An odd count gives the extra character to the head: 7 keeps 4 and 3.
        ElidedEnds result{(kept + 1) / 2, kept - (kept + 1) / 2};
        // Never split a surrogate pair.
        if (result.head > 0 && text[result.head - 1].isHighSurrogate()) {
            // The result may keep one character fewer than asked, so that a pair stays whole.
            --result.head;
        }
        if (result.tail > 0 && text[text.size() - result.tail].isLowSurrogate()) {
            --result.tail;
        }
        return result;
    };
    // The most characters kept that still fit: found by halving.
    qsizetype fits = 0;
    // Invariant: fits always fits and tooMany does not (the whole text was just shown not to fit);
    // the loop stops when they are adjacent. A 100-character text is tried at 50 first.
    qsizetype tooMany = text.size();
    while (tooMany - fits > 1) {
        const qsizetype kept = fits + (tooMany - fits) / 2;
        if (wrappedLineCount(joined(text, ends(kept)), font, width) <= lines) {
            fits = kept;
        } else {
            tooMany = kept;
        }
    }
    return ends(fits);
}

// The same elision as a string.
QString middleElided(const QString& text, const QFont& font, int width, int lines) {
    const auto ends = middleElision(text, font, width, lines);
    return ends ? joined(text, *ends) : text;
}

}  // namespace tovra::app

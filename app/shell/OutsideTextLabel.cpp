/*
 * A QLabel subclass that measures, draws and hit-tests its text itself, through one QTextLayout
 * held in a mutable cache. The cache is cleared when the text, font, alignment or line limit
 * changes, and the layout is rebuilt when a different width is asked for. Size hints, painting,
 * clicks and selection all go through layoutAt, so they see the same text, which may be
 * middle-elided. The selection is kept as anchor and cursor positions in the full text, and inText
 * and inShown map between those and positions in the shown text around the "…".
 */
#include "app/shell/OutsideTextLabel.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include "app/model/L10n.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/shell/FocusRing.hpp"

namespace tovra::app {
namespace {

/// Wider than any line the label is ever given: the width of "one line".
constexpr int kUnwrapped = 1'000'000;
/// How many average characters the label asks for at most, and at least.
constexpr int kPreferredCharacters = 80;
// With an average character width of 7 pixels, the label asks for at most 560 and at least 56
// pixels of text width.
constexpr int kMinimumCharacters = 8;
/// The width a label that takes its height from its last width guesses before it has one.
constexpr int kFirstWidthGuess = 300;

/// The text with its line breaks as a text layout takes them, character for character, so positions in
/// it are positions in the text.
QString withLayoutBreaks(const QString& text) {
    QString shown = text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        // QTextLayout breaks lines at LineSeparator, so each "\n" is turned into one.
        if (c == u'\n') {
            shown[i] = QChar::LineSeparator;
        } else if (c == u'\r') {
            // "\r\n" is one break: the "\r" takes no room.
            const bool pair = i + 1 < shown.size() && shown.at(i + 1) == u'\n';
            // A lone "\r" is a break too. Before "\n" it becomes a zero-width space so the pair
            // breaks once: "a\r\nb" becomes a, U+200B, U+2028, b, still four characters.
            shown[i] = pair ? QChar(0x200B) : QChar::LineSeparator;
        }
    }
    return shown;
}

/// Lays `text` out in lines of at most `width`, one under the other; returns the height.
qreal layOut(QTextLayout& layout, const QString& text, const QFont& font, Qt::Alignment alignment,
             QTextOption::WrapMode wrap, int width) {
    layout.setText(text);
    layout.setFont(font);
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line's height includes its leading, and lines are stacked from y 0, so the sum
        // returned is the full height of the text.
        line.setLeadingIncluded(true);
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

}  // namespace

// Plain text format shows any markup as written. Word wrap makes QLabel mark the label as having
// height for width, so layouts call heightForWidth.
OutsideTextLabel::OutsideTextLabel(const QString& text, TextStyle style, QWidget* parent,
                                   std::optional<QFont::Weight> weight)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(textFont(style, weight));
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

OutsideTextLabel::~OutsideTextLabel() {
    delete ring_;
}

// Turning selection off drops the selection and repaints. Either way followFocus runs, so the ring
// goes once the label can no longer be selected.
void OutsideTextLabel::setSelectable(bool selectable) {
    selectable_ = selectable;
    setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    if (selectable) {
        setCursor(Qt::IBeamCursor);
    } else {
        unsetCursor();
        anchor_ = cursor_ = 0;
        update();
    }
    followFocus();
}

// Negative limits count as 0, which means no limit, since layoutAt elides only when the limit is
// above 0. Any limit also switches wrapping to anywhere.
void OutsideTextLabel::setMaximumLines(int lines) {
    maximumLines_ = std::max(0, lines);
    updateGeometry();
    update();
}

// The Ignored horizontal policy lets the layout give the label any width. The Fixed vertical
// policy makes it take exactly the height its hint gives for the last width it had.
void OutsideTextLabel::setHeightFromLastWidth(bool on) {
    heightFromLastWidth_ = on;
    setSizePolicy(on ? QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed)
                     : QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    updateGeometry();
}

// Lays out at the current width first, because which text is shown depends on the elision chosen
// for that width.
QString OutsideTextLabel::shownText() const {
    static_cast<void>(layoutAt(textWidth()));
    return cache_.shown;
}

// The positions are in the full text, so a selection across the "…" includes the hidden middle,
// which then passes through withoutPlacingMarks.
QString OutsideTextLabel::selectedText() const {
    followText();
    const int from = std::min(anchor_, cursor_);
    return withoutPlacingMarks(text().mid(from, std::max(anchor_, cursor_) - from));
}

void OutsideTextLabel::setWholeCopy(const QString& text) {
    wholeCopy_ = text;
}

// followText runs first, so a text that changed since the last layout resets the positions before
// they are set to span it.
void OutsideTextLabel::selectAll() {
    if (!selectable_) {
        return;
    }
    followText();
    anchor_ = 0;
    cursor_ = static_cast<int>(text().size());
    update();
}

// Takes positions in the shown text, clamps them to its length, and stores them as full-text
// positions.
void OutsideTextLabel::selectShown(int start, int end) {
    if (!selectable_) {
        return;
    }
    const int shown = static_cast<int>(shownText().size());
    anchor_ = inText(std::clamp(start, 0, shown));
    cursor_ = inText(std::clamp(end, 0, shown));
    update();
}

int OutsideTextLabel::lineCount() const {
    return layoutAt(textWidth()).lineCount();
}

// The contents width less the label's margin on both sides.
int OutsideTextLabel::textWidth() const {
    return contentsRect().width() - 2 * margin();
}

// Only the text, font, alignment and limit are compared. Any change discards the whole cache
// (layout, heights, single-line width) and resets the selection. anchor_ and cursor_ are reset
// through a const_cast because this runs from const methods.
void OutsideTextLabel::followText() const {
    const QString current = text();
    if (current == cache_.text && font() == cache_.font && alignment() == cache_.alignment &&
        maximumLines_ == cache_.maximumLines) {
        return;
    }
    cache_ = Cache{};
    cache_.text = current;
    cache_.font = font();
    cache_.alignment = alignment();
    cache_.maximumLines = maximumLines_;
    auto* self = const_cast<OutsideTextLabel*>(this);
    self->anchor_ = self->cursor_ = 0;
}

// Rebuilds only when there is no layout yet or the width differs from the one it was built at.
// Asking for two widths in turn rebuilds each time, though their heights stay in the map.
const QTextLayout& OutsideTextLabel::layoutAt(int textWidth) const {
    followText();
    if (cache_.layout == nullptr || cache_.layoutWidth != textWidth) {
        // kUnwrapped is never elided, so the single-line width is measured on the whole text.
        cache_.ends = cache_.maximumLines > 0 && textWidth != kUnwrapped
                          ? middleElision(cache_.text, cache_.font, textWidth, cache_.maximumLines)
                          : std::nullopt;
        cache_.shown = cache_.ends ? joinedEnds(cache_.text, *cache_.ends) : cache_.text;
        // An elided text is counted in lines wrapped anywhere, so it is laid out the same way.
        const auto wrap =
            cache_.maximumLines > 0 ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
        cache_.layout = std::make_unique<QTextLayout>();
        const qreal height = layOut(*cache_.layout, withLayoutBreaks(cache_.shown), cache_.font,
                                    cache_.alignment, wrap, textWidth);
        cache_.layoutWidth = textWidth;
        // Heights outlive the layout they came from, so textHeightAt can answer for a width
        // already seen without laying out again.
        cache_.heights[textWidth] = static_cast<int>(std::ceil(height));
        // At kUnwrapped, the widest line is the width the text takes on one line, or the width of
        // its widest paragraph when it holds breaks.
        if (textWidth == kUnwrapped) {
            qreal widest = 0;
            for (int i = 0; i < cache_.layout->lineCount(); ++i) {
                widest = std::max(widest, cache_.layout->lineAt(i).naturalTextWidth());
            }
            cache_.singleLineWidth = static_cast<int>(std::ceil(widest));
        }
    }
    return *cache_.layout;
}

// Example: a 20-character text with head 4 and tail 3 shows as 8 characters. Shown positions up to
// 4 stay the same, position 5 (just after the "…") maps to 17, and 6 maps to 18.
int OutsideTextLabel::inText(int shownPosition) const {
    const auto& ends = cache_.ends;
    if (!ends || shownPosition <= ends->head) {
        return shownPosition;
    }
    // Past the "…": in the tail.
    return static_cast<int>(cache_.text.size() - ends->tail +
                            std::max<qsizetype>(0, shownPosition - ends->head - 1));
}

// With head 4 and tail 3 of 20, text position 10 (hidden) maps to 4 as a start and 5 as an end,
// and 18 maps to 6.
int OutsideTextLabel::inShown(int textPosition, bool end) const {
    const auto& ends = cache_.ends;
    if (!ends || textPosition <= ends->head) {
        return textPosition;
    }
    const qsizetype tailStart = cache_.text.size() - ends->tail;
    if (textPosition >= tailStart) {
        return static_cast<int>(ends->head + 1 + (textPosition - tailStart));
    }
    // In the hidden middle: at the "…", which a range over it takes in.
    return static_cast<int>(end ? ends->head + 1 : ends->head);
}

// Heights are remembered per width until followText clears them on a change.
int OutsideTextLabel::textHeightAt(int textWidth) const {
    followText();
    if (const auto known = cache_.heights.find(textWidth); known != cache_.heights.end()) {
        return known->second;
    }
    // Laying out is the costly part: each width once, and the last one is kept for painting.
    static_cast<void>(layoutAt(textWidth));
    return cache_.heights.at(textWidth);
}

// The text width is what remains after the contents margins and the label margin on both sides;
// the same amounts are added back to the height.
int OutsideTextLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int textWidth = width - margins.left() - margins.right() - 2 * margin();
    return textHeightAt(textWidth) + margins.top() + margins.bottom() + 2 * margin();
}

QSize OutsideTextLabel::sizeHint() const {
    // In this mode the width hint is 0, and the height follows the last width the label was
    // resized to, or 300 before its first resize.
    if (heightFromLastWidth_) {
        return {0, heightForWidth(lastWidth_ > 0 ? lastWidth_ : kFirstWidthGuess)};
    }
    followText();
    // Only a layout at kUnwrapped sets singleLineWidth, so this lays out once unwrapped.
    if (!cache_.singleLineWidth) {
        static_cast<void>(layoutAt(kUnwrapped));
    }
    const QMargins margins = contentsMargins();
    const int extraWidth = margins.left() + margins.right() + 2 * margin();
    // The single-line width, capped at 80 average characters and kept at least 1: a 1200-pixel
    // line with a 7-pixel average character gives 560.
    const int textWidth = std::max(
        1, std::min(*cache_.singleLineWidth, fontMetrics().averageCharWidth() * kPreferredCharacters));
    return {textWidth + extraWidth, heightForWidth(textWidth + extraWidth)};
}

QSize OutsideTextLabel::minimumSizeHint() const {
    const QSize preferred = sizeHint();
    if (heightFromLastWidth_) {
        return preferred;
    }
    const QMargins margins = contentsMargins();
    const int extraWidth = margins.left() + margins.right() + 2 * margin();
    // At most 8 average characters plus margins, and never more than the preferred width.
    const int width =
        std::min(preferred.width(), fontMetrics().averageCharWidth() * kMinimumCharacters + extraWidth);
    // As QLabel does: the height of the text unwrapped.
    return {width, std::min(preferred.height(),
                            textHeightAt(kUnwrapped) + margins.top() + margins.bottom() + 2 * margin())};
}

// Top alignment leaves the offset at 0. Centring and bottom alignment shift the text by the spare
// height, but never upward when the text is taller than the area.
QPointF OutsideTextLabel::textOrigin() const {
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const int height = textHeightAt(area.width());
    int offset = 0;
    if (alignment() & Qt::AlignVCenter) {
        offset = std::max(0, (area.height() - height) / 2);
    } else if (alignment() & Qt::AlignBottom) {
        offset = std::max(0, area.height() - height);
    }
    return QPointF(area.left(), area.top() + offset);
}

void OutsideTextLabel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QTextLayout& layout = layoutAt(textWidth());
    painter.setPen(palette().color(foregroundRole()));
    QList<QTextLayout::FormatRange> selections;
    // The range is mapped to shown positions; an end in the hidden middle is widened to cover the
    // "…".
    if (anchor_ != cursor_) {
        QTextLayout::FormatRange selection;
        selection.start = inShown(std::min(anchor_, cursor_), false);
        selection.length = inShown(std::max(anchor_, cursor_), true) - selection.start;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(selection);
    }
    // Only the lines in the part to paint (a long text in a scrolling pane is mostly out of view).
    layout.draw(&painter, textOrigin(), selections, QRectF(event->rect()));
}

void OutsideTextLabel::followFocus() {
    // As the style shows the focus of every other control: once the keyboard has moved it in the window.
    const bool shows = selectable_ && hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    // The ring exists only while it should show: it is created when it starts to show and deleted
    // when it stops.
    if (shows && ring_ == nullptr) {
        ring_ = new FocusRing(*this);
    } else if (!shows) {
        delete ring_;
    }
}

void OutsideTextLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font changes every measurement, so the layout is asked for new hints; followText sees
    // the different font on its next call and clears the cache.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
}

void OutsideTextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Only a change of width asks for new geometry. A resize that changes only the height does not
    // ask again, which keeps the height change from feeding itself.
    if (heightFromLastWidth_ && event->size().width() != lastWidth_) {
        lastWidth_ = event->size().width();
        updateGeometry();
    }
}

// The first line whose bottom is below the point takes it, and points below the text fall to the
// last line. The result is a position in the shown text, which callers pass through inText; with
// no lines it is 0.
int OutsideTextLabel::positionAt(const QPoint& point) const {
    const QTextLayout& layout = layoutAt(textWidth());
    const QPointF inText = QPointF(point) - textOrigin();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (inText.y() < line.y() + line.height() || i == layout.lineCount() - 1) {
            return line.xToCursor(inText.x());
        }
    }
    return 0;
}

// A left press collapses the selection at the pressed position and starts a drag. Other buttons,
// and presses on a label that cannot select, go to QWidget.
void OutsideTextLabel::mousePressEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    anchor_ = cursor_ = inText(positionAt(event->position().toPoint()));
    dragging_ = true;
    update();
    event->accept();
}

void OutsideTextLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    cursor_ = inText(positionAt(event->position().toPoint()));
    update();
    event->accept();
}

void OutsideTextLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    // A finished drag is copied to the selection clipboard, where the platform has one.
    copySelection(QClipboard::Selection);
    event->accept();
}

void OutsideTextLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Word bounds are found in the laid-out text, whose positions match the shown text one for
    // one; a position already at a boundary starts the word there.
    const int position = positionAt(event->position().toPoint());
    const QString shown = cache_.layout->text();
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
    words.setPosition(position);
    const qsizetype start = words.isAtBoundary() ? position : words.toPreviousBoundary();
    words.setPosition(position);
    const qsizetype end = words.toNextBoundary();
    anchor_ = inText(static_cast<int>(std::max<qsizetype>(0, start)));
    // toNextBoundary gives -1 at the end of the text, and the word then runs to the end.
    cursor_ = inText(static_cast<int>(end < 0 ? shown.size() : end));
    copySelection(QClipboard::Selection);
    update();
    event->accept();
}

void OutsideTextLabel::keyPressEvent(QKeyEvent* event) {
    // The Copy shortcut goes to the main clipboard, unlike mouse selections.
    if (selectable_ && event->matches(QKeySequence::Copy)) {
        copySelection(QClipboard::Clipboard);
        event->accept();
    } else if (selectable_ && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void OutsideTextLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!selectable_) {
        event->ignore();
        return;
    }
    // The menu deletes itself when closed, so building a new one each time leaves nothing behind.
    // Copy is disabled while nothing is selected.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(L10n::text(QStringLiteral("action.copy")), this,
                                    [this] { copySelection(QClipboard::Clipboard); });
    copy->setEnabled(anchor_ != cursor_);
    menu->addAction(L10n::text(QStringLiteral("action.selectAll")), this, [this] { selectAll(); });
    menu->popup(event->globalPos());
    event->accept();
}

// QLabel's own focus handling would build its text document, which this label never uses.
void OutsideTextLabel::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // followFocus runs after the base handler, so hasFocus already reports the new state.
    followFocus();
}

void OutsideTextLabel::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    followFocus();
    // As a text field does: a selection goes when the focus moves on, not when a menu or another window
    // takes it for a while.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason &&
        anchor_ != cursor_) {
        anchor_ = cursor_;
        update();
    }
}

void OutsideTextLabel::copySelection(QClipboard::Mode mode) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Nothing is copied when the selection is empty, nor to a selection clipboard the platform
    // lacks.
    if (anchor_ == cursor_ || (mode == QClipboard::Selection && !clipboard->supportsSelection())) {
        return;
    }
    // A selection of the whole text copies wholeCopy_ instead, when one has been set.
    const bool whole = std::min(anchor_, cursor_) == 0 && std::max(anchor_, cursor_) == text().size();
    clipboard->setText(whole && !wholeCopy_.isEmpty() ? wholeCopy_ : selectedText(), mode);
}

// A label for panes whose width the layout decides: it takes its height from its last width
// instead of asking for a width of its own.
OutsideTextLabel* paneLabel(const QString& text, TextStyle style, QWidget* parent,
                            std::optional<QFont::Weight> weight) {
    auto* label = new OutsideTextLabel(text, style, parent, weight);
    label->setHeightFromLastWidth(true);
    return label;
}

}  // namespace tovra::app

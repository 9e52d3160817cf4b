/*
 * Paints each row itself rather than through the style: a rounded accent wash when highlighted, a
 * ring when focused, then a symbol and a one-line title elided at the right. Hover is tracked by
 * hand in the enter and leave events. isHighlighted and showsFocusRing both require the row to be
 * enabled, so a disabled row shows neither mark. Return and Enter click the row in keyPressEvent,
 * and other keys go to QAbstractButton.
 */
#include "app/shell/MenuRow.hpp"

#include <QKeyEvent>
#include <QPainter>

#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// All sizes are in pixels. The symbol sits in an 18-pixel slot 8 pixels from the left edge, the
// title starts 8 pixels after the slot, and 5 pixels pad the top and bottom.
constexpr int kSymbolFrame = 18;
constexpr int kSymbolGap = 8;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 5;
constexpr qreal kCornerRadius = 6;
constexpr qreal kFocusRingWidth = 2;

}  // namespace

MenuRow::MenuRow(QString symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

bool MenuRow::isHighlighted() const {
    return isEnabled() && hovering_;
}

bool MenuRow::showsFocusRing() const {
    return isEnabled() && hasFocus();
}

// The width is both paddings, the slot, the gap and the full title; for a 100-pixel title that is
// 16 + 18 + 8 + 100 = 142. The height is the taller of the font and the slot, plus 10.
QSize MenuRow::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {2 * kHorizontalPadding + kSymbolFrame + kSymbolGap + metrics.horizontalAdvance(text()),
            2 * kVerticalPadding + std::max(metrics.height(), kSymbolFrame)};
}

void MenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(kDisabledOpacity);
    }
    if (isHighlighted()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accentColor(palette()), 0.15));
        painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    }
    if (showsFocusRing()) {
        painter.setPen(QPen(accentColor(palette()), kFocusRingWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so insetting by half its width keeps the 2-pixel ring
        // inside the widget. The radius shrinks by the same amount so the ring follows the wash's
        // corners.
        const qreal inset = kFocusRingWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius - inset,
                                kCornerRadius - inset);
    }
    // Colours of the active group: the row's opacity alone marks it disabled.
    const QColor ink = palette().color(QPalette::Active, QPalette::WindowText);
    // The symbol is no larger than the slot and no more than 2 pixels taller than the font, and it
    // is centred in the slot both ways.
    const int symbolSize = std::min(kSymbolFrame, fontMetrics().height() + 2);
    const QRect symbolFrame(kHorizontalPadding, 0, kSymbolFrame, height());
    painter.drawPixmap(symbolFrame.x() + (kSymbolFrame - symbolSize) / 2, (height() - symbolSize) / 2,
                       SymbolIcons::pixmap(symbol_, ink, symbolSize, devicePixelRatioF()));
    painter.setPen(ink);
    // The title gets what is left to the right of the slot and the gap, less the right padding,
    // and is elided to fit on one line instead of wrapping.
    const QRect titleArea(symbolFrame.right() + 1 + kSymbolGap, 0,
                          width() - symbolFrame.right() - 1 - kSymbolGap - kHorizontalPadding, height());
    painter.drawText(titleArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, titleArea.width()));
}

void MenuRow::keyPressEvent(QKeyEvent* event) {
    // The event is accepted whether or not the row clicks, so these keys stop here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled()) {
            click();
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Each hover change repaints, because paintEvent reads hovering_ through isHighlighted.
void MenuRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace tovra::app

/*
 * Draws a capsule label: a translucent rounded fill in the tint, an optional symbol at 0.8 of the
 * font's line height, then the text in the tint, elided at the end when it does not fit. The
 * widget and list delegates share `pillSize` and `paintPill`, so both measure and draw the same
 * way. The widget only holds text, symbol and tint, and asks for new geometry when the text or
 * symbol change.
 */
#include "app/shell/Pill.hpp"

#include <QEvent>
#include <QPainter>

#include <cmath>

#include "app/shell/SymbolIcons.hpp"
#include "app/shell/TextStyles.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

Pill::Pill(QString text, std::optional<QString> symbol, QColor tint, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), symbol_(std::move(symbol)), tint_(tint) {
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void Pill::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text_);
    contentChanged();
}

void Pill::setSymbol(const std::optional<QString>& symbol) {
    symbol_ = symbol;
    contentChanged();
}

// Only the colour changes, so the size stays and a repaint is enough.
void Pill::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

int Pill::symbolSize() const {
    // The symbol at a small scale: a little below the text's height.
    return qRound(fontMetrics().height() * 0.8);
}

QSize Pill::sizeHint() const {
    return pillSize(font(), text_, symbol_.has_value());
}

// Shrinks to the padding, the symbol and one ellipsis, but never past the full hint: with no
// symbol and a 14-pixel ellipsis, 2·6 + 14 = 26 pixels.
QSize Pill::minimumSizeHint() const {
    const QSize full = sizeHint();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
    return {
        std::min(full.width(), 2 * kHorizontalPadding + (symbol_ ? symbolSize() + kSpacing : 0) + ellipsis),
        full.height()};
}

void Pill::contentChanged() {
    updateGeometry();
    update();
}

// A new font changes the metrics that both size hints are read from.
void Pill::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPill(painter, rect(), font(), text_, symbol_, tint_, devicePixelRatioF());
}

QFont pillFont() {
    return textFont(TextStyle::caption2, QFont::Medium);
}

QSize pillSize(const QFont& font, const QString& text, bool hasSymbol) {
    const QFontMetricsF metrics(font);
    // The advance is rounded up, the same way `paintPill` tests the fit, so a pill at its hinted
    // size draws its text without eliding it.
    int width = 2 * Pill::kHorizontalPadding + static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
    int height = QFontMetrics(font).height();
    if (hasSymbol) {
        // The same 0.8 scale that `symbolSize` and `paintPill` use; the three must stay in step.
        const int symbol = qRound(height * 0.8);
        width += symbol + Pill::kSpacing;
        height = std::max(height, symbol);
    }
    return {width, height + 2 * Pill::kVerticalPadding};
}

void paintPill(QPainter& painter, const QRect& area, const QFont& font, const QString& text,
               const std::optional<QString>& symbol, const QColor& tint, qreal devicePixelRatio) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(area);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint, 0.12));
    // A radius of half the height rounds both ends fully.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    const QFontMetrics metrics(font);
    int x = area.x() + Pill::kHorizontalPadding;
    if (symbol) {
        // The symbol at a small scale: a little below the text's height.
        const int side = qRound(metrics.height() * 0.8);
        painter.drawPixmap(x, area.y() + (area.height() - side) / 2,
                           SymbolIcons::pixmap(*symbol, tint, side, devicePixelRatio));
        x += side + Pill::kSpacing;
    }
    // The text gets what is left after the right padding, clamped at zero when the area is
    // narrower than the padding and symbol.
    const QRect textArea(x, area.y(), std::max(0, area.right() + 1 - x - Pill::kHorizontalPadding),
                         area.height());
    painter.setFont(font);
    painter.setPen(tint);
    const bool fits = std::ceil(QFontMetricsF(font).horizontalAdvance(text)) <= textArea.width();
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fits ? text : metrics.elidedText(text, Qt::ElideRight, textArea.width()));
    painter.restore();
}

}  // namespace tovra::app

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
    setFont(textFont(TextStyle::caption2, QFont::Medium));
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

void Pill::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

int Pill::symbolSize() const {
    // The symbol at a small scale: a little below the text's height.
    return qRound(fontMetrics().height() * 0.8);
}

int Pill::textWidth() const {
    // Rounded up, so that a pill at its size hint never elides its own text.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
}

QSize Pill::sizeHint() const {
    int width = 2 * kHorizontalPadding + textWidth();
    int height = fontMetrics().height();
    if (symbol_) {
        width += symbolSize() + kSpacing;
        height = std::max(height, symbolSize());
    }
    return {width, height + 2 * kVerticalPadding};
}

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

void Pill::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint_, 0.12));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    int x = kHorizontalPadding;
    if (symbol_) {
        const int side = symbolSize();
        painter.drawPixmap(x, (height() - side) / 2,
                           SymbolIcons::pixmap(*symbol_, tint_, side, devicePixelRatioF()));
        x += side + kSpacing;
    }
    const QRect textArea(x, 0, std::max(0, width() - x - kHorizontalPadding), height());
    painter.setPen(tint_);
    const QString shown = textWidth() <= textArea.width()
                              ? text_
                              : fontMetrics().elidedText(text_, Qt::ElideRight, textArea.width());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

}  // namespace tovra::app

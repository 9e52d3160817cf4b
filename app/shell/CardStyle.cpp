/*
 * Draws a rounded card whose layout margins reserve room for a shadow around the panel. The
 * constructor sets the margins, and paintEvent derives the panel rectangle from the same shadow
 * constants, so content lands inside the drawn panel.
 */
#include "app/shell/CardStyle.hpp"

#include <QPainter>

#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Room around the panel for its shadow, which falls 2 points down with a radius of 6.
constexpr int kShadowSide = 3;
constexpr int kShadowTop = 2;
constexpr int kShadowBottom = 5;

}  // namespace

CardStyle::CardStyle(qreal padding, QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    const int inset = qRound(padding);
    // The padding is rounded to whole pixels, then the shadow room is added. A padding of 10 gives
    // margins of 13, 12, 13 and 15 (left, top, right, bottom).
    layout_->setContentsMargins(inset + kShadowSide, inset + kShadowTop, inset + kShadowSide,
                                inset + kShadowBottom);
    layout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CardStyle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(kShadowSide, kShadowTop, -kShadowSide, -kShadowBottom);

    painter.setPen(Qt::NoPen);
    // Three nearly transparent rounded rects, each 1.5 pixels wider than the last and shifted 2
    // pixels down, overlap so the shadow is darkest next to the panel and fades outward.
    for (int step = 1; step <= 3; ++step) {
        const qreal spread = step * 1.5;
        painter.setBrush(QColor(0, 0, 0, 4));
        painter.drawRoundedRect(panel.adjusted(-spread / 2, -spread / 2 + 2, spread / 2, spread / 2 + 2),
                                kCornerRadius + spread / 2, kCornerRadius + spread / 2);
    }

    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), 0.07), 1));
    // The half-pixel inset puts the 1-pixel border fully inside the panel, at 7% of the text
    // colour's opacity.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

}  // namespace tovra::app

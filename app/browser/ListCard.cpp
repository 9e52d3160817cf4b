/*
 * Paints the rounded card that lies behind row lists, using the base colour with a faint border.
 */
#include "app/browser/ListCard.hpp"

#include "app/shell/CardStyle.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

void paintListCard(QWidget& widget) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel pen on whole pixels, so the border is not clipped
    // at the widget's edges.
    const QRectF card = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(widget.palette().color(QPalette::Base));
    painter.setPen(QPen(withOpacity(widget.palette().color(QPalette::WindowText), 0.07), 1));
    painter.drawRoundedRect(card, CardStyle::kCornerRadius, CardStyle::kCornerRadius);
}

}  // namespace tovra::app

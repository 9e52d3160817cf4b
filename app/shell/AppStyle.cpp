/*
 * Overrides two hooks of a Fusion proxy style. sizeFromContents widens push buttons that carry a
 * label. drawPrimitive paints a secondary-colour outline over Fusion's check box indicator when
 * the box does not have keyboard focus.
 */
#include "app/shell/AppStyle.hpp"

#include <QPainter>
#include <QStyleOptionButton>

#include "app/shell/Tints.hpp"

namespace tovra::app {

AppStyle::AppStyle() : QProxyStyle(QStringLiteral("Fusion")) {
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Only labelled buttons grow; icon-only buttons keep Fusion's width. With kButtonLabelPadding
    // at 8, a labelled button gains 16 pixels.
    if (type == CT_PushButton) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button != nullptr && !button->text.isEmpty()) {
            result.rwidth() += 2 * kButtonLabelPadding;
        }
    }
    return result;
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool keyboardFocus =
        option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange);
    // A check box with keyboard focus keeps Fusion's own focused drawing; every other primitive is
    // left untouched.
    if (element != PE_IndicatorCheckBox || keyboardFocus) {
        return;
    }
    // Over Fusion's outline, on the same square, so its fill and its mark stay as they are.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel shift centres the 1-pixel pen on pixel rows, and adjusted(0, 0, -1, -1) keeps
    // the right and bottom edges inside the indicator's rect.
    painter->translate(0.5, 0.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(secondaryColor(option->palette), 1));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

}  // namespace tovra::app

/*
 * Builds one style sheet from the fill, its lighter and darker tones and faded variants, and
 * applies it to the button.
 */
#include "app/shell/ProminentButton.hpp"

#include "app/shell/Tints.hpp"

namespace tovra::app {

void makeProminent(QPushButton& button, std::optional<QColor> tint) {
    const QPalette& palette = button.palette();
    const QColor fill = tint.value_or(accentColor(palette));
    // A one-colour border in every state keeps the button's size when the ring comes and goes.
    const QString sheet =
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 6px;"
            " padding: 4px 14px; }"
            "QPushButton:hover { background: %2; border-color: %2; }"
            "QPushButton:pressed { background: %3; border-color: %3; }"
            "QPushButton:focus { border-color: %4; }"
            "QPushButton:disabled { background: %5; border-color: %5; color: %6; }")
            .arg(cssColor(fill), cssColor(fill.lighter(110)), cssColor(fill.darker(115)),
                 cssColor(secondaryColor(palette)), cssColor(withOpacity(fill, 0.45)),
                 cssColor(withOpacity(Qt::white, 0.75)));
    // An identical sheet is not set again, because setting a sheet makes Qt repolish the widget,
    // so repeated calls with the same colours cost nothing more.
    if (button.styleSheet() != sheet) {
        button.setStyleSheet(sheet);
    }
}

}  // namespace tovra::app

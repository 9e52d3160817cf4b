/*
 * Builds plain labels and colours text. `setTextTone` picks a colour from the application palette
 * and hands it to `setTextColor`, which writes it into the widget's own palette.
 */
#include "app/shell/Labels.hpp"

#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent,
                   std::optional<QFont::Weight> weight) {
    auto* label = new QLabel(parent);
    // The format is set before the text, so the text is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(textFont(style, weight));
    return label;
}

QLabel* tintedSymbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(symbol, color, size, label->devicePixelRatioF()));
    // The label is fixed at the pixmap's size in logical pixels.
    label->setFixedSize(size, size);
    return label;
}

void setTextTone(QWidget& widget, TextTone tone) {
    // The tones come from the application's palette, not the widget's, so a colour set on the
    // widget earlier does not shift them.
    const QPalette& application = QGuiApplication::palette();
    QColor color = application.color(QPalette::Active, QPalette::WindowText);
    if (tone == TextTone::secondary) {
        color = secondaryColor(application);
    } else if (tone == TextTone::tertiary) {
        color = tertiaryColor(application);
    }
    setTextColor(widget, color);
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

}  // namespace tovra::app

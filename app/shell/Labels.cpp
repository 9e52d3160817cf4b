#include "app/shell/Labels.hpp"

#include "app/shell/Tints.hpp"

namespace tovra::app {

QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent,
                   std::optional<QFont::Weight> weight) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(textFont(style, weight));
    return label;
}

void setTextTone(QWidget& widget, TextTone tone) {
    QPalette palette = widget.palette();
    const QPalette& application = QGuiApplication::palette();
    QColor color = application.color(QPalette::Active, QPalette::WindowText);
    if (tone == TextTone::secondary) {
        color = secondaryColor(application);
    } else if (tone == TextTone::tertiary) {
        color = tertiaryColor(application);
    }
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

}  // namespace tovra::app

#include "app/browser/ElidedLabel.hpp"

#include <QPainter>

#include "app/browser/FindingText.hpp"

namespace tovra::app {

ElidedLabel::ElidedLabel(const QString& text, TextStyle style, QWidget* parent,
                         std::optional<QFont::Weight> weight)
    : QWidget(parent) {
    setFont(textFont(style, weight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    const QString shown = oneLine(text);
    if (shown == text_) {
        return;
    }
    text_ = shown;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
}

void ElidedLabel::setTone(TextTone tone) {
    setTextTone(*this, tone);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3),
            fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), static_cast<int>(alignment_) | Qt::TextSingleLine, shownText());
}

}  // namespace tovra::app

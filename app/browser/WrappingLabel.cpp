/*
 * Gives the label a height that follows the width the layout last gave it. sizeHint asks QLabel
 * for the height of the text at that width. Each resize that changes the width records it and
 * calls updateGeometry, so the layout asks for the hint again.
 */
#include "app/browser/WrappingLabel.hpp"

#include <QResizeEvent>

namespace tovra::app {

WrappingLabel::WrappingLabel(const QString& text, TextStyle style, QWidget* parent,
                             std::optional<QFont::Weight> weight)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(textFont(style, weight));
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ignored horizontally, so the text's own width never widens the parent. Fixed vertically, so
    // the height is exactly the hint's.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize WrappingLabel::sizeHint() const {
    // Before the first layout there is no width yet: a guess, corrected by the first resize.
    const int width = laidOutWidth_ > 0 ? laidOutWidth_ : 300;
    // The width part is 0, which leaves the width entirely to the layout.
    return {0, QLabel::heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    return sizeHint();
}

void WrappingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Only a changed width asks for a new layout pass; otherwise every resize would set off
    // another.
    if (event->size().width() != laidOutWidth_) {
        laidOutWidth_ = event->size().width();
        updateGeometry();
    }
}

}  // namespace tovra::app

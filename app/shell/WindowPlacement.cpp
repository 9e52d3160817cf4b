/*
 * Computes window sizes and popup corners from screen bounds alone.
 */
#include "app/shell/WindowPlacement.hpp"

#include <algorithm>

namespace tovra::app {

QSize initialWindowSize(QSize preferred, QSize minimum, QRect available) {
    // Shrunk to the screen, then grown to the minimum, so the minimum wins: preferred 1200x900 on
    // 1000x800 gives 1000x800.
    return preferred.boundedTo(available.size()).expandedTo(minimum);
}

QPoint popupPosition(std::optional<QRect> anchor, QPoint cursor, QSize size, QRect available) {
    const int middle = available.center().y();
    QPoint corner;
    if (anchor && anchor->isValid()) {
        corner.setX(anchor->center().x() - size.width() / 2);
        // Above an anchor in the screen's lower half, below one in the upper half.
        corner.setY(anchor->center().y() > middle ? anchor->top() - size.height() : anchor->bottom() + 1);
    } else {
        corner.setX(cursor.x() - size.width() / 2);
        corner.setY(cursor.y() > middle ? cursor.y() - size.height() : cursor.y());
    }
    // Inside the screen; a popup larger than the screen keeps its top-left corner on it.
    corner.setX(std::max(available.left(), std::min(corner.x(), available.right() + 1 - size.width())));
    // On a screen 1080 high, a 400-high popup placed at y 900 moves up to 680.
    corner.setY(std::max(available.top(), std::min(corner.y(), available.bottom() + 1 - size.height())));
    return corner;
}

}  // namespace tovra::app

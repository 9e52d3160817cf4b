/*
 * Empties a layout by taking its first item until none is left, going down into nested layouts.
 */
#include "app/shell/LayoutClearing.hpp"

#include <QWidget>

namespace tovra::app {

void clearLayout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* nested = item->layout()) {
            clearLayout(*nested);
        }
        delete item;
    }
}

}  // namespace tovra::app

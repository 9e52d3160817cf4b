/*
 * Lays its items out in adaptive columns. arrange serves both measuring, through heightForWidth,
 * and placing, through setGeometry, so the height reported for a width is the height that width
 * actually takes.
 */
#include "app/dashboard/AdaptiveGridLayout.hpp"

#include <QWidget>

#include <algorithm>

namespace tovra::app {

// Each column needs minimum + spacing, and the last needs no spacing, hence width + spacing. For
// example, width 500, minimum 230 and spacing 12 give 512 / 242 = 2. Width 200 gives 0, which is
// raised to 1.
int adaptiveColumnCount(int width, int minimum, int spacing) {
    if (minimum <= 0) {
        return 1;
    }
    return std::max(1, (width + spacing) / (minimum + spacing));
}

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing,
                                       QWidget* parent)
    : QLayout(parent),
      minimumColumnWidth_(minimumColumnWidth),
      columnSpacing_(columnSpacing),
      rowSpacing_(rowSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, so it deletes each one it still holds.
AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::sizeHint() const {
    // The hint is one column wide; its height is the one column's stacked height.
    const int width = minimumColumnWidth_;
    return {width, heightForWidth(width)};
}

QSize AdaptiveGridLayout::minimumSize() const {
    // Half a column lets the layout shrink below one full column; the column then narrows.
    return {minimumColumnWidth_ / 2, 0};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items_) {
        // Empty items, such as hidden widgets, take no cell, so the following items close the gap.
        if (!item->isEmpty()) {
            visible.append(item);
        }
    }
    if (visible.isEmpty()) {
        return 0;
    }
    const int columns = adaptiveColumnCount(rect.width(), minimumColumnWidth_, columnSpacing_);
    // With width 500 and 2 columns: (500 - 12) / 2 = 244 each. The floor of 1 keeps widths
    // positive when space is very small.
    const int columnWidth = std::max(1, (rect.width() - (columns - 1) * columnSpacing_) / columns);
    int y = rect.y();
    for (qsizetype start = 0; start < visible.size(); start += columns) {
        int rowHeight = 0;
        const qsizetype end = std::min<qsizetype>(start + columns, visible.size());
        for (qsizetype index = start; index < end; ++index) {
            QLayoutItem* item = visible[index];
            const int height =
                item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
        }
        if (apply) {
            for (qsizetype index = start; index < end; ++index) {
                const int column = static_cast<int>(index - start);
                visible[index]->setGeometry(
                    QRect(rect.x() + column * (columnWidth + columnSpacing_), y, columnWidth, rowHeight));
            }
        }
        // Row spacing goes only between rows, never after the last one.
        y += rowHeight + (end < visible.size() ? rowSpacing_ : 0);
    }
    return y - rect.y();
}

}  // namespace tovra::app

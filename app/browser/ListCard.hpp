#pragma once

// The rounded card behind a list of rows (the large-files list, a category block): the palette's base
// colour in a rounded rectangle with a faint border.

#include <QPainter>
#include <QWidget>

namespace tovra::app {

/// Paints the card over the whole of `widget`.
void paintListCard(QWidget& widget);

class ListCard final : public QWidget {
    Q_OBJECT

public:
    explicit ListCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { paintListCard(*this); }
};

}  // namespace tovra::app

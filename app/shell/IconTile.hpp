#pragma once

// A symbol on a rounded tile of its colour: the decoration beside a category's row or header. The row
// beside it carries the text, so the tile takes neither focus nor clicks.

#include <QColor>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace tovra::app {

struct IconTileGeometry {
    qreal cornerRadius;
    qreal glyphSize;

    friend bool operator==(const IconTileGeometry&, const IconTileGeometry&) = default;
};

/// A tile of `size` has corners of 0.26 × size and a glyph of 0.48 × size.
[[nodiscard]] IconTileGeometry iconTileGeometry(qreal size);

/// Paints a tile into the square `tile` of `painter`: a rounded square of `tint`, lighter at the top,
/// with a soft shadow of the same colour and the symbol in white.
void paintIconTile(QPainter& painter, const QRectF& tile, const QString& symbol, const QColor& tint);

class IconTile : public QWidget {
    Q_OBJECT

public:
    IconTile(QString symbol, QColor tint, qreal size, QWidget* parent = nullptr);

    [[nodiscard]] const QString& symbol() const { return symbol_; }
    [[nodiscard]] const QColor& tint() const { return tint_; }
    [[nodiscard]] qreal tileSize() const { return size_; }

    void setSymbol(const QString& symbol);
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor tint_;
    qreal size_;
};

}  // namespace tovra::app

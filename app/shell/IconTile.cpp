/*
 * Paints symbol tiles. `IconTile` is a fixed-size widget that centres a tile of its size in a
 * square with room for the shadow and hands the painting to `paintIconTile`, which painted rows
 * can also call with their own painter. `iconTileGeometry` derives the corner radius and glyph
 * size from the tile's width.
 */
#include "app/shell/IconTile.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Room around the tile for its shadow (radius 1.5, half a point down).
constexpr int kShadowRoom = 2;

}  // namespace

IconTileGeometry iconTileGeometry(qreal size) {
    return {size * 0.26, size * 0.48};
}

IconTile::IconTile(QString symbol, QColor tint, qreal size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint), size_(size) {
    // The side rounds the tile up and adds the shadow's room on both sides: a size of 27.5 gives
    // 28 + 4 = 32.
    const int side = static_cast<int>(std::ceil(size_)) + 2 * kShadowRoom;
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconTile::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    update();
}

void IconTile::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The tile is centred in the widget: a width of 32 and a size of 28 put it at 2, 2.
    paintIconTile(painter, QRectF((width() - size_) / 2, (height() - size_) / 2, size_, size_), symbol_,
                  tint_);
}

void paintIconTile(QPainter& painter, const QRectF& tile, const QString& symbol, const QColor& tint) {
    const IconTileGeometry geometry = iconTileGeometry(tile.width());
    // The painter's state is saved and restored, so the caller gets its pen, brush and render
    // hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // A soft shadow of the tile's own colour, half a point down.
    for (const auto& [spread, opacity] : {std::pair{1.5, 0.08}, std::pair{0.75, 0.12}}) {
        painter.setBrush(withOpacity(tint, opacity));
        painter.drawRoundedRect(tile.adjusted(-spread, -spread + 0.5, spread, spread + 0.5),
                                geometry.cornerRadius + spread, geometry.cornerRadius + spread);
    }

    // The gradient runs from the tint at 0.85 opacity at the top to the full tint at the bottom.
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, withOpacity(tint, 0.85));
    fill.setColorAt(1, tint);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, geometry.cornerRadius, geometry.cornerRadius);

    // The glyph is a whole number of pixels: a tile of 28 gives 13.44, rounded to 13, and its
    // corner is set 6.5 before the centre.
    const int glyph = qRound(geometry.glyphSize);
    // The pixmap is made at the device's pixel ratio so that it is sharp on dense screens; with no
    // device it is made at 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(QPointF(tile.center().x() - glyph / 2.0, tile.center().y() - glyph / 2.0),
                       SymbolIcons::pixmap(symbol, Qt::white, glyph, ratio));
    painter.restore();
}

}  // namespace tovra::app

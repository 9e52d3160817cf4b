/*
 * Paints the round badge from its tint, symbol and appearance, and runs its entrance once. The
 * first showEvent sets entered_ and hands the appearance property to SharedSpring to carry toward
 * 1; each setAppearance repaints, so the wash and the glyph grow with it. Later shows leave
 * appearance where it is.
 */
#include "app/pages/ResultBadge.hpp"

#include <QPainter>
#include <QRadialGradient>

#include "app/shell/SharedSpring.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

constexpr qreal kShadowRadius = 10;
constexpr qreal kShadowOffset = 4;
constexpr int kGlyph = 38;

}  // namespace

ResultBadge::ResultBadge(QColor tint, QString symbol, QWidget* parent)
    : QWidget(parent), tint_(tint), symbol_(std::move(symbol)) {
    setObjectName(QStringLiteral("resultBadge"));
    setFixedSize(kSize, kSize);
}

void ResultBadge::setAppearance(qreal appearance) {
    appearance_ = appearance;
    update();
}

void ResultBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!entered_) {
        entered_ = true;
        SharedSpring::animate(*this, "appearance", 1.0);
    }
}

void ResultBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(kSize / 2.0, kSize / 2.0);

    // The wash grows from 0.6 to the whole of half the badge: 0.6 × 52 = 31.2 at appearance 0, 52
    // at 1.
    const qreal wash = kSize / 2.0 * (0.6 + 0.4 * appearance_);
    painter.setBrush(withOpacity(tint_, 0.12));
    painter.drawEllipse(centre, wash, wash);

    // The disc's shadow: its tint, fading out over the radius below the disc.
    const qreal disc = kDisc / 2.0;
    const QPointF shadowCentre = centre + QPointF(0, kShadowOffset);
    QRadialGradient shadow(shadowCentre, disc + kShadowRadius);
    // Full shadow colour holds out to 36 / 46 × 0.9 ≈ 0.70 of the radius, just inside the disc's
    // rim, then fades to nothing at 46, 10 past the disc.
    shadow.setColorAt(disc / (disc + kShadowRadius) * 0.9, withOpacity(tint_, 0.35));
    shadow.setColorAt(1, withOpacity(tint_, 0));
    painter.setBrush(shadow);
    painter.drawEllipse(shadowCentre, disc + kShadowRadius, disc + kShadowRadius);

    QLinearGradient fill(centre - QPointF(0, disc), centre + QPointF(0, disc));
    fill.setColorAt(0, withOpacity(tint_, 0.9));
    fill.setColorAt(1, tint_);
    painter.setBrush(fill);
    painter.drawEllipse(centre, disc, disc);

    // The glyph grows with the entrance from 0.7 × 38 = 26 to 38, centred on the disc.
    const int glyph = static_cast<int>(kGlyph * (0.7 + 0.3 * appearance_));
    painter.drawPixmap(QRect(static_cast<int>(centre.x()) - glyph / 2,
                             static_cast<int>(centre.y()) - glyph / 2, glyph, glyph),
                       SymbolIcons::pixmap(symbol_, Qt::white, glyph, devicePixelRatioF()));
}

}  // namespace tovra::app

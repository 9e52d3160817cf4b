/*
 * Paints a fixed 48-pixel gauge from three fields that setUsage sets together: the clamped used
 * fraction, the arc tint and the percentage label. paintEvent draws a faint full ring, then the
 * used arc from the top, then centres the label. update() in setUsage schedules the repaint.
 */
#include "app/shell/CapacityGauge.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/shell/DiskFigures.hpp"
#include "app/shell/TextStyles.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

constexpr int kSide = 48;
constexpr qreal kLineWidth = 5;
// The gauge is drawn at 90% of its size about its centre.
constexpr qreal kDrawnScale = 0.9;

}  // namespace

CapacityGauge::CapacityGauge(QWidget* parent) : QWidget(parent), label_(usedPercentText(std::nullopt)) {
    setFont(textFont(TextStyle::caption2, QFont::DemiBold));
    setFixedSize(kSide, kSide);
}

void CapacityGauge::setUsage(std::optional<double> usedFraction, const QColor& tint) {
    // None, NaN and infinity all show as 0, and values outside 0…1 are clamped. The label still
    // comes from the raw value, and usedPercentText applies the same rules.
    fraction_ = usedFraction && std::isfinite(*usedFraction) ? std::clamp(*usedFraction, 0.0, 1.0) : 0.0;
    tint_ = tint;
    label_ = usedPercentText(usedFraction);
    setAccessibleName(label_);
    update();
}

QSize CapacityGauge::sizeHint() const {
    return {kSide, kSide};
}

void CapacityGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke width is subtracted so the stroke stays inside the scaled square: 48 × 0.9 − 5
    // gives a ring of side 38.2.
    const qreal side = std::min(width(), height()) * kDrawnScale - kLineWidth;
    const QRectF ring(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));

    QPen track(withOpacity(tint_, 0.2), kLineWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(track);
    painter.drawEllipse(ring);
    // A zero fraction draws no arc, so the round caps do not leave a dot at the top.
    if (fraction_ > 0) {
        QPen arc(tint_, kLineWidth, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(arc);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock.
        painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction_ * 360 * 16)));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, label_);
}

}  // namespace tovra::app

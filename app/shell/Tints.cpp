#include "app/shell/Tints.hpp"

#include <array>
#include <cstddef>

namespace tovra::app {
namespace {

struct TintPair {
    QRgb light;
    QRgb dark;
};

// In NamedTint order. The dark variants are a little lighter, so text in them stays readable on a dark
// window. Yellow is drawn as text and symbols only (the "usage uncertain" pill); on a light card plain
// yellow is barely readable, so the light scheme's yellow is a dark amber.
constexpr std::array<TintPair, 13> kTints{{
    {qRgb(255, 59, 48), qRgb(255, 69, 58)},      // red
    {qRgb(255, 149, 0), qRgb(255, 159, 10)},     // orange
    {qRgb(140, 92, 0), qRgb(255, 214, 10)},      // yellow
    {qRgb(52, 199, 89), qRgb(48, 209, 88)},      // green
    {qRgb(0, 199, 190), qRgb(99, 230, 226)},     // mint
    {qRgb(48, 176, 199), qRgb(64, 200, 224)},    // teal
    {qRgb(50, 173, 230), qRgb(100, 210, 255)},   // cyan
    {qRgb(0, 122, 255), qRgb(10, 132, 255)},     // blue
    {qRgb(88, 86, 214), qRgb(94, 92, 230)},      // indigo
    {qRgb(175, 82, 222), qRgb(191, 90, 242)},    // purple
    {qRgb(255, 45, 85), qRgb(255, 55, 95)},      // pink
    {qRgb(162, 132, 94), qRgb(172, 142, 104)},   // brown
    {qRgb(142, 142, 147), qRgb(152, 152, 157)},  // gray
}};

}  // namespace

QColor tintColor(NamedTint tint, ColorScheme scheme) {
    const TintPair& pair = kTints[static_cast<std::size_t>(tint)];
    return QColor::fromRgb(scheme == ColorScheme::dark ? pair.dark : pair.light);
}

QColor tintColor(NamedTint tint, const QPalette& palette) {
    return tintColor(tint, colorScheme(palette));
}

QColor accentColor(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor secondaryColor(const QPalette& palette) {
    return withOpacity(palette.color(QPalette::Active, QPalette::WindowText), 0.55);
}

QColor tertiaryColor(const QPalette& palette) {
    return withOpacity(palette.color(QPalette::Active, QPalette::WindowText), 0.30);
}

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

}  // namespace tovra::app

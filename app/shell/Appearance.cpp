/*
 * Supplies the two colour palettes and tells them apart. palette builds the light palette from
 * Fusion's standard one and the dark palette from fixed colours for the same roles. colorScheme
 * classifies any palette by the lightness of its active window colour, so a palette from either
 * source is read the same way.
 */
#include "app/shell/Appearance.hpp"

#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace tovra::app {

QPalette palette(ColorScheme scheme) {
    if (scheme == ColorScheme::light) {
        // A temporary Fusion style is made only to read its standard palette and is deleted by the
        // unique_ptr. If Fusion cannot be created, a default QPalette is returned.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion ? fusion->standardPalette() : QPalette();
    }
    const QColor window(40, 40, 42);
    const QColor base(30, 30, 32);
    const QColor button(52, 52, 55);
    const QColor text(232, 232, 235);
    const QColor disabledText(128, 128, 132);
    const QColor highlight(42, 130, 218);

    QPalette dark;
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    // AlternateBase reuses the window colour, so alternating rows step from base (30) to window
    // (40) in grey level.
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, button);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, disabledText);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, button);
    dark.setColor(QPalette::ButtonText, text);
    // BrightText is a light red, not white, so text drawn in that role stays readable on the dark
    // window.
    dark.setColor(QPalette::BrightText, QColor(255, 105, 97));
    dark.setColor(QPalette::Light, QColor(72, 72, 76));
    dark.setColor(QPalette::Midlight, QColor(62, 62, 66));
    dark.setColor(QPalette::Mid, QColor(36, 36, 38));
    dark.setColor(QPalette::Dark, QColor(22, 22, 24));
    dark.setColor(QPalette::Shadow, QColor(0, 0, 0));
    dark.setColor(QPalette::Highlight, highlight);
    dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    dark.setColor(QPalette::Link, QColor(100, 170, 255));
    dark.setColor(QPalette::LinkVisited, QColor(170, 140, 255));
    // Disabled text, window text and button text all share the placeholder grey, so every disabled
    // label reads alike.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, disabledText);
    }
    dark.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    dark.setColor(QPalette::Disabled, QPalette::Base, window);
    return dark;
}

ColorScheme colorScheme(const QPalette& palette) {
    // Lightness runs 0–255, so 128 is the midpoint. The dark window (40, 40, 42) has a lightness
    // of about 41, which makes palette(dark) read back as dark.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? ColorScheme::dark
                                                                               : ColorScheme::light;
}

}  // namespace tovra::app

#pragma once

// The application's widget style: Fusion, with two changes. Push buttons leave room on either side of
// their labels (Fusion's few pixels let a longer label, a Turkish one say, touch the frame). A check
// box's box is outlined in a tone of the window text, so it stands out in the dark scheme as it does in
// the light one (Fusion outlines it in a shade of the window, which vanishes on a dark window).

#include <QProxyStyle>

namespace tovra::app {

class AppStyle final : public QProxyStyle {
    Q_OBJECT

public:
    AppStyle();

    /// The room added on each side of a push button's label, in pixels.
    static constexpr int kButtonLabelPadding = 8;

    [[nodiscard]] QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                         const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

}  // namespace tovra::app

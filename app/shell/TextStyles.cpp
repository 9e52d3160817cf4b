#include "app/shell/TextStyles.hpp"

#include <array>
#include <cstddef>

namespace tovra::app {

qreal textScale(TextStyle style) {
    // In TextStyle order. The smallest styles stay above four fifths of the body, which keeps them
    // readable at the usual 9 to 10 point desktop fonts.
    static constexpr std::array<qreal, 11> kScales{2.0,  1.7,  1.35, 1.18, 1.0, 1.0,
                                                   0.95, 0.92, 0.9,  0.9,  0.85};
    return kScales[static_cast<std::size_t>(style)];
}

QFont textFont(TextStyle style, std::optional<QFont::Weight> weight, const QFont& base) {
    QFont font = base;
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(base.pointSizeF() * textScale(style));
    } else {
        font.setPixelSize(qRound(base.pixelSize() * textScale(style)));
    }
    font.setWeight(weight.value_or(style == TextStyle::headline ? QFont::DemiBold : QFont::Normal));
    return font;
}

}  // namespace tovra::app

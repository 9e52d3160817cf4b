#include "app/pages/TextWidths.hpp"

#include <cmath>
#include <optional>

namespace tovra::app {
namespace {

/// Room for kerning that widens a pair of letters ("-J" by about a pixel): shaped texts of up to 60
/// characters came out at most 1.6 pixels wider than their summed advances.
qreal kerningRoom(qreal sum) {
    return 3 + sum * 0.04;
}

/// Where the advance of `c` is kept, when it takes its own advance on a line: a printable character
/// of the Latin blocks, or a dash, quote, bullet or ellipsis (texts quote names).
std::optional<std::size_t> slotOf(char16_t c) {
    if (c >= 0x20 && c < 0x300 && !(c >= 0x7F && c < 0xA0)) {
        return c;
    }
    if ((c >= 0x2010 && c < 0x2028) || (c >= 0x2030 && c < 0x205F)) {
        return 0x300 + (c - 0x2000);
    }
    return std::nullopt;
}

}  // namespace

TextWidths::TextWidths(const QFont& font) : metrics_(font) {
    advances_.fill(-1);
}

int TextWidths::atLeast(const QString& text) {
    qreal sum = 0;
    for (const QChar c : text) {
        const auto slot = slotOf(c.unicode());
        if (!slot) {
            return static_cast<int>(std::ceil(metrics_.horizontalAdvance(text)));
        }
        qreal& advance = advances_[*slot];
        if (advance < 0) {
            advance = metrics_.horizontalAdvance(c);
        }
        sum += advance;
    }
    return static_cast<int>(std::ceil(sum + kerningRoom(sum)));
}

}  // namespace tovra::app

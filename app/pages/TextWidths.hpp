#pragma once

// One-line widths of many texts in one font, for laying out thousands of rows without shaping each
// text: a row only needs to know whether its text fits on a line, so a width that is at most a few
// pixels too wide does (a text that may not fit is measured exactly where it wraps).

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <array>

namespace tovra::app {

class TextWidths {
public:
    explicit TextWidths(const QFont& font);

    /// Never less than the width `text` takes on one line. A text of Latin letters, digits and
    /// punctuation is the sum of its characters' advances (each measured once), with room for the
    /// kerning that can widen a pair; any other text (control characters, other scripts) is shaped.
    [[nodiscard]] int atLeast(const QString& text);

private:
    QFontMetricsF metrics_;
    /// The advances of the characters below U+0300, then of those from U+2000 on, measured on first
    /// use (negative until then).
    std::array<qreal, 0x370> advances_{};
};

}  // namespace tovra::app

#pragma once

// Keeping a text to a few lines by leaving out its middle: for paths, whose start and end both matter.
// Lines are counted as a text layout wraps them anywhere, not only between words.

#include <QFont>
#include <QString>

#include <optional>

namespace tovra::app {

/// The lines `text` takes in `font` when wrapped anywhere at `width`.
[[nodiscard]] int wrappedLineCount(const QString& text, const QFont& font, int width);

/// How many characters a middle elision keeps from each end of the text.
struct ElidedEnds {
    qsizetype head = 0;
    qsizetype tail = 0;

    friend bool operator==(const ElidedEnds&, const ElidedEnds&) = default;
};

/// The most of `text`, half from each end around a "…", that fits in `lines` lines of `width` when
/// wrapped anywhere (never splitting a surrogate pair); absent when the whole text fits.
[[nodiscard]] std::optional<ElidedEnds> middleElision(const QString& text, const QFont& font, int width,
                                                      int lines);

/// The text shown for `ends`: the head, "…", the tail.
[[nodiscard]] QString joinedEnds(const QString& text, const ElidedEnds& ends);

/// `text` with as little of its middle replaced by "…" as lets it fit in `lines` lines of `width` when
/// wrapped anywhere, the marks that keep its names in place made whole around the ends it keeps
/// (`cutInPlace`); `text` itself when it fits.
[[nodiscard]] QString middleElided(const QString& text, const QFont& font, int width, int lines);

}  // namespace tovra::app

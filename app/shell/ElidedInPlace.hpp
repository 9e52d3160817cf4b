#pragma once

// Cutting a shown text to a width on one line, as the painted rows cut their titles and location lines,
// where the text may hold the marks that keep its names in place (`app/model/TextInPlace.hpp`). A text
// layout's own elision cuts between a mark and the piece it guards, or drops the marks of the part it
// leaves out; here the cut is made on the text as read and the marks are made whole again around the
// ends it keeps, so a cut name still reads in its place and stays apart from what is drawn beside it.

#include <QFontMetrics>
#include <QString>

namespace tovra::app {

/// `text` cut as `metrics.elidedText(text, mode, width)` cuts it (between graphemes, "…" where it was
/// cut), each end it keeps whole (`cutInPlace`). `text` itself when it fits; empty when not even the
/// "…" fits.
[[nodiscard]] QString elidedInPlace(const QString& text, const QFontMetrics& metrics, Qt::TextElideMode mode,
                                    int width);

}  // namespace tovra::app

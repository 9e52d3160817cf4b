#pragma once

// How a line of text is drawn from left to right, measured on its glyphs: whether the parts of a name or
// a path stand where they are read, whatever a name's bidirectional controls or right-to-left letters do.

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace tovra::test {

/// Succeeds when `parts`, which stand in `text` in this order, are drawn in this order from left to right
/// when `text` is laid out on one line in `font` from left to right (as every view lays out a line in
/// English and Turkish): each part's glyphs lie left of the next part's. A part is found after the one
/// before it, as it is read: the invisible marks that keep names in place (U+200E, U+200F) are passed
/// over. On failure, says which part is out of place.
[[nodiscard]] ::testing::AssertionResult drawnInOrder(const QString& text, const QFont& font,
                                                      const QStringList& parts);
/// The same of `text` as a view laid it out in `layout` (a block of a text document, whose layout does
/// not hold its text, say).
[[nodiscard]] ::testing::AssertionResult drawnInOrder(const QTextLayout& layout, const QString& text,
                                                      const QStringList& parts);

/// The characters of `text` in the order they are drawn from left to right when it is laid out as
/// `drawnInOrder` lays it out, the invisible marks that keep names in place passed over: what the eye
/// reads off the line, so that two texts that look alike give the same.
[[nodiscard]] QString drawnLeftToRight(const QString& text, const QFont& font);

/// `text` as it is read: without the invisible marks that keep names in place (U+200E, U+200F).
[[nodiscard]] QString asRead(const QString& text);

/// Succeeds when `part` of `text`, laid out as `drawnInOrder` lays it out, is drawn from right to left:
/// each of its characters right of the next, as a right-to-left word reads.
[[nodiscard]] ::testing::AssertionResult drawnRightToLeft(const QString& text, const QFont& font,
                                                          const QString& part);

}  // namespace tovra::test

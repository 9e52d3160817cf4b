#pragma once

// Keeping each name of a shown path in its place when a line is laid out from left to right (as every
// view lays out a line in English and Turkish).
//
// The bidirectional algorithm lets a right-to-left name carry its neighbours with it: in
// "~/projects/NAME/2024/node_modules", with NAME in Hebrew, the "/2024" joins the Hebrew run and is drawn
// left of it, so the path reads as the real, different folder "~/projects/2024/NAME/node_modules"; a file
// "NAME.2024" reads "2024.NAME"; and a line that begins with a Hebrew name is laid out from right to left
// as a whole, its brackets turned. Invisible marks placed in the shown text only keep each piece where it
// is read: a left-to-right mark on each side of every separator (and at the start, after any indent, so
// that the line is laid out from left to right), and a right-to-left mark on each side of a piece whose
// first strong letter is right to left, so that the piece reads as that letter's paragraph would, digits
// included ("NAME 2" reads "2 NAME" from the left, as Hebrew is written). The pieces are not changed.
//
// The marks are never from outside: every view shows an outside text's own bidirectional controls as
// U+FFFD first (`withBidiControlsShown`). They are added only where the text holds something a layout
// draws right to left, and what is copied of a shown text leaves them out (`withoutPlacingMarks`).
// Unpaired marks, unlike isolates, stay harmless where a view elides the middle of the text.

#include <QString>
#include <QStringView>

namespace tovra::app {

inline constexpr char16_t kLeftToRightMark = u'\u200E';
inline constexpr char16_t kRightToLeftMark = u'\u200F';

/// Whether `text` holds a character that a layout may draw from right to left: a right-to-left letter
/// or an Arabic digit.
[[nodiscard]] bool holdsRightToLeft(QStringView text);

/// `shown` (a text as a view shows it: cut, its bidirectional controls shown) with each piece between
/// `separators` kept in its place when laid out from left to right, by the marks described above. A "."
/// among the separators separates only where it does not stand between two digits ("2.5" is one
/// number). `shown` itself when it holds nothing that is drawn right to left.
[[nodiscard]] QString inPlace(const QString& shown, QStringView separators);

/// A shown path or name (`inPlace`): each name between "/" and each part of a name between "." (a file's
/// name and its extension) in its place.
[[nodiscard]] QString pathInPlace(const QString& shown);

/// `text` without the marks that keep pieces in place (U+200E and U+200F): what a copy of a shown text
/// gives. The text itself (shared) when it holds none.
[[nodiscard]] QString withoutPlacingMarks(const QString& text);

/// A line put together from the application's words and texts already shown and placed (a sentence
/// that names a path), cut as a line (`kLineCharacters`) without counting the marks in it, and without
/// showing them as U+FFFD, as a second `boundedLine` would.
[[nodiscard]] QString boundedLineInPlace(const QString& text);

}  // namespace tovra::app

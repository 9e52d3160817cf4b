#pragma once

// A tinted card that tells the user of something: a symbol, a headline and body text, and at its end,
// when given, a widget such as a button. A body of outside text (the notices of something that went
// wrong with their data or a run, which may name paths) is plain text that wraps anywhere; the app's
// own body text wraps between words.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>

namespace tovra::app {

/// The border's alpha of a notice card.
inline constexpr int kNoticeBorderAlpha = 64;

/// The card, named `objectName`, with one plain-text label per line of `body`.
[[nodiscard]] QFrame* noticeCard(const QString& objectName, const QString& symbol, const QColor& tint,
                                 const QString& title, const QStringList& body, QWidget* parent);

/// The card, named `objectName`, with the app's own `body` and `trailing` (taken over by the card) at
/// its end, its border `borderAlpha` opaque.
[[nodiscard]] QFrame* noticeCard(const QString& objectName, const QString& symbol, const QColor& tint,
                                 const QString& title, const QString& body, QWidget* trailing,
                                 QWidget* parent, int borderAlpha = kNoticeBorderAlpha);

}  // namespace tovra::app

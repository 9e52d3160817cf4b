#pragma once

// A tinted card that tells the user of something that went wrong with their data or a run: a symbol,
// a headline and lines of body text. The body may name paths, so it is plain text that wraps anywhere.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>

namespace tovra::app {

/// The card, named `objectName`, with one plain-text label per line of `body`.
[[nodiscard]] QFrame* noticeCard(const QString& objectName, const QString& symbol, const QColor& tint,
                                 const QString& title, const QStringList& body, QWidget* parent);

}  // namespace tovra::app

/*
 * Lays out a header row with 24 px margins: a 44 px icon tile kept at the top, then a column with
 * a bold title over a wrapped secondary subtitle.
 */
#include "app/pages/SheetHeader.hpp"

#include <QHBoxLayout>

#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"

namespace tovra::app {

SheetHeader::SheetHeader(const QString& symbol, const QColor& tint, const QString& title,
                         const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(16);
    row->addWidget(new IconTile(symbol, tint, 44, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(title, TextStyle::title2, this, QFont::Bold));
    auto* sub = plainLabel(subtitle, TextStyle::callout, this);
    sub->setWordWrap(true);
    setTextTone(*sub, TextTone::secondary);
    texts->addWidget(sub);
    // Stretch 1 gives the text column all the width the tile leaves, which the subtitle wraps
    // within.
    row->addLayout(texts, 1);
}

}  // namespace tovra::app

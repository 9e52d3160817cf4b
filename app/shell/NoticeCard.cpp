/*
 * Builds notice cards as QFrames whose style sheet is scoped to their object name. Both noticeCard
 * overloads start from cardWithHeadline, which lays out the icon tile and the headline and hands
 * back the row and the text column. The first overload then adds one OutsideTextLabel per body
 * line, and the second adds one word-wrapping label plus a trailing widget.
 */
#include "app/shell/NoticeCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// What the shared builder hands back, so each overload can add its own body and trailing parts.
struct CardParts {
    QFrame* card;
    QHBoxLayout* row;
    /// The column under the headline, for the body.
    QVBoxLayout* texts;
};

CardParts cardWithHeadline(const QString& objectName, const QString& symbol, const QColor& tint,
                           const QString& title, int borderAlpha, QWidget* parent) {
    // Gives the tint at the given alpha out of 255, in CSS form. The background uses 20, and the
    // border uses the alpha passed in.
    const auto withAlpha = [&tint](int alpha) {
        QColor color = tint;
        color.setAlpha(alpha);
        return cssColor(color);
    };
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    // The selector is the frame's own object name, so the background and border apply to this
    // frame and not to the labels and tile inside it.
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                            .arg(objectName, withAlpha(20), withAlpha(borderAlpha)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    // The 28-pixel icon tile stays at the top when the text column grows taller.
    row->addWidget(new IconTile(symbol, tint, 28, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(title, TextStyle::headline, card, QFont::DemiBold));
    row->addLayout(texts, 1);
    return {card, row, texts};
}

}  // namespace

QFrame* noticeCard(const QString& objectName, const QString& symbol, const QColor& tint, const QString& title,
                   const QStringList& body, QWidget* parent) {
    const CardParts parts = cardWithHeadline(objectName, symbol, tint, title, kNoticeBorderAlpha, parent);
    // An empty list gives a card with only the headline.
    for (const QString& line : body) {
        auto* label = new OutsideTextLabel(line, TextStyle::callout, parts.card);
        setTextTone(*label, TextTone::secondary);
        parts.texts->addWidget(label);
    }
    return parts.card;
}

QFrame* noticeCard(const QString& objectName, const QString& symbol, const QColor& tint, const QString& title,
                   const QString& body, QWidget* trailing, QWidget* parent, int borderAlpha) {
    const CardParts parts = cardWithHeadline(objectName, symbol, tint, title, borderAlpha, parent);
    auto* label = plainLabel(body, TextStyle::callout, parts.card);
    label->setWordWrap(true);
    setTextTone(*label, TextTone::secondary);
    parts.texts->addWidget(label);
    // 12 pixels keep the trailing widget apart from the text. Adding the widget to the layout
    // reparents it into the card, and the text column's stretch of 1 leaves it its own width.
    parts.row->addSpacing(12);
    parts.row->addWidget(trailing, 0, Qt::AlignVCenter);
    return parts.card;
}

}  // namespace tovra::app

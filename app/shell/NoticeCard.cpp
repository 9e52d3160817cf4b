#include "app/shell/NoticeCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/OutsideTextLabel.hpp"

namespace tovra::app {

QFrame* noticeCard(const QString& objectName, const QString& symbol, const QColor& tint, const QString& title,
                   const QStringList& body, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("#%1 { background: rgba(%2,%3,%4,20); border: 1px solid "
                                       "rgba(%2,%3,%4,64); border-radius: 14px; }")
                            .arg(objectName)
                            .arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new IconTile(symbol, tint, 28, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(title, TextStyle::headline, card, QFont::DemiBold));
    for (const QString& line : body) {
        auto* label = new OutsideTextLabel(line, TextStyle::callout, card);
        setTextTone(*label, TextTone::secondary);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    return card;
}

}  // namespace tovra::app

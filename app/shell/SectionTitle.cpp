/*
 * Lays out a section heading in one row: a demi-bold title label, a stretch and a callout label in
 * the secondary tone. The stretch pushes the trailing label to the far edge, and setTrailing shows
 * that label only while it holds a value.
 */
#include "app/shell/SectionTitle.hpp"

#include <QHBoxLayout>

#include "app/shell/Labels.hpp"

namespace tovra::app {

SectionTitle::SectionTitle(const QString& text, const std::optional<QString>& trailing, QWidget* parent)
    : QWidget(parent),
      title_(plainLabel(text, TextStyle::title3, this, QFont::DemiBold)),
      trailing_(plainLabel(QString(), TextStyle::callout, this)) {
    title_->setObjectName(QStringLiteral("sectionTitle"));
    trailing_->setObjectName(QStringLiteral("sectionTrailing"));
    setTextTone(*trailing_, TextTone::secondary);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Bottom alignment keeps the two texts on one baseline, as near as their sizes allow.
    row->addWidget(title_, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(trailing_, 0, Qt::AlignBottom);
    // The argument goes through setTrailing, so a nullopt hides the trailing label from the start
    // rather than leaving an empty label visible.
    setTrailing(trailing);
}

void SectionTitle::setText(const QString& text) {
    title_->setText(text);
}

void SectionTitle::setTrailing(const std::optional<QString>& trailing) {
    trailing_->setText(trailing.value_or(QString()));
    trailing_->setVisible(trailing.has_value());
}

}  // namespace tovra::app

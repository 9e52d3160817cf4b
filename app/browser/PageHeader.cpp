/*
 * Lays out a page header: a title and a subtitle stacked on the left, and a trailing row on the
 * right that the page fills.
 */
#include "app/browser/PageHeader.hpp"

#include <QVBoxLayout>

#include "app/shell/Labels.hpp"

namespace tovra::app {

PageHeader::PageHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent),
      title_(plainLabel(title, TextStyle::title2, this, QFont::Bold)),
      subtitle_(plainLabel(subtitle, TextStyle::callout, this)),
      trailing_(new QHBoxLayout) {
    setObjectName(QStringLiteral("pageHeader"));
    title_->setObjectName(QStringLiteral("pageTitle"));
    subtitle_->setObjectName(QStringLiteral("pageSubtitle"));
    subtitle_->setWordWrap(true);
    setTextTone(*subtitle_, TextTone::secondary);
    // At most two lines: the rest is cut.
    subtitle_->setMaximumHeight(2 * subtitle_->fontMetrics().lineSpacing());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 12);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    trailing_->setSpacing(8);
    row->addLayout(trailing_);
}

void PageHeader::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
}

}  // namespace tovra::app

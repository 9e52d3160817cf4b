#include "app/browser/FindingListView.hpp"

#include <QPainter>

#include "app/browser/FindingList.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/browser/FindingText.hpp"
#include "app/browser/NoScanState.hpp"
#include "app/browser/PageHeader.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

/// The rounded card behind a list of rows.
class ListCard final : public QWidget {
public:
    explicit ListCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(palette().color(QPalette::Base));
        painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), 0.07), 1));
        painter.drawRoundedRect(card, CardStyle::kCornerRadius, CardStyle::kCornerRadius);
    }
};

QString subtitleOf(const AppModel& model) {
    return L10n::format(QStringLiteral("page.largeFiles.subtitle"),
                        {static_cast<std::int64_t>(model.settings().largeFileThresholdMB)});
}

}  // namespace

FindingListView::FindingListView(AppModel& model, QString emptyKey, QWidget* parent)
    : FindingPage(model, L10n::text(QStringLiteral("sidebar.largeFiles")), subtitleOf(model), parent),
      emptyKey_(std::move(emptyKey)),
      trailing_(plainLabel({}, TextStyle::callout, this)),
      card_(new ListCard(&columnWidget())),
      list_(new FindingList(
          model, {.showIcon = true, .focusOnClick = true, .dividerInset = 60, .dividerAboveFirst = false},
          true, card_)) {
    trailing_->setObjectName(QStringLiteral("pageTrailing"));
    setTextTone(*trailing_, TextTone::secondary);
    header().trailing().addWidget(trailing_);
    auto* inCard = new QVBoxLayout(card_);
    inCard->setContentsMargins(0, 0, 0, 0);
    inCard->addWidget(list_);
    list_->setObjectName(QStringLiteral("largeFilesList"));
    column().addWidget(card_);
    refresh();
}

void FindingListView::takeLists() {
    header().setSubtitle(subtitleOf(model_));
    snapshot_ =
        std::make_shared<const std::vector<Finding>>(model_.findingsInSection(FindingSection::largeFiles));
}

void FindingListView::layOutLists() {
    FindingRefs filtered;
    filtered.reserve(snapshot_->size());
    for (const Finding& finding : *snapshot_) {
        if (model_.matchesSearch(finding)) {
            filtered.push_back(&finding);
        }
    }
    trailing_->setVisible(!filtered.empty());
    if (!filtered.empty()) {
        trailing_->setText(itemsAndSize(filtered));
    }
    const bool empty = filtered.empty();
    list_->listModel().setFindings(snapshot_, std::move(filtered));
    showPlaceholder(empty ? makeUnavailableContent(QStringLiteral("checkmark.circle"),
                                                   L10n::text(QStringLiteral("empty.title")),
                                                   L10n::text(emptyKey_), this)
                          : nullptr);
}

}  // namespace tovra::app

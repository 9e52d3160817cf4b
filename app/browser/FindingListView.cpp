/*
 * Builds the large-files page on FindingPage. The constructor puts a trailing label into the
 * header and a card holding one FindingList into the page's column, then runs the first refresh.
 * The base class calls takeLists whenever the lists are stale, and always before layOutLists on
 * the first pass, so snapshot_ is filled before layOutLists reads it. takeLists copies the section
 * into a shared snapshot. layOutLists filters that snapshot by the search into pointers, updates
 * the count and size label, hands both to the list model and picks the placeholder or the list.
 */
#include "app/browser/FindingListView.hpp"

#include "app/browser/FindingList.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/browser/FindingText.hpp"
#include "app/browser/ListCard.hpp"
#include "app/browser/NoScanState.hpp"
#include "app/browser/PageHeader.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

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

// The subtitle is rebuilt here as well, because the threshold it shows is a setting, and settings
// changes reach the page as a change of the lists.
void FindingListView::takeLists() {
    header().setSubtitle(subtitleOf(model_));
    snapshot_ =
        std::make_shared<const std::vector<Finding>>(model_.findingsInSection(FindingSection::largeFiles));
}

// These pointers stay valid while the copy lives, and the model below is handed snapshot_ itself,
// so the rows share that copy.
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
    // Nothing found, or nothing that matches the search (before the first scan the page shows the
    // no-scan state instead).
    const bool empty = filtered.empty() && model_.session().has_value();
    list_->listModel().setFindings(snapshot_, std::move(filtered));
    // Null gives the content back to the scroll area. Without a session the base class keeps the
    // no-scan state in front whatever is passed here.
    showPlaceholder(empty ? makeUnavailableContent(QStringLiteral("checkmark.circle"),
                                                   L10n::text(QStringLiteral("empty.title")),
                                                   L10n::text(emptyKey_), this)
                          : nullptr);
}

}  // namespace tovra::app

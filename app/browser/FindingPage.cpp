/*
 * Lays out the header, an optional withheld-store notice and a stacked content area. That area
 * switches between the no-scan state, a scroll area holding the page's column, and a subclass's
 * placeholder. AppModel signals only mark what is stale and ask the coalesced refresh for a run.
 * refresh then calls takeLists and layOutLists, each only when stale and in that order, and
 * refreshState every time, so several signals in one event-loop turn cost a single pass.
 */
#include "app/browser/FindingPage.hpp"

#include "app/browser/NoScanState.hpp"
#include "app/browser/PageHeader.hpp"
#include "app/browser/SelectionBar.hpp"
#include "app/dashboard/WithheldNotice.hpp"
#include "app/model/AppModel.hpp"
#include "app/shell/CoalescedRefresh.hpp"

namespace tovra::app {

FindingPage::FindingPage(AppModel& model, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent),
      model_(model),
      header_(new PageHeader(title, subtitle, this)),
      notice_(new QVBoxLayout),
      content_(new QStackedLayout),
      noScan_(new NoScanState(model, this)),
      scroll_(new QScrollArea(this)),
      columnWidget_(new QWidget),
      column_(new QVBoxLayout(columnWidget_)),
      bar_(nullptr),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(header_);
    page->addLayout(notice_);
    page->addLayout(content_, 1);
    content_->addWidget(noScan_);
    content_->addWidget(scroll_);
    scroll_->setObjectName(QStringLiteral("pageScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    columnWidget_->setAutoFillBackground(false);
    column_->setContentsMargins(24, 0, 24, kBottomClearance);
    column_->setSpacing(8);
    column_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(columnWidget_);
    bar_ = new SelectionBar(model, *this);

    // A session or settings change recopies the lists, while a search edit only refilters them.
    // The selection, override and expansion signals below set no flag, so refresh runs just
    // refreshState for them.
    const auto listsChanged = [this] {
        listsStale_ = true;
        refresh_->request();
    };
    const auto layoutChanged = [this] {
        layoutStale_ = true;
        refresh_->request();
    };
    connect(&model_, &AppModel::sessionChanged, this, listsChanged);
    connect(&model_, &AppModel::settingsChanged, this, listsChanged);
    connect(&model_, &AppModel::searchQueryChanged, this, layoutChanged);
    for (const auto signal :
         {&AppModel::selectionChanged, &AppModel::manualOverridesChanged, &AppModel::expandedGroupsChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
}

// A session appearing or going away also forces a recopy when no flag was set. Taking lists always
// marks the layout stale as well, so the filtered rows are rebuilt from the new copy in the same
// pass.
void FindingPage::refresh() {
    const bool hasSession = model_.session().has_value();
    if (listsStale_ || hasSession != hadSession_) {
        takeLists();
        showWithheldNotice();
        listsStale_ = false;
        layoutStale_ = true;
    }
    hadSession_ = hasSession;
    if (layoutStale_) {
        layOutLists();
        layoutStale_ = false;
    }
    refreshState();
    // Without a session the no-scan state replaces whatever layOutLists chose. showPlaceholder
    // switches back once a session exists.
    if (!hasSession) {
        content_->setCurrentWidget(noScan_);
    }
}

// The previous card is hidden at once and deleted on a later event-loop turn. When
// storeNotLookedThroughCard gives null, the notice stays empty and takes no margins.
void FindingPage::showWithheldNotice() {
    if (withheld_) {
        notice_->removeWidget(withheld_);
        withheld_->hide();
        withheld_->deleteLater();
    }
    // Above the lists and the placeholders alike, whatever the search shows.
    withheld_ = storeNotLookedThroughCard(model_, this);
    // An empty layout's margins would still take room.
    notice_->setContentsMargins(withheld_ ? QMargins(24, 0, 24, 12) : QMargins());
    if (withheld_) {
        notice_->addWidget(withheld_);
    }
}

// Takes ownership of placeholder. Passing the same widget again keeps it in place, and a different
// one replaces the old one and deletes it. Without a session a newly passed widget is deleted and
// the stack stays on the no-scan state.
void FindingPage::showPlaceholder(QWidget* placeholder) {
    if (placeholder_ && placeholder_ != placeholder) {
        content_->removeWidget(placeholder_);
        placeholder_->deleteLater();
        placeholder_ = nullptr;
    }
    if (!model_.session()) {
        if (placeholder && placeholder != placeholder_) {
            placeholder->deleteLater();
        }
        return;
    }
    if (placeholder) {
        if (placeholder_ != placeholder) {
            placeholder_ = placeholder;
            content_->addWidget(placeholder_);
        }
        content_->setCurrentWidget(placeholder_);
    } else {
        content_->setCurrentWidget(scroll_);
    }
}

}  // namespace tovra::app

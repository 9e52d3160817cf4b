/*
 * Builds the sheet of one category: the constructor lays out a header with the category's tile,
 * name and summary, a splitter with the finding list and a detail pane, and a footer with the
 * selection figures and Preview. refresh() turns the category's visible findings into a fresh
 * snapshot for the list and footer, then calls showDetail(). showDetail() moves the list's current
 * row to the picked id and swaps the detail view only when the picked finding's value changes. A
 * row the user makes current calls pick(), and syncing_ keeps showDetail's own row moves from
 * calling it back.
 */
#include "app/browser/CategorySheet.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <variant>

#include "app/browser/FindingList.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/browser/FindingText.hpp"
#include "app/browser/NoScanState.hpp"
#include "app/browser/SelectionBar.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/ProminentButton.hpp"

namespace tovra::app {
namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

CategorySheet::CategorySheet(AppModel& model, FindingCategory category, std::function<void()> dismiss,
                             BrowserEnvironment environment, QWidget* parent)
    : QWidget(parent),
      model_(model),
      category_(category),
      dismiss_(std::move(dismiss)),
      environment_(environment),
      summary_(plainLabel({}, TextStyle::body, this)),
      list_(new FindingList(
          model, {.showIcon = false, .focusOnClick = false, .dividerInset = 48, .dividerAboveFirst = false},
          false, this)),
      detailPane_(new QWidget(this)),
      footer_(plainLabel({}, TextStyle::body, this)),
      preview_(new QPushButton(L10n::text(QStringLiteral("action.preview")), this)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("categorySheetContent"));
    setMinimumSize(kMinimumSize);
    summary_->setObjectName(QStringLiteral("categorySummary"));
    footer_->setObjectName(QStringLiteral("categoryFooter"));
    preview_->setObjectName(QStringLiteral("categoryPreview"));
    list_->setObjectName(QStringLiteral("categoryList"));
    detailPane_->setObjectName(QStringLiteral("categoryDetailPane"));
    setTextTone(*summary_, TextTone::secondary);
    setTextTone(*footer_, TextTone::secondary);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    header->setSpacing(12);
    header->addWidget(new IconTile(symbolName(category), tint(category), 40, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = plainLabel(categoryName(category), TextStyle::title2, this, QFont::Bold);
    name->setObjectName(QStringLiteral("categoryName"));
    texts->addWidget(name);
    texts->addWidget(summary_);
    header->addLayout(texts, 1);
    auto* close = new QPushButton(L10n::text(QStringLiteral("action.close")), this);
    close->setObjectName(QStringLiteral("categoryClose"));
    close->setAutoDefault(false);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(divider(this));

    // Neither pane can collapse; with the 440 and 340 minimum widths the split needs 780 pixels,
    // under the sheet's 900-pixel minimum.
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    list_->setMinimumWidth(440);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    split->addWidget(list_);
    detailPane_->setMinimumWidth(340);
    detailPane_->setAutoFillBackground(true);
    auto* detailColumn = new QVBoxLayout(detailPane_);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    split->addWidget(detailPane_);
    split->setStretchFactor(0, 1);
    // The start split comes from kStartSize: 980 − 380 gives the list 600 pixels and the detail
    // pane 380, and stretch factor 1 lets the list take any later growth.
    split->setSizes({kStartSize.width() - 380, 380});
    column->addWidget(split, 1);
    column->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->addWidget(footer_);
    footer->addStretch(1);
    // Preview is the default button, so Return triggers it; the close button has autoDefault off,
    // so focus never hands that role to it.
    preview_->setDefault(true);
    makeProminent(*preview_);
    footer->addWidget(preview_);
    column->addLayout(footer);

    connect(close, &QPushButton::clicked, this, [this] { dismiss_(); });
    connect(preview_, &QPushButton::clicked, this, &CategorySheet::preview);
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An invalid index, as after clearSelection, picks nothing.
                if (!syncing_ && current.isValid()) {
                    pick(list_->listModel().finding(current.row()).id);
                }
            });
    // Each of these model signals requests a refresh through refresh_ instead of calling refresh()
    // inside the emit.
    for (const auto signal : {&AppModel::sessionChanged, &AppModel::settingsChanged,
                              &AppModel::selectionChanged, &AppModel::manualOverridesChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // refresh() already runs showDetail() with nothing picked, and because detail_ is still null
    // that builds the placeholder; picking row 0 afterwards replaces it with that finding's view.
    refresh();
    // The first finding is picked as the sheet opens.
    if (!list_->listModel().rows().empty()) {
        pick(list_->listModel().finding(0).id);
    } else {
        showDetail();
    }
}

void CategorySheet::refresh() {
    // The copies go into an immutable shared snapshot that the list is also given, so the refs in
    // rows stay valid until the next refresh replaces it.
    std::vector<Finding> mine;
    for (const Finding& finding : model_.visibleFindings()) {
        if (finding.category == category_) {
            mine.push_back(finding);
        }
    }
    snapshot_ = std::make_shared<const std::vector<Finding>>(std::move(mine));
    FindingRefs rows = refsOf(*snapshot_);
    summary_->setText(itemsAndSize(rows));
    list_->listModel().setFindings(snapshot_, std::move(rows));

    // With an empty selection the footer hides and Preview is disabled; the figures come from
    // selectionFigures over the model, not from this sheet's rows.
    const bool anySelected = !model_.selection().empty();
    footer_->setVisible(anySelected);
    if (anySelected) {
        const SelectionFigures figures = selectionFigures(model_);
        footer_->setText(L10n::format(QStringLiteral("selection.summary"),
                                      {figures.count, byteText(figures.reclaimableBytes)}));
    }
    preview_->setEnabled(anySelected);
    // Run last, so the picked id is matched against the new rows and a finding that changed or
    // left is shown again.
    showDetail();
}

void CategorySheet::pick(std::optional<std::string> id) {
    // The id is kept even when no row has it; showDetail then clears the list's selection.
    picked_ = std::move(id);
    showDetail();
}

void CategorySheet::showDetail() {
    // Keep the list's current row on the picked finding.
    syncing_ = true;
    // While syncing_ is set, the currentRowChanged handler ignores the row change setCurrentIndex
    // causes, so it cannot call pick() back.
    const auto row = picked_ ? list_->listModel().rowOf(*picked_) : std::nullopt;
    if (row) {
        list_->setCurrentIndex(list_->listModel().index(*row));
    } else {
        list_->clearSelection();
    }
    syncing_ = false;

    const std::optional<Finding> finding = picked_ ? model_.finding(*picked_) : std::nullopt;
    // The whole Finding value is compared, so a finding that changed under the same id is rebuilt
    // too; a null detail_ forces the first build even when both sides are empty.
    if (detail_ && finding == shown_) {
        return;
    }
    shown_ = finding;
    if (detail_) {
        // hide() takes the old view off screen at once; deleteLater() destroys it on a later
        // event-loop turn, after any of its own handlers still running return.
        detail_->hide();
        detail_->deleteLater();
    }
    detail_ = finding
                  ? static_cast<QWidget*>(new FindingDetailView(model_, *finding, environment_, detailPane_))
                  : makeUnavailableContent(QStringLiteral("sidebar.left"),
                                           L10n::text(QStringLiteral("category.pick.title")),
                                           L10n::text(QStringLiteral("category.pick.message")), detailPane_);
    detailPane_->layout()->addWidget(detail_);
}

void CategorySheet::preview() {
    if (model_.selection().empty()) {
        return;
    }
    // The model is held by a local reference because dismiss_() may take the sheet away; with the
    // model as the timer's context, the call is dropped if the model is gone first.
    AppModel& model = model_;
    dismiss_();
    // The plan is built once the sheet has gone, on the next turn, unless a cleanup started meanwhile.
    // No fixed delay: the sheets here close at once, with no closing animation to wait for.
    QTimer::singleShot(0, &model, [&model] {
        if (std::holds_alternative<ExecutionNone>(model.execution())) {
            model.buildPlan();
        }
    });
}

}  // namespace tovra::app

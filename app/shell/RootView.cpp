/*
 * Builds the three-pane splitter (sidebar, detail, an inspector hidden at first) and keeps it in
 * step with the model. Model signals go through a `CoalescedRefresh` built around `refresh`.
 * `refresh` then updates only what differs: the sidebar texts on a language change, the selected
 * row, the page when its item or language differ, and the inspector when its finding, language or
 * session differ. Choices in the list go back to the model through `chooseRow`.
 */
#include "app/shell/RootView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/PageFactory.hpp"
#include "app/shell/SheetSlots.hpp"
#include "app/shell/SidebarDelegate.hpp"
#include "app/shell/SidebarModel.hpp"
#include "app/shell/SidebarStorage.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

RootView::RootView(AppModel& model, QWidget* parent, std::shared_ptr<const ViewSlots> views)
    : QWidget(parent),
      model_(model),
      views_(std::move(views)),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      sidebarModel_(new SidebarModel(this)),
      detail_(new QWidget(splitter_)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("rootView"));
    splitter_->setObjectName(QStringLiteral("rootSplitter"));
    detail_->setObjectName(QStringLiteral("detail"));
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);

    QWidget* sidebar = buildSidebar();
    auto* detailLayout = new QVBoxLayout(detail_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* inspector = buildInspector();
    splitter_->addWidget(sidebar);
    splitter_->addWidget(detail_);
    splitter_->addWidget(inspector);
    splitter_->setStretchFactor(0, 0);
    // Only the detail pane stretches, so it takes or gives up width when the window resizes.
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    splitter_->setSizes({kSidebarWidth, 800, kInspectorWidth});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    // The flag is set at once, not on the deferred refresh, so a session change between two
    // refreshes still rebuilds the inspector; `refresh` clears it.
    connect(&model_, &AppModel::sessionChanged, this, [this] { sessionChanged_ = true; });
    for (const auto signal : {&AppModel::sidebarChanged, &AppModel::focusedFindingIDChanged,
                              &AppModel::sessionChanged, &AppModel::settingsChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // `language_` starts empty, so this first refresh always sets the texts and builds the first
    // page.
    refresh();
}

QWidget* RootView::buildSidebar() {
    auto* column = new QWidget(splitter_);
    column->setObjectName(QStringLiteral("sidebar"));
    column->setMinimumWidth(kSidebarMinimumWidth);
    // A shade apart from the page beside it.
    QPalette shade = column->palette();
    const QColor window = shade.color(QPalette::Window);
    shade.setColor(QPalette::Window,
                   colorScheme(shade) == ColorScheme::dark ? window.darker(118) : window.darker(105));
    column->setPalette(shade);
    column->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);

    list_ = new QListView(column);
    list_->setObjectName(QStringLiteral("sidebarList"));
    list_->setModel(sidebarModel_);
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setMouseTracking(true);
    list_->setAttribute(Qt::WA_Hover);
    // Neither the list nor its viewport paints a background, so the column's shade shows through.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    layout->addWidget(list_, 1);

    storage_ = new SidebarStorage(model_, column);
    layout->addWidget(storage_);

    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { chooseRow(current); });
    return column;
}

QWidget* RootView::buildInspector() {
    inspector_ = new QWidget(splitter_);
    inspector_->setObjectName(QStringLiteral("inspector"));
    inspector_->setMinimumWidth(kInspectorMinimumWidth);
    inspector_->setMaximumWidth(kInspectorMaximumWidth);
    inspector_->setAutoFillBackground(true);
    inspector_->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(inspector_);
    layout->setContentsMargins(0, 8, 8, 0);
    layout->setSpacing(0);
    inspectorClose_ = new QToolButton(inspector_);
    inspectorClose_->setObjectName(QStringLiteral("inspectorClose"));
    inspectorClose_->setAutoRaise(true);
    inspectorClose_->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), secondaryColor()));
    layout->addWidget(inspectorClose_, 0, Qt::AlignRight);
    connect(inspectorClose_, &QToolButton::clicked, this,
            [this] { model_.setFocusedFindingID(std::nullopt); });
    inspector_->hide();
    return inspector_;
}

void RootView::chooseRow(const QModelIndex& index) {
    if (selecting_) {
        return;
    }
    // A row for which `item` has no value leaves the model unchanged.
    if (const auto item = sidebarModel_->item(index.row())) {
        model_.setSidebar(*item);
    }
}

QString RootView::title() const {
    return title_;
}

void RootView::refresh() {
    const AppLanguage language = model_.settings().language;
    const bool languageChanged = language_ != language;
    // `refreshPage` and `refreshInspector` read `*language_`, so this assignment must come before
    // them.
    language_ = language;
    if (languageChanged) {
        sidebarModel_->refreshTexts();
        inspectorClose_->setToolTip(L10n::text(QStringLiteral("action.close")));
        inspectorClose_->setAccessibleName(inspectorClose_->toolTip());
        storage_->refresh();
    }
    refreshSidebar();
    refreshPage();
    refreshInspector();
    sessionChanged_ = false;

    const SidebarItem shown = model_.sidebar().value_or(SidebarItem::summary);
    const QString title =
        L10n::text(QStringLiteral("sidebar.") + QString::fromLatin1(storedText(shown).data()));
    if (title != title_) {
        title_ = title;
        emit titleChanged(title_);
    }
}

void RootView::refreshSidebar() {
    // The badge counts every recommended finding, whatever the search.
    sidebarModel_->setRecommendationCount(static_cast<std::int64_t>(model_.recommendationRefs().size()));

    const auto chosen = model_.sidebar();
    const QModelIndex wanted = chosen ? sidebarModel_->index(sidebarModel_->row(*chosen)) : QModelIndex();
    QItemSelectionModel& selection = *list_->selectionModel();
    // Nothing is done when the current row already matches and there is a selection exactly when a
    // page is chosen.
    if (wanted == selection.currentIndex() && (wanted.isValid() == selection.hasSelection())) {
        return;
    }
    // Guarded so that the currentChanged signal this causes is not written back to the model by
    // `chooseRow`.
    selecting_ = true;
    if (wanted.isValid()) {
        selection.setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
    } else {
        // No page chosen: the summary shows, and no row is highlighted.
        selection.clear();
    }
    selecting_ = false;
}

void RootView::refreshPage() {
    // Keyed on the shown item, so having no choice and choosing the summary share one page.
    const auto identity = std::pair{model_.sidebar().value_or(SidebarItem::summary), *language_};
    if (identity == pageIdentity_) {
        return;
    }
    pageIdentity_ = identity;
    // `deleteLater` waits for the event loop, so a page whose own signal led here is not destroyed
    // under it; hiding takes it out of view now.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = makePage(views_.get(), identity.first, model_, detail_);
    detail_->layout()->addWidget(page_);
    page_->show();
}

void RootView::refreshInspector() {
    const auto& id = model_.focusedFindingID();
    // A focused ID that names no finding of the session counts as no focus.
    const auto finding = id ? model_.finding(*id) : std::nullopt;
    if (!finding) {
        inspector_->hide();
        if (inspectorContent_) {
            inspectorContent_->deleteLater();
            inspectorContent_ = nullptr;
        }
        // Forgetting the identity makes the next focus rebuild the content, even for the same
        // finding.
        inspectorIdentity_.reset();
        return;
    }
    const auto identity = std::pair{*id, *language_};
    if (identity != inspectorIdentity_ || sessionChanged_) {
        inspectorIdentity_ = identity;
        if (inspectorContent_) {
            inspectorContent_->hide();
            inspectorContent_->deleteLater();
        }
        inspectorContent_ = makeInspectorContent(views_.get(), model_, *finding, inspector_);
        inspector_->layout()->addWidget(inspectorContent_);
    }
    // The inspector's default width is taken from the detail pane and the total is kept: sizes
    // 230, 1000, 0 (total 1230) become 230, 640, 360. The detail pane's size is clamped at zero.
    if (inspector_->isHidden()) {
        QList<int> sizes = splitter_->sizes();
        const int total = sizes[0] + sizes[1] + sizes[2];
        sizes[2] = kInspectorWidth;
        sizes[1] = std::max(0, total - sizes[0] - kInspectorWidth);
        // Shown before the sizes are set, because the splitter gives a hidden widget no size.
        inspector_->show();
        splitter_->setSizes(sizes);
    }
}

}  // namespace tovra::app

/*
 * Builds the collapsible blocks of the block pages and the group section headers above them. A
 * CategoryBlock stacks a PressArea header, which holds a chevron and a GroupHeader, over a
 * FindingList. Pressing the header toggles the block's key in the model's expandedGroups, and
 * refresh() reads that back together with the search query to reveal or hide the list. GroupHeader
 * keeps the block's items for its count, size, owners and select-all box. GroupSectionHeader shows
 * a group's title, subtitle, colour dot and summary. Both headers remember the figures they wrote
 * last and skip rewriting them when nothing changed.
 */
#include "app/browser/CategoryBlock.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/browser/FindingList.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/browser/FindingText.hpp"
#include "app/browser/ListCard.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/SharedSpring.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

QString selectAllSymbol(SelectAllState state) {
    // The box shows empty for none, a filled check for all and a filled minus for a partial
    // selection.
    switch (state) {
        case SelectAllState::none: return QStringLiteral("square");
        case SelectAllState::all: return QStringLiteral("checkmark.square.fill");
        case SelectAllState::some: return QStringLiteral("minus.square.fill");
    }
    // A value outside the enumeration is shown as an empty box.
    return QStringLiteral("square");
}

QColor groupColor(RecommendationGroup group) {
    // Each group has one tint; a value outside the enumeration falls back to gray.
    switch (group) {
        case RecommendationGroup::regenerable: return tintColor(NamedTint::green);
        case RecommendationGroup::reinstall: return tintColor(NamedTint::blue);
        case RecommendationGroup::manualReview: return tintColor(NamedTint::orange);
        case RecommendationGroup::protected_: return tintColor(NamedTint::purple);
        case RecommendationGroup::analysisOnly: return tintColor(NamedTint::gray);
    }
    return tintColor(NamedTint::gray);
}

class Dot final : public QWidget {
public:
    // The fixed 8 by 8 size makes the ellipse drawn over rect() a circle.
    Dot(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen, the fill covers the whole rect and has no outline to be clipped at the
        // edges.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_;
};

}  // namespace

GroupHeader::GroupHeader(AppModel& model, FindingCategory category, QWidget* parent)
    : QWidget(parent),
      model_(model),
      selectAll_(new QToolButton(this)),
      subtitle_(new ElidedLabel({}, TextStyle::caption, this)),
      selectedPill_(new Pill({}, std::nullopt, accentColor(), this)),
      count_(plainLabel({}, TextStyle::callout, this)),
      size_(plainLabel({}, TextStyle::body, this, QFont::DemiBold)) {
    setObjectName(QStringLiteral("groupHeader"));
    selectAll_->setObjectName(QStringLiteral("selectAll"));
    subtitle_->setObjectName(QStringLiteral("groupOwners"));
    selectedPill_->setObjectName(QStringLiteral("groupSelectedCount"));
    count_->setObjectName(QStringLiteral("groupCount"));
    size_->setObjectName(QStringLiteral("groupSize"));
    const QString name = categoryName(category);
    selectAll_->setAutoRaise(true);
    selectAll_->setIconSize(QSize(18, 18));
    // The category's display name is formatted into the localized accessible name of the button.
    selectAll_->setAccessibleName(L10n::format(QStringLiteral("group.selectAll.accessibility"), {name}));
    subtitle_->setTone(TextTone::secondary);
    setTextTone(*count_, TextTone::secondary);
    size_->setMinimumWidth(76);
    size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(selectAll_);
    row->addWidget(new IconTile(symbolName(category), tint(category), 30, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = plainLabel(name, TextStyle::headline, this);
    title->setObjectName(QStringLiteral("groupTitle"));
    texts->addWidget(title);
    texts->addWidget(subtitle_);
    // The text column takes the stretch, which keeps the pill, count and size at the right edge.
    row->addLayout(texts, 1);
    row->addWidget(selectedPill_);
    row->addWidget(count_);
    row->addWidget(size_);
    // The tool button handles its own click, so pressing it does not also toggle the enclosing
    // block's PressArea.
    connect(selectAll_, &QToolButton::clicked, this, &GroupHeader::pressSelectAll);
}

void GroupHeader::setItems(const FindingRefs& items, const QString& subtitle, const ContainerLinks& links) {
    // The items are kept so that refreshSelection and pressSelectAll can count and act on them
    // later.
    items_ = items;
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
    // Formatting goes through the locale's formatters: only figures that changed are written again.
    const ItemFigures figures{
        static_cast<std::int64_t>(items_.size()),
        links.totalOf(items_, [](const Finding& finding) { return onDiskBytes(finding); })};
    // An equal pair of count and bytes skips both localized writes.
    if (figures != shownFigures_) {
        shownFigures_ = figures;
        count_->setText(L10n::plural(QStringLiteral("summary.items"), figures.count));
        size_->setText(byteText(figures.bytes));
    }
    // The selection counts are refreshed on every call, because the items they count may have
    // changed.
    refreshSelection();
}

void GroupHeader::refreshSelection() {
    const BlockSelection selection = blockSelection(items_, model_.selection(), model_.manualOverrides());
    // shownSelection_ starts empty, so the first call always applies; after that, equal counts
    // skip the icon, tooltip and pill updates.
    if (shownSelection_ == selection) {
        return;
    }
    shownSelection_ = selection;
    const SelectAllState state = selection.state();
    const bool any = selection.selectable > 0;
    // The icon is gray when nothing is selected and accent-coloured for some or all.
    selectAll_->setIcon(SymbolIcons::icon(selectAllSymbol(state), state == SelectAllState::none
                                                                      ? secondaryColor(palette())
                                                                      : accentColor(palette())));
    // With nothing selectable, the box is disabled and its tooltip explains why instead of
    // describing the action.
    selectAll_->setEnabled(any);
    selectAll_->setToolTip(
        L10n::text(any ? QStringLiteral("group.selectAll.help") : QStringLiteral("row.notSelectable.help")));
    selectedPill_->setVisible(selection.selected > 0);
    selectedPill_->setText(
        L10n::format(QStringLiteral("group.selectedCount"), {static_cast<std::int64_t>(selection.selected)}));
}

// shownSelection_ is set by the first refreshSelection, which CategoryBlock's constructor triggers
// through refresh().
void GroupHeader::pressSelectAll() {
    std::vector<Finding> findings;
    findings.reserve(items_.size());
    for (const Finding* finding : items_) {
        findings.push_back(*finding);
    }
    // Example: with 2 of 3 selectable findings selected, pressSelects is true and the press
    // selects them all; with 3 of 3, it deselects them.
    model_.setSelection(findings, shownSelection_->pressSelects());
}

CategoryBlock::CategoryBlock(AppModel& model, std::string key, FindingCategory category, QWidget* parent)
    : QWidget(parent),
      model_(model),
      key_(std::move(key)),
      category_(category),
      header_(new PressArea(this)),
      chevron_(new QLabel(header_)),
      groupHeader_(new GroupHeader(model, category, header_)),
      list_(new FindingList(
          model, {.showIcon = false, .focusOnClick = true, .dividerInset = 48, .dividerAboveFirst = true},
          true, this)) {
    // The key is part of the object name, so each block's name is distinct.
    setObjectName(QStringLiteral("categoryBlock.") + QString::fromStdString(key_));
    header_->setObjectName(QStringLiteral("blockHeader"));
    header_->setCursor(Qt::PointingHandCursor);
    chevron_->setFixedWidth(12);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->setSpacing(8);
    headerRow->addWidget(chevron_);
    headerRow->addWidget(groupHeader_, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(list_);
    header_->setAccessibleName(categoryName(category));
    connect(header_, &PressArea::pressed, this, &CategoryBlock::toggle);
    // Applies the initial open state and selection counts before the block is first shown.
    refresh();
}

void CategoryBlock::setItems(const ContainerLinks& links, FindingRefs items) {
    groupHeader_->setItems(
        items, ownerList(items, [this](const Finding& finding) { return model_.namesOf(finding); }), links);
    // The list takes its snapshot from the same links, so its rows resolve against the snapshot
    // the header counted.
    list_->listModel().setFindings(links.snapshot(), std::move(items));
}

bool CategoryBlock::isOpen() const {
    // A non-empty search opens every block, whatever expandedGroups holds.
    return model_.expandedGroups().contains(key_) || !model_.searchQuery().isEmpty();
}

void CategoryBlock::refresh() {
    groupHeader_->refreshSelection();
    const bool open = isOpen();
    // An unchanged state skips the animation and the chevron repaint.
    if (shownOpen_ == open) {
        return;
    }
    // The first state is shown as it is; later changes open and close with the shared spring.
    if (shownOpen_) {
        // Animates the list's "revealed" property toward 1 to open or toward 0 to close.
        SharedSpring::animate(*list_, "revealed", open ? 1.0 : 0.0);
    } else {
        list_->setRevealed(open ? 1.0 : 0.0);
    }
    shownOpen_ = open;
    QTransform turn;
    // The right-pointing chevron is turned 90 degrees so it points down while the block is open.
    turn.rotate(open ? 90 : 0);
    chevron_->setPixmap(SymbolIcons::pixmap(QStringLiteral("chevron.right"), secondaryColor(palette()), 12,
                                            devicePixelRatioF())
                            .transformed(turn, Qt::SmoothTransformation));
    // The description names what the next press will do: collapse while open, expand while closed.
    header_->setAccessibleDescription(
        L10n::text(open ? QStringLiteral("action.collapseAll") : QStringLiteral("action.expandAll")));
}

void CategoryBlock::toggle() {
    // Only the model is edited here; the block changes when refresh() next reads the model.
    std::set<std::string> groups = model_.expandedGroups();
    // Because this follows isOpen, a press during a search removes the key, yet the block stays
    // open until the query is cleared.
    if (isOpen()) {
        groups.erase(key_);
    } else {
        groups.insert(key_);
    }
    model_.setExpandedGroups(std::move(groups));
}

void CategoryBlock::paintEvent(QPaintEvent*) {
    // The block is painted as a list card behind its header and list.
    paintListCard(*this);
}

GroupSectionHeader::GroupSectionHeader(RecommendationGroup group, QWidget* parent)
    : QWidget(parent), group_(group), summary_(plainLabel({}, TextStyle::callout, this)) {
    // The group's case name is used both in the object name and in the localization keys, for
    // example "group.manualReview.title".
    const QString name = QString::fromStdString(groupCaseName(group));
    setObjectName(QStringLiteral("groupSection.") + name);
    summary_->setObjectName(QStringLiteral("groupSectionSummary"));
    setTextTone(*summary_, TextTone::secondary);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 16, 4, 4);
    row->setSpacing(8);
    auto* dotColumn = new QVBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title =
        plainLabel(L10n::text(QStringLiteral("group.%1.title").arg(name)), TextStyle::headline, this);
    auto* subtitle =
        plainLabel(L10n::text(QStringLiteral("group.%1.subtitle").arg(name)), TextStyle::caption, this);
    subtitle->setWordWrap(true);
    setTextTone(*subtitle, TextTone::secondary);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // The dot sits on the title's line. The column is aligned to the top rather than filled with a
    // stretch: a stretch would let the header grow into any room the page has to spare.
    dotColumn->addSpacing((title->fontMetrics().height() - 8) / 2 + 1);
    dotColumn->addWidget(new Dot(groupColor(group), this));
    row->addLayout(dotColumn);
    row->setAlignment(dotColumn, Qt::AlignTop);
    row->addLayout(texts, 1);
    // The summary is aligned to the top so it sits level with the title.
    row->addWidget(summary_, 0, Qt::AlignTop);
}

void GroupSectionHeader::setItems(const FindingRefs& items, const ContainerLinks& links) {
    // Only count and size are shown here, without selection, and they are rewritten only when they
    // change.
    const ItemFigures figures{
        static_cast<std::int64_t>(items.size()),
        links.totalOf(items, [](const Finding& finding) { return onDiskBytes(finding); })};
    if (figures != shownFigures_) {
        shownFigures_ = figures;
        summary_->setText(itemsAndSize(figures.count, figures.bytes));
    }
}

}  // namespace tovra::app

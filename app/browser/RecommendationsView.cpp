/*
 * Builds the recommendations page from the model's findings in each recommendation group.
 * `takeLists` copies them into one shared snapshot and keeps per-group pointers into it.
 * `layOutLists` filters those pointers by the search and hands category blocks to `BlockColumn`.
 * `refreshState` updates the two buttons from the block keys cached by `takeLists`. The expand
 * button reads and writes the model's set of expanded block keys.
 */
#include "app/browser/RecommendationsView.hpp"

#include "app/browser/BlockLayout.hpp"
#include "app/browser/PageHeader.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/SymbolIcons.hpp"

namespace tovra::app {

// `blocks_` is built on the page's column. `refresh` at the end runs the `FindingPage` cycle once.
RecommendationsView::RecommendationsView(AppModel& model, QWidget* parent)
    : FindingPage(model, L10n::text(QStringLiteral("sidebar.recommendations")),
                  L10n::text(QStringLiteral("page.suggestions.subtitle")), parent),
      expand_(new QToolButton(this)),
      selectRecommended_(new QPushButton(L10n::text(QStringLiteral("action.selectRecommended")), this)),
      blocks_(model, column()) {
    expand_->setObjectName(QStringLiteral("expandAll"));
    expand_->setIconSize(QSize(18, 18));
    selectRecommended_->setObjectName(QStringLiteral("selectRecommended"));
    selectRecommended_->setIcon(
        SymbolIcons::icon(QStringLiteral("sparkles"), palette().color(QPalette::ButtonText)));
    selectRecommended_->setToolTip(L10n::text(QStringLiteral("action.selectRecommended.help")));
    selectRecommended_->setDefault(true);
    header().trailing().addWidget(expand_);
    header().trailing().addWidget(selectRecommended_);
    connect(expand_, &QToolButton::clicked, this, &RecommendationsView::pressExpand);
    connect(selectRecommended_, &QPushButton::clicked, this, [this] { model_.selectRecommended(); });
    refresh();
}

namespace {

using GroupLists = std::array<FindingRefs, kAllRecommendationGroups.size()>;

// Keys come out in group order, and within each group in the order `categoryBlocks` yields them.
// Each group index lines up with `kAllRecommendationGroups`.
std::vector<std::string> blockKeysOf(const GroupLists& groups) {
    std::vector<std::string> keys;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        for (const CategoryItems& block : categoryBlocks(groups[index])) {
            keys.push_back(blockKey(kAllRecommendationGroups[index], block.category));
        }
    }
    return keys;
}

// An empty key list gives false, so a page with no blocks offers to expand rather than collapse.
bool allOpen(const std::vector<std::string>& keys, const std::set<std::string>& expanded) {
    return !keys.empty() && std::all_of(keys.begin(), keys.end(), [&expanded](const std::string& key) {
        return expanded.contains(key);
    });
}

}  // namespace

// Reads the groups straight from the model and ignores the search. It is static so that callers
// can use it without a view.
std::vector<std::string> RecommendationsView::allBlockKeys(const AppModel& model) {
    GroupLists groups;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        groups[index] = refsOf(model.findingsInGroup(kAllRecommendationGroups[index]));
    }
    return blockKeysOf(groups);
}

bool RecommendationsView::isAllExpanded(const AppModel& model) {
    return allOpen(allBlockKeys(model), model.expandedGroups());
}

// All groups are copied into one vector, and `bounds` records where each group ends. Pointers are
// taken only once the vector is complete and owned by the snapshot, so no reallocation can move
// them. Example: groups of 2, 0 and 3 findings give bounds 0, 2, 2, 5.
void RecommendationsView::takeLists() {
    std::vector<Finding> copy;
    copy.reserve(model_.visibleFindings().size());
    std::array<std::size_t, kAllRecommendationGroups.size() + 1> bounds{};
    for (std::size_t index = 0; index < kAllRecommendationGroups.size(); ++index) {
        const auto& group = model_.findingsInGroup(kAllRecommendationGroups[index]);
        copy.insert(copy.end(), group.begin(), group.end());
        bounds[index + 1] = copy.size();
    }
    // `layOutLists` passes the snapshot to `BlockColumn`, which keeps the findings behind the
    // pointers alive.
    snapshot_ = std::make_shared<const std::vector<Finding>>(std::move(copy));
    for (std::size_t index = 0; index < groups_.size(); ++index) {
        groups_[index].clear();
        for (std::size_t at = bounds[index]; at < bounds[index + 1]; ++at) {
            groups_[index].push_back(&(*snapshot_)[at]);
        }
    }
    // Kept with the lists: a keystroke of a search would otherwise sort every category again.
    allKeys_ = blockKeysOf(groups_);
}

// Only the first block of each group carries `sectionBefore` and the group's matching items, so
// the group header appears once, above that block.
void RecommendationsView::layOutLists() {
    std::vector<BlockEntry> entries;
    for (std::size_t index = 0; index < groups_.size(); ++index) {
        FindingRefs items;
        for (const Finding* finding : groups_[index]) {
            if (model_.matchesSearch(*finding)) {
                items.push_back(finding);
            }
        }
        if (items.empty()) {
            continue;
        }
        const RecommendationGroup group = kAllRecommendationGroups[index];
        bool first = true;
        for (CategoryItems& block : categoryBlocks(items)) {
            BlockEntry entry;
            entry.key = blockKey(group, block.category);
            entry.category = block.category;
            entry.items = std::move(block.items);
            if (first) {
                entry.sectionBefore = group;
                entry.sectionItems = items;
                first = false;
            }
            entries.push_back(std::move(entry));
        }
    }
    blocks_.show(snapshot_, std::move(entries));
    // `showPlaceholder(nullptr)` is called every time the blocks are laid out.
    showPlaceholder(nullptr);
}

void RecommendationsView::refreshState() {
    const bool hasSession = model_.session().has_value();
    expand_->setVisible(hasSession);
    selectRecommended_->setVisible(hasSession);
    // Uses the cached keys. `pressExpand` recomputes the keys from the model instead.
    const bool all = allOpen(allKeys_, model_.expandedGroups());
    expand_->setIcon(SymbolIcons::icon(
        all ? QStringLiteral("rectangle.compress.vertical") : QStringLiteral("rectangle.expand.vertical"),
        palette().color(QPalette::ButtonText)));
    const QString hint =
        L10n::text(all ? QStringLiteral("action.collapseAll") : QStringLiteral("action.expandAll"));
    expand_->setToolTip(hint);
    expand_->setAccessibleName(hint);
    selectRecommended_->setEnabled(!model_.recommendations().empty());
    blocks_.refreshState();
}

// Collapsing clears the model's whole expanded set. Expanding adds every key of this page to the
// keys already open.
void RecommendationsView::pressExpand() {
    if (isAllExpanded(model_)) {
        model_.setExpandedGroups({});
        return;
    }
    std::set<std::string> groups = model_.expandedGroups();
    for (std::string& key : allBlockKeys(model_)) {
        groups.insert(std::move(key));
    }
    model_.setExpandedGroups(std::move(groups));
}

}  // namespace tovra::app

/*
 * Lists the findings of the apps-and-projects and system sections together as category blocks.
 * takeLists copies both sections into one shared, immutable snapshot. layOutLists filters that
 * snapshot by the model's search and groups it by category for blocks_.
 */
#include "app/browser/AppsProjectsView.hpp"

#include "app/browser/BlockLayout.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {

AppsProjectsView::AppsProjectsView(AppModel& model, QWidget* parent)
    : FindingPage(model, L10n::text(QStringLiteral("sidebar.appsProjects")),
                  L10n::text(QStringLiteral("page.apps.subtitle")), parent),
      blocks_(model, column()) {
    refresh();
}

void AppsProjectsView::takeLists() {
    std::vector<Finding> copy = model_.findingsInSection(FindingSection::appsAndProjects);
    const auto& system = model_.findingsInSection(FindingSection::system);
    copy.insert(copy.end(), system.begin(), system.end());
    // The block entries hold pointers into this vector, so the shared_ptr is handed to
    // blocks_.show along with them to keep those pointers valid.
    snapshot_ = std::make_shared<const std::vector<Finding>>(std::move(copy));
}

void AppsProjectsView::layOutLists() {
    FindingRefs items;
    for (const Finding& finding : *snapshot_) {
        if (model_.matchesSearch(finding)) {
            items.push_back(&finding);
        }
    }
    std::vector<BlockEntry> entries;
    for (CategoryItems& block : categoryBlocks(items)) {
        BlockEntry& entry = entries.emplace_back();
        // Each block's key comes from appsBlockKey(category), one block per category that
        // categoryBlocks returns.
        entry.key = appsBlockKey(block.category);
        entry.category = block.category;
        entry.items = std::move(block.items);
    }
    blocks_.show(snapshot_, std::move(entries));
    showPlaceholder(nullptr);
}

}  // namespace tovra::app

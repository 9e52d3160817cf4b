/*
 * Reconciles the page's column of category blocks and group section headers with a new list of
 * entries. show() moves each widget it can reuse out of blocks_ or sections_ into a kept map, so
 * whatever remains afterwards is what the entries no longer name and is removed. The
 * ContainerLinks are rebuilt only when the snapshot changes, and every block and header is given
 * the same links. The layout is rebuilt only when the sequence of widgets differs from the one
 * shown last.
 */
#include "app/browser/BlockColumn.hpp"

#include "app/browser/CategoryBlock.hpp"

namespace tovra::app {

BlockColumn::BlockColumn(AppModel& model, QVBoxLayout& column) : model_(model), column_(column) {
}

void BlockColumn::show(const FindingSnapshot& snapshot, std::vector<BlockEntry> entries) {
    // An equal snapshot keeps the links already resolved instead of resolving them again.
    if (links_.snapshot() != snapshot) {
        links_ = ContainerLinks(snapshot);
    }
    std::map<std::string, CategoryBlock*> keptBlocks;
    std::map<RecommendationGroup, GroupSectionHeader*> keptSections;
    std::vector<QWidget*> order;
    QWidget* parent = column_.parentWidget();
    for (BlockEntry& entry : entries) {
        if (entry.sectionBefore) {
            const RecommendationGroup group = *entry.sectionBefore;
            auto found = sections_.find(group);
            // A reused header is erased from sections_ so that it is not removed by the loop
            // below.
            GroupSectionHeader* section =
                found != sections_.end() ? found->second : new GroupSectionHeader(group, parent);
            if (found != sections_.end()) {
                sections_.erase(found);
            }
            section->setItems(entry.sectionItems, links_);
            keptSections.emplace(group, section);
            order.push_back(section);
        }
        auto found = blocks_.find(entry.key);
        // A block found under its key keeps its widget and state. A missing key gets a new block,
        // parented to the column's widget.
        CategoryBlock* block = found != blocks_.end()
                                   ? found->second
                                   : new CategoryBlock(model_, entry.key, entry.category, parent);
        if (found != blocks_.end()) {
            blocks_.erase(found);
        }
        block->setItems(links_, std::move(entry.items));
        keptBlocks.emplace(entry.key, block);
        order.push_back(block);
    }
    // What is left was not asked for again.
    for (auto& [key, block] : blocks_) {
        // removeWidget and hide take the widget out of view at once. deleteLater defers
        // destruction to the event loop, so the current call stack can still use it safely.
        column_.removeWidget(block);
        block->hide();
        block->deleteLater();
    }
    for (auto& [group, section] : sections_) {
        column_.removeWidget(section);
        section->hide();
        section->deleteLater();
    }
    blocks_ = std::move(keptBlocks);
    sections_ = std::move(keptSections);
    // Unchanged order leaves the layout alone. Otherwise every widget is taken out and reinserted
    // at indexes 0 to n-1, which puts them ahead of any other items that follow them in the
    // layout.
    if (order != order_) {
        for (QWidget* widget : order) {
            column_.removeWidget(widget);
        }
        for (int index = 0; index < static_cast<int>(order.size()); ++index) {
            column_.insertWidget(index, order[static_cast<std::size_t>(index)]);
            order[static_cast<std::size_t>(index)]->show();
        }
        order_ = std::move(order);
    }
}

void BlockColumn::refreshState() {
    for (const auto& [key, block] : blocks_) {
        block->refresh();
    }
}

std::vector<CategoryBlock*> BlockColumn::blocks() const {
    std::vector<CategoryBlock*> shown;
    // Walks order_ rather than the map so the result follows display order, not key order;
    // qobject_cast skips the section headers mixed in.
    for (QWidget* widget : order_) {
        if (auto* block = qobject_cast<CategoryBlock*>(widget)) {
            shown.push_back(block);
        }
    }
    return shown;
}

CategoryBlock* BlockColumn::block(const std::string& key) const {
    const auto found = blocks_.find(key);
    // Null for a key that the last show() did not include.
    return found == blocks_.end() ? nullptr : found->second;
}

}  // namespace tovra::app

#pragma once

// The blocks of a page, reconciled by key on every refresh: a block whose key stays is kept (with its
// list, its scroll position and its open state), moved to its new place and given its new findings;
// new keys get new blocks and blocks whose key is gone are removed. The recommendations page puts a
// group's section header before its blocks.

#include <QVBoxLayout>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/engine/Ranking.hpp"
#include "app/browser/FindingRefs.hpp"

namespace tovra::app {

class AppModel;
class CategoryBlock;
class GroupSectionHeader;

struct BlockEntry {
    /// A group's section header goes before the block when set.
    std::optional<RecommendationGroup> sectionBefore;
    std::string key;
    FindingCategory category = FindingCategory::largeFile;
    FindingRefs items;
    /// The group's items, for the section header's figures.
    FindingRefs sectionItems;
};

class BlockColumn {
public:
    BlockColumn(AppModel& model, QVBoxLayout& column);

    /// Shows exactly these entries, in this order.
    void show(const FindingSnapshot& snapshot, std::vector<BlockEntry> entries);
    /// Opens or closes every block after the model and follows the selection.
    void refreshState();

    /// The blocks in the order shown.
    [[nodiscard]] std::vector<CategoryBlock*> blocks() const;
    [[nodiscard]] CategoryBlock* block(const std::string& key) const;

private:
    AppModel& model_;
    QVBoxLayout& column_;
    std::map<std::string, CategoryBlock*> blocks_;
    std::map<RecommendationGroup, GroupSectionHeader*> sections_;
    std::vector<QWidget*> order_;
    /// Resolved for the snapshot shown last.
    ContainerLinks links_;
};

}  // namespace tovra::app

#pragma once

// The recommendations page: every finding under the five recommendation groups (in their order), each
// group split into category blocks keyed "<group>-<category>"; a group with no finding that matches the
// search is left out with its header. Two buttons while a session exists: expand or collapse every
// block, and select the recommended findings.

#include <QPushButton>
#include <QToolButton>

#include <array>
#include <string>
#include <vector>

#include "TovraCore/engine/Ranking.hpp"
#include "app/browser/BlockColumn.hpp"
#include "app/browser/FindingPage.hpp"

namespace tovra::app {

class RecommendationsView final : public FindingPage {
    Q_OBJECT

public:
    explicit RecommendationsView(AppModel& model, QWidget* parent = nullptr);

    /// Every block key of the page, the search ignored: per group in order, its categories in block
    /// order.
    [[nodiscard]] static std::vector<std::string> allBlockKeys(const AppModel& model);
    /// Whether there are blocks and every one of them is open by its key.
    [[nodiscard]] static bool isAllExpanded(const AppModel& model);

    [[nodiscard]] QToolButton& expandButton() const { return *expand_; }
    [[nodiscard]] QPushButton& selectRecommendedButton() const { return *selectRecommended_; }
    [[nodiscard]] const BlockColumn& blocks() const { return blocks_; }

private:
    void takeLists() override;
    void layOutLists() override;
    void refreshState() override;
    void pressExpand();

    QToolButton* expand_;
    QPushButton* selectRecommended_;
    BlockColumn blocks_;
    FindingSnapshot snapshot_;
    std::array<FindingRefs, kAllRecommendationGroups.size()> groups_;
    /// `allBlockKeys` of the lists taken last.
    std::vector<std::string> allKeys_;
};

}  // namespace tovra::app

#pragma once

// A collapsible card of one category's findings on the recommendations and apps-and-projects pages.
// Its header (GroupHeader) carries the tri-state select-all box, the category's tile and name, the list
// of owners, a selected-count pill, the number of findings and their on-disk size; while open, the card
// lists the findings as rows.
//
// Open means: the block's key is in the model's `expandedGroups`, or a search text is entered. A click
// on the header removes the key when the block is open (so during a search it stays open) and inserts
// it otherwise; the select-all box takes its own clicks and never opens or closes the block.

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "app/browser/BlockLayout.hpp"
#include "app/browser/BrowserAccessibility.hpp"
#include "app/browser/FindingRefs.hpp"

namespace tovra::app {

class AppModel;
class ElidedLabel;
class FindingList;
class IconTile;
class Pill;

/// The number of a list's findings and their on-disk total, as a header shows them.
struct ItemFigures {
    std::int64_t count = 0;
    std::int64_t bytes = 0;

    friend bool operator==(const ItemFigures&, const ItemFigures&) = default;
};

class GroupHeader final : public QWidget {
    Q_OBJECT

public:
    GroupHeader(AppModel& model, FindingCategory category, QWidget* parent = nullptr);

    /// Shows `items` (the block's findings, of the links' snapshot) with the subtitle, and the selection
    /// of the model.
    void setItems(const FindingRefs& items, const QString& subtitle, const ContainerLinks& links);
    /// Follows the model's selection and overrides.
    void refreshSelection();

    [[nodiscard]] QToolButton& selectAllButton() const { return *selectAll_; }
    [[nodiscard]] ElidedLabel& subtitleLabel() const { return *subtitle_; }
    [[nodiscard]] Pill& selectedPill() const { return *selectedPill_; }
    [[nodiscard]] QLabel& countLabel() const { return *count_; }
    [[nodiscard]] QLabel& sizeLabel() const { return *size_; }
    [[nodiscard]] SelectAllState selectAllState() const { return shownSelection_->state(); }

private:
    void pressSelectAll();

    AppModel& model_;
    FindingRefs items_;
    /// What the header shows now; absent before the first `setItems`.
    std::optional<ItemFigures> shownFigures_;
    std::optional<BlockSelection> shownSelection_;
    QToolButton* selectAll_;
    ElidedLabel* subtitle_;
    Pill* selectedPill_;
    QLabel* count_;
    QLabel* size_;
};

class CategoryBlock final : public QWidget {
    Q_OBJECT

public:
    CategoryBlock(AppModel& model, std::string key, FindingCategory category, QWidget* parent = nullptr);

    /// Shows these findings of the links' snapshot; the list is reset only when they are other findings.
    void setItems(const ContainerLinks& links, FindingRefs items);
    /// Opens or closes after the model and follows its selection.
    void refresh();

    [[nodiscard]] const std::string& key() const { return key_; }
    [[nodiscard]] FindingCategory category() const { return category_; }
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] PressArea& header() const { return *header_; }
    [[nodiscard]] GroupHeader& groupHeader() const { return *groupHeader_; }
    [[nodiscard]] FindingList& list() const { return *list_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    AppModel& model_;
    std::string key_;
    FindingCategory category_;
    PressArea* header_;
    QLabel* chevron_;
    GroupHeader* groupHeader_;
    FindingList* list_;
    /// Whether the block shows open now; absent before the first refresh.
    std::optional<bool> shownOpen_;
};

/// The line above a recommendation group's blocks: a dot of the group's colour, its title and
/// subtitle, and the number and on-disk size of its findings.
class GroupSectionHeader final : public QWidget {
    Q_OBJECT

public:
    GroupSectionHeader(RecommendationGroup group, QWidget* parent = nullptr);

    /// Shows the number and size of `items`, findings of the links' snapshot.
    void setItems(const FindingRefs& items, const ContainerLinks& links);

    [[nodiscard]] RecommendationGroup group() const { return group_; }
    [[nodiscard]] QLabel& summaryLabel() const { return *summary_; }

private:
    RecommendationGroup group_;
    QLabel* summary_;
    std::optional<ItemFigures> shownFigures_;
};

}  // namespace tovra::app

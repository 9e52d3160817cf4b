#pragma once

// The review page's list: the Trash section and the tool section, each a header, a card of item rows
// and a footer, then the findings the plan builder refused. Item rows are painted: category tile,
// title, location line, pills and size. A row's text cannot be selected, so its context menu (right
// click or the menu key) copies the location, whole, as plain text.

#include <memory>
#include <string>
#include <string_view>

#include "TovraCore/execution/CleanupPlan.hpp"
#include "app/pages/CardList.hpp"

namespace tovra::app {

/// What an item row shows, made once per plan.
struct PlanItemTexts {
    FindingCategory category = FindingCategory::largeFile;
    /// The title and the location line on one line each (`oneLine`), as shown: the names of each kept in
    /// place (`titleInPlace`, `PathText::shownPath`).
    QString title;
    QString location;
    /// The location as the system names it (`targetLine`), which the menu copies (`copiedLocation`).
    std::string target;
    QString size;
    bool manual = false;
    bool irreversible = false;
};

class PlanItemsModel final : public CardListModel {
    Q_OBJECT

public:
    using CardListModel::CardListModel;

    /// Shows the plan's sections and the refused findings' lines (already worded).
    void setPlan(const CleanupPlan& plan, const QStringList& rejections,
                 const std::vector<std::string>& homes);

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] const PlanItemTexts& item(const QModelIndex& index) const;

private:
    std::vector<PlanItemTexts> items_;
};

class PlanItemDelegate final : public CardListDelegate {
    Q_OBJECT

public:
    using CardListDelegate::CardListDelegate;

protected:
    [[nodiscard]] int itemHeight(int width, const QModelIndex& index) const override;
    void paintItem(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                   const QModelIndex& index) const override;
    [[nodiscard]] int itemPaddingV() const override { return 6; }
};

class PlanItemList final : public CardList {
    Q_OBJECT

public:
    explicit PlanItemList(QWidget* parent = nullptr);

    [[nodiscard]] PlanItemsModel& itemsModel() const { return *model_; }
    /// The context menu of the row at `index` ("plan.copyLocation"); none for a row that is no item.
    [[nodiscard]] std::unique_ptr<QMenu> menuFor(const QModelIndex& index) override;

private:
    PlanItemsModel* model_;
};

}  // namespace tovra::app

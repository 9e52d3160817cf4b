#pragma once

// The result page's list of items: one card with a painted row per item result, in report order:
// category tile, title, the reason or else the location, the size and the status pill. The page
// scrolls as a whole (its summary above the items goes with them), so the list never scrolls itself:
// it asks for the full height of its rows, which follows its width because reasons wrap, and hands
// the page's scroll area the rows the keyboard moves to. A row's text cannot be selected, so its
// context menu (right click or the menu key) copies the location, whole, as plain text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TovraCore/execution/ExecutionReport.hpp"
#include "app/pages/CardList.hpp"

namespace tovra::app {

/// What an item row shows, made once per report.
struct ResultItemTexts {
    FindingCategory category = FindingCategory::largeFile;
    ItemStatus status = ItemStatus::succeeded;
    /// The title on one line, the names it puts in kept in place (`titleInPlace`).
    QString title{};
    /// The reason when there is one (wraps), else the location of a path (one line); else empty.
    QString detail{};
    bool detailIsReason = false;
    /// The path, else the Docker id, else the technical name, home abbreviated, on one line (`oneLine`).
    QString location{};
    /// The same as the system names it (`targetLine`), which the menu copies (`copiedLocation`); a text
    /// longer than any path cut as a shown text (`shownText`).
    std::string target{};
    /// Empty when the result has no size.
    QString size{};
    QString statusText{};
    /// The one-line widths of the reason and of the size (at most a little more: `TextWidths`) and of
    /// the pill, so that laying out thousands of rows measures no text.
    int detailWidth = 0;
    int sizeWidth = 0;
    int pillWidth = 0;

    friend bool operator==(const ResultItemTexts&, const ResultItemTexts&) = default;
};

class ResultItemsModel final : public CardListModel {
    Q_OBJECT

public:
    using CardListModel::CardListModel;

    /// Shows the report's items on one card.
    void setReport(const ExecutionReport& report, const std::vector<std::string>& homes);

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] const ResultItemTexts& item(const QModelIndex& index) const;
    /// The height of the item's reason wrapped at `width`, measured once per width (laying out and
    /// sizing the list ask for every row's height in turn).
    [[nodiscard]] int wrappedReasonHeight(const QModelIndex& index, int width) const;

private:
    std::vector<ResultItemTexts> items_;
    /// Per item: the width its reason was last wrapped at, and the height it took.
    mutable std::vector<std::pair<int, int>> wrapped_;
};

/// What every item row measures alike: the heights of its lines and its pill. Made again when the
/// application's font changes.
struct ResultRowMeasures {
    QFont font;
    int title = 0;
    int location = 0;
    int reason = 0;
    int size = 0;
    int pill = 0;
};

class ResultItemDelegate final : public CardListDelegate {
    Q_OBJECT

public:
    using CardListDelegate::CardListDelegate;

protected:
    [[nodiscard]] int itemHeight(int width, const QModelIndex& index) const override;
    void paintItem(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                   const QModelIndex& index) const override;
    [[nodiscard]] int itemPaddingV() const override { return 8; }

private:
    [[nodiscard]] const ResultRowMeasures& measures() const;
    /// The height of the detail line of a row whose texts' column is `width` wide (0 without one).
    [[nodiscard]] int detailHeight(const QModelIndex& index, int width) const;

    mutable std::optional<ResultRowMeasures> measures_;
};

class ResultItemList final : public CardList {
    Q_OBJECT

public:
    explicit ResultItemList(QWidget* parent = nullptr);

    [[nodiscard]] ResultItemsModel& itemsModel() const { return *model_; }
    /// The context menu of the row at `index` ("plan.copyLocation"); none for a row that is no item.
    [[nodiscard]] std::unique_ptr<QMenu> menuFor(const QModelIndex& index) override;

    /// The height of every row at `width`; an empty list keeps room for its empty card. Only a guess
    /// while the list is hidden.
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    /// Scrolls the page's scroll area, not the list, to show the row.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    /// The height of the empty card of a report without items.
    static constexpr int kEmptyHeight = 8;
    /// How many widths the list remembers the height of.
    static constexpr std::size_t kMeasuredWidths = 8;

protected:
    void changeEvent(QEvent* event) override;
    /// Page Up and Page Down go to the page, which scrolls by its own height (the list's own page is
    /// all of it).
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Forgets the measured height and asks the page to lay the list out again.
    void heightChanged();

    ResultItemsModel* model_;
    /// The widths measured lately and the heights they gave: a layout tries a few widths in turn.
    mutable std::vector<std::pair<int, int>> measured_;
};

}  // namespace tovra::app

#pragma once

// A page's scrolling list of painted rows: text lines (a section's header and footer, a report's date)
// and item rows that sit together on rounded cards, each item but a card's first under a divider
// inset 50 points. The list is the page's scrolling element and paints only the rows in sight, so a
// list of thousands of items opens at once; no row is a widget.
//
// The pages fill a CardListModel with rows and paint their items with a CardListDelegate of their own;
// lines, cards and dividers are painted here. Rows that wrap text take their height from the list's
// width, so the list lays its rows out again when it is resized.

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QMenu>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/Labels.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

/// An item row's category tile, and the space between the row's parts: alike in every page's list.
inline constexpr int kItemTileSize = 26;
inline constexpr int kItemSpacing = 12;

/// The fonts of an item row's title and of its size figure.
[[nodiscard]] QFont itemTitleFont();
[[nodiscard]] QFont itemSizeFont();

/// A row of text between the cards. Without text it is only space.
struct ListLine {
    QString text{};
    TextStyle style = TextStyle::body;
    std::optional<QFont::Weight> weight{};
    /// The text's colour: the tint, else the secondary colour when `secondary`, else the text colour.
    std::optional<NamedTint> tint{};
    bool secondary = false;
    /// Wraps over as many lines as it needs (else one line, elided).
    bool wraps = false;
    /// A secondary text at the trailing edge, on the first line (a report's summary).
    QString trailing{};
    TextStyle trailingStyle = TextStyle::callout;
    int above = 0;
    int below = 0;

    friend bool operator==(const ListLine&, const ListLine&) = default;
};

/// One row: a line, or the `item`th item of the page (its meaning is the page's) on a card.
struct CardRow {
    std::optional<ListLine> line{};
    std::size_t item = 0;
    bool first = false;
    bool last = false;

    friend bool operator==(const CardRow&, const CardRow&) = default;
};

class CardListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    /// Lines can be neither selected nor made current; items can.
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] const CardRow& row(int n) const { return rows_[static_cast<std::size_t>(n)]; }
    [[nodiscard]] bool isItem(const QModelIndex& index) const;

protected:
    /// Shows `rows`. When they have the shape of the rows shown (lines and items in the same places),
    /// the list keeps its place and current row and only lays its rows out again, for what the page
    /// paints in them may have changed; otherwise it starts over. `takeItems` puts the page's items for
    /// the new rows in place, while the views are told of the change.
    void setRows(std::vector<CardRow> rows, const std::function<void()>& takeItems);

private:
    std::vector<CardRow> rows_;
};

class CardListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The part of an item row inside its card's padding, where the page paints the item.
    [[nodiscard]] static QRect itemContent(const QRect& rowRect);

    /// The room between the list's edges and its cards and lines.
    static constexpr int kSideInset = 24;
    static constexpr int kDividerInset = 50;
    static constexpr int kItemPaddingH = 12;

protected:
    /// The height of an item row whose content is `width` wide, padding included.
    [[nodiscard]] virtual int itemHeight(int width, const QModelIndex& index) const = 0;
    /// Paints an item's content into `content` (the card is painted already).
    virtual void paintItem(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                           const QModelIndex& index) const = 0;
    /// The vertical padding inside an item row.
    [[nodiscard]] virtual int itemPaddingV() const = 0;

private:
    void paintLine(QPainter& painter, const QStyleOptionViewItem& option, const ListLine& line) const;
    /// How wide the trailing text of a line is with the room before it; 0 without one.
    [[nodiscard]] int trailingWidth(const ListLine& line) const;

    /// The trailing texts' widths by text, in the font they were measured in: a long history repeats
    /// a few summaries, and laying out thousands of rows measures each once.
    mutable QFont trailingFont_;
    mutable QHash<QString, int> trailingWidths_;
};

/// The list view of a page: no frame, scrolled by pixel, rows of their own heights laid out again on
/// every change of width. It follows the mouse so that a delegate can draw what is under it. A row's
/// context menu opens on a right click, or from the keyboard (the menu key) for the current row.
class CardList : public QListView {
    Q_OBJECT

public:
    explicit CardList(QWidget* parent = nullptr);

    /// Where the mouse is over the list's viewport, when it is.
    [[nodiscard]] std::optional<QPoint> hoverPoint() const { return hover_; }
    /// Whether the left button is held down.
    [[nodiscard]] bool pressing() const { return pressing_; }
    /// The context menu of the row at `index`; none for a row without one.
    [[nodiscard]] virtual std::unique_ptr<QMenu> menuFor(const QModelIndex& index) = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    std::optional<QPoint> hover_;
    bool pressing_ = false;
};

/// A row's context menu with one action, "plan.copyLocation", that puts `location` (`copiedLocation`)
/// on the clipboard as plain text (a painted row's text cannot be selected).
[[nodiscard]] std::unique_ptr<QMenu> copyLocationMenu(const QString& location, QWidget* parent);

/// The width a delegate lays a row out in: the list's viewport, else the option's rectangle.
[[nodiscard]] int rowWidth(const QStyleOptionViewItem& option);

}  // namespace tovra::app

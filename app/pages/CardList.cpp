/*
 * Implements the card list. The model holds the `CardRow`s. The delegate measures and paints text
 * lines and each item row's card frame and divider, takes an item's height from the page's
 * `itemHeight`, and hands the inside of an item to the page's `paintItem`. Each row is painted
 * clipped to its own rectangle. `cardSlice` stretches the card past the row's rectangle for inner
 * rows, so that across a card only the first and last rows show rounded corners. The view keeps
 * the mouse point and the left button's state for delegates, and repaints the rows under the old
 * and new points.
 */
#include "app/pages/CardList.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/model/L10n.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/TextStyles.hpp"

namespace tovra::app {
namespace {

QFont lineFont(const ListLine& line) {
    return textFont(line.style, line.weight);
}

// Unwrapped text is one line of the font's height, whatever its length. Wrapped text is measured
// in a box `width` wide (at least 1) and very tall, so the height is never what limits it.
int textHeight(const QFont& font, const QString& text, int width, bool wraps) {
    const QFontMetrics metrics(font);
    if (!wraps) {
        return metrics.height();
    }
    return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, text).height();
}

/// The height of `line` in a row `width` wide, whose trailing text takes `trailing` of it.
int lineHeight(const ListLine& line, int width, int trailing) {
    // A line with neither text nor trailing text is spacing only: its height is `above + below`.
    if (line.text.isEmpty() && line.trailing.isEmpty()) {
        return line.above + line.below;
    }
    // The room for the main text is the row less both side insets and the trailing width. For
    // example, 600 wide with a trailing width of 92 leaves 600 - 48 - 92 = 460.
    const int room = width - 2 * CardListDelegate::kSideInset - trailing;
    int height = line.text.isEmpty() ? 0 : textHeight(lineFont(line), line.text, room, line.wraps);
    if (!line.trailing.isEmpty()) {
        // The trailing text sits on the first line, so the line is at least one trailing-font line
        // tall even when the main text is shorter or empty.
        height = std::max(height, QFontMetrics(textFont(line.trailingStyle)).height());
    }
    return line.above + height + line.below;
}

/// The card's rectangle in a row: the row within the side insets; above and below it where the card
/// goes on, so that only the first and last rows show its rounded corners.
QRectF cardSlice(const QRect& row, bool first, bool last) {
    // For inner rows the card reaches two corner radii past the row's edge. Their rounded corners
    // then fall outside the row, where the paint clip cuts them off.
    const qreal reach = 2 * CardStyle::kCornerRadius;
    // The half-pixel inset puts the 1-pixel stroke on pixel centres under antialiasing.
    QRectF card = QRectF(row).adjusted(CardListDelegate::kSideInset + 0.5, 0.5,
                                       -CardListDelegate::kSideInset - 0.5, -0.5);
    if (!first) {
        card.setTop(card.top() - reach);
    }
    if (!last) {
        card.setBottom(card.bottom() + reach);
    }
    return card;
}

}  // namespace

QFont itemTitleFont() {
    return textFont(TextStyle::body);
}

QFont itemSizeFont() {
    return textFont(TextStyle::callout, QFont::DemiBold);
}

// The action's lambda captures `location` by value, so it can run after the caller's string is
// gone.
std::unique_ptr<QMenu> copyLocationMenu(const QString& location, QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    menu->addAction(L10n::text(QStringLiteral("plan.copyLocation")),
                    [location] { QApplication::clipboard()->setText(location); });
    return menu;
}

int rowWidth(const QStyleOptionViewItem& option) {
    // For a list the viewport's width is used, because `option.rect` may be only as wide as the
    // size hint, which gives rows width 1. The value 600 is used only when neither source gives a
    // width.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        return view->viewport()->width();
    }
    return option.rect.width() > 0 ? option.rect.width() : 600;
}

int CardListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

Qt::ItemFlags CardListModel::flags(const QModelIndex& index) const {
    return isItem(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool CardListModel::isItem(const QModelIndex& index) const {
    // A row is an item when it is in range and has no line. The range test comes before `row` is
    // read.
    return index.isValid() && index.row() < rowCount() && !row(index.row()).line;
}

void CardListModel::setRows(std::vector<CardRow> rows, const std::function<void()>& takeItems) {
    // The rows may be equal while the items behind them changed (a row put back gains a line), so the
    // list always lays out again.
    const bool sameShape =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(), [](const CardRow& a, const CardRow& b) {
            // Only the kind of each row and the item it shows are compared. A changed
            // `first`/`last` flag or a changed line text still counts as the same shape.
            return a.line.has_value() == b.line.has_value() && a.item == b.item;
        });
    if (sameShape) {
        // Same rows: keep the scroll position and the current row, lay out again for new heights.
        emit layoutAboutToBeChanged();
        // The page's items change between the two layout signals, so the views read the new items
        // only after being told a change is coming.
        takeItems();
        rows_ = std::move(rows);
        emit layoutChanged();
        // Marks every row changed, so each is measured and painted again with the new items.
        emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    // A different shape resets the model, which drops the scroll position and the current row.
    beginResetModel();
    takeItems();
    rows_ = std::move(rows);
    endResetModel();
}

QRect CardListDelegate::itemContent(const QRect& rowRect) {
    // The inset is horizontal only. A row from x 0 to 599 gives content from 36 to 563 (24 side
    // inset plus 12 padding on each side).
    return rowRect.adjusted(kSideInset + kItemPaddingH, 0, -kSideInset - kItemPaddingH, 0);
}

QSize CardListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CardListModel*>(index.model());
    if (!model) {
        return {};
    }
    const int width = rowWidth(option);
    const CardRow& row = model->row(index.row());
    // Width 1: the list gives every row its full width, and never scrolls sideways.
    if (row.line) {
        // A line is measured with its trailing width, from the same cache that `paintLine` uses.
        return {1, lineHeight(*row.line, width, trailingWidth(*row.line))};
    }
    // Uses the same insets as `itemContent`, so the page measures an item at the width it is
    // painted in.
    const int content = width - 2 * (kSideInset + kItemPaddingH);
    return {1, itemHeight(content, index)};
}

void CardListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto* model = qobject_cast<const CardListModel*>(index.model());
    if (!model) {
        return;
    }
    const CardRow& row = model->row(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Nothing of a row draws over the rows around it, not even a letter's stack of combining marks.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    if (row.line) {
        // Lines take no clicks, so the view hands them the disabled colours; they are text like any other.
        QStyleOptionViewItem shown = option;
        shown.palette.setCurrentColorGroup((option.state & QStyle::State_Active) != 0 ? QPalette::Active
                                                                                      : QPalette::Inactive);
        paintLine(*painter, shown, *row.line);
        // This early return restores the painter too, balancing the `save` above.
        painter->restore();
        return;
    }
    const QPalette& palette = option.palette;
    // A row that is both first and last is a card on its own and shows all four rounded corners.
    const QRectF card = cardSlice(option.rect, row.first, row.last);
    QPainterPath shape;
    shape.addRoundedRect(card, CardStyle::kCornerRadius, CardStyle::kCornerRadius);
    painter->fillPath(shape, palette.color(QPalette::Base));
    // The current row of a focused list, as a finding's focused row.
    if ((option.state & QStyle::State_HasFocus) != 0) {
        painter->save();
        painter->setClipPath(shape, Qt::IntersectClip);
        // Filling the whole row under the card's path clip tints only the card's part, with the
        // accent colour at 14% opacity.
        painter->fillRect(option.rect, withOpacity(accentColor(palette), 0.14));
        painter->restore();
    }
    painter->strokePath(shape, QPen(withOpacity(palette.color(QPalette::WindowText), 0.07), 1));
    // Each item row except a card's first draws a divider on its top edge. The divider runs from
    // `kDividerInset` (50) right of the card's left edge to the card's right edge.
    if (!row.first) {
        painter->setPen(withOpacity(palette.color(QPalette::WindowText), 0.1));
        painter->drawLine(QPointF(card.left() + kDividerInset, option.rect.top() + 0.5),
                          QPointF(card.right(), option.rect.top() + 0.5));
    }
    // The page's vertical padding is taken off the top and the bottom before `paintItem` gets the
    // rectangle.
    paintItem(*painter, option, itemContent(option.rect).adjusted(0, itemPaddingV(), 0, -itemPaddingV()),
              index);
    painter->restore();
}

// Widths are cached by text. The cache is emptied whenever the trailing style's font differs from
// the one the widths were measured in.
int CardListDelegate::trailingWidth(const ListLine& line) const {
    if (line.trailing.isEmpty()) {
        return 0;
    }
    const QFont font = textFont(line.trailingStyle);
    if (font != trailingFont_) {
        trailingFont_ = font;
        trailingWidths_.clear();
    }
    auto known = trailingWidths_.constFind(line.trailing);
    if (known == trailingWidths_.cend()) {
        known =
            trailingWidths_.insert(line.trailing, QFontMetrics(font).horizontalAdvance(line.trailing) + 12);
    }
    return *known;
}

void CardListDelegate::paintLine(QPainter& painter, const QStyleOptionViewItem& option,
                                 const ListLine& line) const {
    const QPalette& palette = option.palette;
    // The line's area: the row within both side insets and the line's own `above` and `below`
    // spacing.
    const QRect area = option.rect.adjusted(kSideInset, line.above, -kSideInset, -line.below);
    const int trailing = trailingWidth(line);
    if (!line.trailing.isEmpty()) {
        const QFont font = textFont(line.trailingStyle);
        painter.setFont(font);
        painter.setPen(secondaryColor(palette));
        // The box is `trailing + 1` wide starting `trailing` left of `area.right()`, so its
        // inclusive right edge is exactly `area.right()`.
        painter.drawText(
            QRect(area.right() - trailing, area.top(), trailing + 1, QFontMetrics(font).height()),
            Qt::AlignRight | Qt::AlignVCenter, line.trailing);
    }
    if (line.text.isEmpty()) {
        return;
    }
    const QFont font = lineFont(line);
    const QFontMetrics metrics(font);
    // Colour precedence: the tint first, then the secondary colour, then the plain text colour.
    const QColor color = line.tint        ? tintColor(*line.tint, palette)
                         : line.secondary ? secondaryColor(palette)
                                          : palette.color(QPalette::WindowText);
    painter.setFont(font);
    painter.setPen(color);
    // The main text stops where the trailing room begins, so the two texts do not overlap.
    const QRect text = area.adjusted(0, 0, -trailing, 0);
    if (line.wraps) {
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line.text);
    } else {
        // Lined up with the trailing text's line.
        const int height =
            line.trailing.isEmpty()
                ? metrics.height()
                : std::max(metrics.height(), QFontMetrics(textFont(line.trailingStyle)).height());
        // A one-line text is elided at the right to the width left beside the trailing text.
        painter.drawText(QRect(text.left(), text.top(), text.width(), height),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(line.text, Qt::ElideRight, text.width()));
    }
}

CardList::CardList(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    // Tracking is turned on for both the view and its viewport, so move events arrive with no
    // button held, which `hover_` needs.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows report width 1 and are laid out at the viewport's width, so there is nothing to scroll
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Rows wrap text, so a change of width lays them out again.
    setWordWrap(true);
    // Neither the view nor the viewport fills its background, so the space between cards shows
    // what is behind the list.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void CardList::mouseMoveEvent(QMouseEvent* event) {
    const auto before = hover_;
    // Each move stores the point. Only a change of point repaints rows.
    hover_ = event->position().toPoint();
    if (before != hover_) {
        // The rows under the old and the new point may draw a hovered button.
        if (before) {
            viewport()->update(visualRect(indexAt(*before)));
        }
        viewport()->update(visualRect(indexAt(*hover_)));
    }
    QListView::mouseMoveEvent(event);
}

void CardList::mousePressEvent(QMouseEvent* event) {
    // Any button other than the left clears `pressing_`, so a painted button looks sunken only
    // under a held left button.
    pressing_ = event->button() == Qt::LeftButton;
    hover_ = event->position().toPoint();
    viewport()->update(visualRect(indexAt(*hover_)));
    QListView::mousePressEvent(event);
}

void CardList::mouseReleaseEvent(QMouseEvent* event) {
    pressing_ = false;
    // Repaints the row under the release point so that its buttons drop their pressed look.
    viewport()->update(visualRect(indexAt(event->position().toPoint())));
    QListView::mouseReleaseEvent(event);
}

void CardList::contextMenuEvent(QContextMenuEvent* event) {
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    // From the keyboard the menu is for the current row and opens at its centre. From the mouse it
    // is for the row under the pointer and opens at the pointer.
    const QModelIndex index = fromKeyboard ? currentIndex() : indexAt(event->pos());
    // When `menuFor` gives no menu, nothing opens and the base class does not see the event.
    if (auto menu = menuFor(index)) {
        const QPoint at = fromKeyboard ? visualRect(index).center() : event->pos();
        // `exec` blocks until the menu closes; the menu is destroyed when `menu` goes out of
        // scope.
        menu->exec(viewport()->mapToGlobal(at));
    }
}

bool CardList::viewportEvent(QEvent* event) {
    // When the mouse leaves, the hovered row is repainted and the point forgotten, so no button
    // stays drawn as hovered.
    if (event->type() == QEvent::Leave && hover_) {
        viewport()->update(visualRect(indexAt(*hover_)));
        hover_.reset();
    }
    return QListView::viewportEvent(event);
}

}  // namespace tovra::app

/*
 * Shows the items of an execution report as card rows: category tile, title, a detail line, the
 * size and a status pill. ResultItemsModel::setReport turns the report into ResultItemTexts once,
 * measuring the widths it needs there, and keeps per item the height of its wrapped reason at the
 * width last asked. ResultItemDelegate sizes and paints rows from those texts and from font
 * heights it keeps until the application font changes. ResultItemList reports a height for each
 * width so that it shows every row inside an enclosing scroll area, keeps the heights of a few
 * widths, and drops them whenever the report, its layout, the font or the style changes or the
 * list is shown.
 */
#include "app/pages/ResultItemList.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

#include "app/browser/FindingText.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/model/ShownFinding.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/PageRules.hpp"
#include "app/pages/StatusTexts.hpp"
#include "app/pages/TextWidths.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/ElidedInPlace.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/TextStyles.hpp"

namespace tovra::app {
namespace {

QFont reasonFont() {
    return textFont(TextStyle::caption);
}

/// The width of the texts' column of a row whose content is `width` wide.
int textWidth(const ResultItemTexts& texts, int width) {
    // The tile, a spacing on each side of it and the pill come off the row's width, and so do the
    // size and one more spacing when there is a size; clamped at 0 so a narrow row never gives a
    // negative width.
    const int trailing = texts.pillWidth + (texts.size.isEmpty() ? 0 : texts.sizeWidth + kItemSpacing);
    return std::max(0, width - kItemTileSize - 2 * kItemSpacing - trailing);
}

/// The title, and 2 below it the detail line when there is one.
int columnHeight(int title, int detail) {
    // A detail of height 0 means no detail line and no gap, so the column is the title alone.
    return detail > 0 ? title + 2 + detail : title;
}

/// The symbol and colour of a status pill; no tint means the secondary colour.
struct StatusLook {
    QString symbol;
    std::optional<NamedTint> tint;
};

// The return after the switch covers a value outside the enum and looks like cancelled.
StatusLook statusLook(ItemStatus status) {
    switch (status) {
        case ItemStatus::succeeded: return {QStringLiteral("checkmark.circle.fill"), NamedTint::green};
        case ItemStatus::skipped: return {QStringLiteral("arrow.uturn.right.circle.fill"), NamedTint::orange};
        case ItemStatus::failed: return {QStringLiteral("xmark.octagon.fill"), NamedTint::red};
        case ItemStatus::cancelled: return {QStringLiteral("stop.circle.fill"), std::nullopt};
        case ItemStatus::notYetKnown: return {QStringLiteral("questionmark.circle"), NamedTint::orange};
    }
    return {QStringLiteral("stop.circle.fill"), std::nullopt};
}

}  // namespace

// All texts and their widths are built before the model changes; items_ and the wrap cache are
// replaced only inside the callback handed to setRows, together with the rows.
void ResultItemsModel::setReport(const ExecutionReport& report, const std::vector<std::string>& homes) {
    std::vector<ResultItemTexts> items;
    items.reserve(report.items.size());
    TextWidths reason(reasonFont());
    TextWidths size(itemSizeFont());
    StatusTexts statuses([](const QString& text) { return pillSize(pillFont(), text, true).width(); });
    for (const ItemResult& result : report.items) {
        ResultItemTexts texts{.category = result.item.category,
                              .status = result.status,
                              .title = oneLine(titleInPlace(result.item.title)),
                              .location = oneLine(locationLine(result.item, homes)),
                              .target = shownText(targetLine(result.item)),
                              .statusText = statuses.of(result.status).first,
                              .pillWidth = statuses.of(result.status).second};
        // A reason takes the detail line over the location; the location is the detail only when
        // the target has a path, else there is no detail. Only a reason's one-line width is
        // measured, to tell later whether it must wrap.
        if (result.reason) {
            // A refusal at run time names the protected folder by its path.
            texts.detail = PathText::lineFromHome(*result.reason, homes);
            texts.detailIsReason = true;
            texts.detailWidth = reason.atLeast(texts.detail);
        } else if (result.item.target.path) {
            texts.detail = texts.location;
        }
        // Bytes moved to the trash are preferred to the tool's figure; when the chosen value tests
        // false the row has no size, and textWidth leaves the size's room to the texts.
        if (const auto bytes =
                result.bytesMovedToTrash ? result.bytesMovedToTrash : result.toolReportedBytes) {
            texts.size = byteText(bytes);
            texts.sizeWidth = size.atLeast(texts.size);
        }
        items.push_back(std::move(texts));
    }
    std::vector<CardRow> rows;
    rows.reserve(items.size());
    for (std::size_t n = 0; n < items.size(); ++n) {
        // Each row refers to its item by index and flags whether it is the first or last of the
        // card.
        rows.push_back({.item = n, .first = n == 0, .last = n + 1 == items.size()});
    }
    setRows(std::move(rows), [&] {
        // Width -1 matches no real width, so every reason is measured again at its first use after
        // a new report.
        wrapped_.assign(items.size(), {-1, 0});
        items_ = std::move(items);
    });
}

const ResultItemTexts& ResultItemsModel::item(const QModelIndex& index) const {
    return items_[row(index.row()).item];
}

int ResultItemsModel::wrappedReasonHeight(const QModelIndex& index, int width) const {
    // The cache is per item and holds one width: a reason is wrapped again only when asked at
    // another width, which is why it is mutable state in a const method.
    auto& [wrappedAt, height] = wrapped_[row(index.row()).item];
    if (wrappedAt != width) {
        wrappedAt = width;
        // Measured in a rectangle 2^20 high so nothing is clipped, and at least 1 wide so a zero
        // width still wraps.
        height =
            QFontMetrics(reasonFont())
                .boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, item(index).detail)
                .height();
    }
    return height;
}

QVariant ResultItemsModel::data(const QModelIndex& index, int role) const {
    // Only display and accessible text have values; other roles and rows that are not items get
    // none.
    if (!isItem(index) || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    const ResultItemTexts& texts = item(index);
    QStringList parts{texts.title};
    // Empty parts are skipped, so a row without a detail or size reads e.g. "Title, Succeeded".
    for (const QString& part : {texts.detail, texts.size, texts.statusText}) {
        if (!part.isEmpty()) {
            parts << part;
        }
    }
    // As read: without the marks that keep names in place.
    return withoutPlacingMarks(parts.join(QStringLiteral(", ")));
}

const ResultRowMeasures& ResultItemDelegate::measures() const {
    const QFont font = QApplication::font();
    // Heights are measured again only when the application font differs from the one they were
    // taken with; the pill's height is measured with empty text.
    if (!measures_ || measures_->font != font) {
        measures_ = ResultRowMeasures{.font = font,
                                      .title = QFontMetrics(itemTitleFont()).height(),
                                      .location = QFontMetrics(locationFont()).height(),
                                      .reason = QFontMetrics(reasonFont()).height(),
                                      .size = QFontMetrics(itemSizeFont()).height(),
                                      .pill = pillSize(pillFont(), QString(), true).height()};
    }
    return *measures_;
}

int ResultItemDelegate::detailHeight(const QModelIndex& index, int width) const {
    const auto* model = static_cast<const ResultItemsModel*>(index.model());
    const ResultItemTexts& texts = model->item(index);
    if (texts.detail.isEmpty()) {
        return 0;
    }
    if (!texts.detailIsReason) {
        return measures().location;
    }
    // A reason that fits the column takes one line; only a wider one is wrapped, through the
    // model's cache.
    return texts.detailWidth <= width ? measures().reason : model->wrappedReasonHeight(index, width);
}

int ResultItemDelegate::itemHeight(int width, const QModelIndex& index) const {
    const auto& texts = static_cast<const ResultItemsModel*>(index.model())->item(index);
    const ResultRowMeasures& line = measures();
    // The detail is measured at the same text width paintItem uses, so the row's height matches
    // what is drawn; the row is as high as its tallest part plus the vertical padding twice.
    const int column = columnHeight(line.title, detailHeight(index, textWidth(texts, width)));
    return std::max({kItemTileSize, column, line.pill, texts.size.isEmpty() ? 0 : line.size}) +
           2 * itemPaddingV();
}

void ResultItemDelegate::paintItem(QPainter& painter, const QStyleOptionViewItem& option,
                                   const QRect& content, const QModelIndex& index) const {
    const auto& texts = static_cast<const ResultItemsModel*>(index.model())->item(index);
    const QPalette& palette = option.palette;
    const int middle = content.top() + content.height() / 2;
    paintIconTile(painter, QRectF(content.left(), middle - kItemTileSize / 2.0, kItemTileSize, kItemTileSize),
                  symbolName(texts.category), tint(texts.category, palette));

    // Trailing: the status pill, and before it the size.
    const ResultRowMeasures& line = measures();
    // One past right(), since QRect::right() is left + width − 1; the pill and size then take
    // their widths back from this edge.
    int right = content.right() + 1;
    const StatusLook look = statusLook(texts.status);
    paintPill(painter, QRect(right - texts.pillWidth, middle - line.pill / 2, texts.pillWidth, line.pill),
              pillFont(), texts.statusText, look.symbol,
              look.tint ? tintColor(*look.tint, palette) : secondaryColor(palette),
              painter.device()->devicePixelRatioF());
    right -= texts.pillWidth + kItemSpacing;
    if (!texts.size.isEmpty()) {
        painter.setFont(itemSizeFont());
        painter.setPen(palette.color(QPalette::WindowText));
        painter.drawText(QRect(right - texts.sizeWidth, content.top(), texts.sizeWidth, content.height()),
                         Qt::AlignRight | Qt::AlignVCenter, texts.size);
    }

    // The title and the detail line, centred as a whole.
    const int left = content.left() + kItemTileSize + kItemSpacing;
    const int width = textWidth(texts, content.width());
    const int detail = detailHeight(index, width);
    // The title and detail are centred as one block around the row's middle.
    int y = middle - columnHeight(line.title, detail) / 2;
    painter.setFont(itemTitleFont());
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QRect(left, y, width, line.title), Qt::AlignLeft | Qt::AlignVCenter,
                     elidedInPlace(texts.title, QFontMetrics(itemTitleFont()), Qt::ElideRight, width));
    if (detail == 0) {
        return;
    }
    y += line.title + 2;
    // A reason wraps, top-aligned, in the secondary colour; a location stays on one line, elided
    // in the middle, in the tertiary colour.
    if (texts.detailIsReason) {
        painter.setFont(reasonFont());
        painter.setPen(secondaryColor(palette));
        painter.drawText(QRect(left, y, width, detail), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         texts.detail);
    } else {
        const QFontMetrics metrics(locationFont());
        painter.setFont(locationFont());
        painter.setPen(tertiaryColor(palette));
        painter.drawText(QRect(left, y, width, detail), Qt::AlignLeft | Qt::AlignVCenter,
                         elidedInPlace(texts.detail, metrics, Qt::ElideMiddle, width));
    }
}

ResultItemList::ResultItemList(QWidget* parent) : CardList(parent), model_(new ResultItemsModel(this)) {
    setObjectName(QStringLiteral("resultItems"));
    setModel(model_);
    setItemDelegate(new ResultItemDelegate(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A new report, or the same rows laid out again.
    connect(model_, &QAbstractItemModel::modelReset, this, &ResultItemList::heightChanged);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &ResultItemList::heightChanged);
}

std::unique_ptr<QMenu> ResultItemList::menuFor(const QModelIndex& index) {
    if (!model_->isItem(index)) {
        return nullptr;
    }
    // Only item rows have a menu: copying the location of the item's target.
    return copyLocationMenu(copiedLocation(model_->item(index).target), this);
}

int ResultItemList::heightForWidth(int width) const {
    const int rows = model_->rowCount();
    if (rows == 0) {
        // No rows still leaves room for the empty card paintEvent draws.
        return kEmptyHeight;
    }
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, 0);
    if (!isVisible()) {
        // Layouts try several widths before the page shows at its own, and measuring every wrapping
        // reason at each of them would keep a long list from opening at once. Until the list shows,
        // every row counts as high as the first; shown, it measures its rows.
        return rows * itemDelegate()->sizeHint(option, model_->index(0, 0)).height();
    }
    // A width already measured since the last heightChanged is answered from the cache.
    for (const auto& [measuredWidth, height] : measured_) {
        if (measuredWidth == width) {
            return height;
        }
    }
    // The rows as the list lays them out at this width: the delegate reads the option's width when it
    // is not handed the list.
    int height = 0;
    for (int n = 0; n < rows; ++n) {
        height += itemDelegate()->sizeHint(option, model_->index(n, 0)).height();
    }
    // At most kMeasuredWidths widths are kept; the oldest goes first.
    if (measured_.size() == kMeasuredWidths) {
        measured_.erase(measured_.begin());
    }
    measured_.emplace_back(width, height);
    return height;
}

QSize ResultItemList::sizeHint() const {
    // Before the list has a width of its own, 600 is assumed.
    const int width = this->width() > 0 ? this->width() : 600;
    return {width, heightForWidth(width)};
}

QSize ResultItemList::minimumSizeHint() const {
    // The insets and paddings on both sides, the tile and 120 for the texts.
    return {2 * (CardListDelegate::kSideInset + CardListDelegate::kItemPaddingH) + kItemTileSize + 120,
            kEmptyHeight};
}

// The list has no scroll bar of its own, so the row is brought into view by the nearest enclosing
// scroll area whose content holds the list, with half the row as margin about its centre; a row
// with no rectangle is left alone.
void ResultItemList::scrollTo(const QModelIndex& index, ScrollHint) {
    const QRect row = visualRect(index);
    if (row.isEmpty()) {
        return;
    }
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(above);
        if (area && area->widget() && area->widget()->isAncestorOf(this)) {
            const QPoint centre = viewport()->mapTo(area->widget(), row.center());
            area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 1);
            return;
        }
    }
}

void ResultItemList::keyPressEvent(QKeyEvent* event) {
    // Page Up and Page Down are passed on, so the enclosing page scrolls rather than the list's
    // current row moving.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    CardList::keyPressEvent(event);
}

void ResultItemList::showEvent(QShowEvent* event) {
    CardList::showEvent(event);
    // The height given before the list showed counted every row as high as the first; showing
    // drops it so the rows are measured.
    heightChanged();
}

void ResultItemList::changeEvent(QEvent* event) {
    // A new font or style changes the rows' measures, so the heights kept are dropped.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        heightChanged();
    }
    CardList::changeEvent(event);
}

void ResultItemList::paintEvent(QPaintEvent* event) {
    CardList::paintEvent(event);
    if (model_->rowCount() > 0) {
        return;
    }
    // A report without items: its card, empty.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(viewport()->rect())
            .adjusted(CardListDelegate::kSideInset + 0.5, 0.5, -CardListDelegate::kSideInset - 0.5, -0.5);
    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), 0.07), 1));
    painter.drawRoundedRect(card, CardStyle::kCornerRadius, CardStyle::kCornerRadius);
}

void ResultItemList::heightChanged() {
    // Drops every height kept and asks the layout to ask heightForWidth again.
    measured_.clear();
    updateGeometry();
}

}  // namespace tovra::app

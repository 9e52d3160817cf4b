/*
 * Paints finding rows straight from FindingListModel and turns mouse and tooltip events on them
 * into app model calls. paint reads the row's finding, its RowState and its cached RowTexts from
 * the model. It lays the row out left to right: the checkbox, the optional icon tile, then the
 * title, pill and subtitle in whatever room the right-aligned size and date column leaves.
 * checkboxRect places the box for painting, clicks and tooltips alike, and rowHeight sets every
 * row's height. Events on an index of another model type are left to the view or the base class.
 */
#include "app/browser/FindingRowDelegate.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/browser/FindingListModel.hpp"
#include "app/browser/FindingText.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/ElidedInPlace.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/TextStyles.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

constexpr int kVerticalPadding = 7;  // 4 around the row, 3 inside it
constexpr int kTrailingInset = 12;
constexpr int kPillGap = 8;

QFont titleFont() {
    return textFont(TextStyle::body, QFont::Medium);
}
QFont subtitleFont() {
    return textFont(TextStyle::caption);
}
QFont sizeFont() {
    return textFont(TextStyle::body, QFont::DemiBold);
}
QFont dateFont() {
    return textFont(TextStyle::caption2);
}

const FindingListModel* listModel(const QModelIndex& index) {
    return qobject_cast<const FindingListModel*>(index.model());
}

/// The checkbox: a little larger than the text's x-height, as the block headers' boxes.
int indicatorSize() {
    return std::max(16, QFontMetrics(textFont(TextStyle::body)).height());
}

}  // namespace

QString rowTitleText(const QString& title, const QFontMetrics& metrics, int width) {
    return elidedInPlace(title, metrics, Qt::ElideRight, width);
}

QString checkboxHelpKey(bool selectable, bool manualTrashAllowed) {
    if (selectable) {
        return QStringLiteral("row.select.help");
    }
    return manualTrashAllowed ? QStringLiteral("row.locked.help") : QStringLiteral("row.notSelectable.help");
}

FindingRowDelegate::FindingRowDelegate(Options options, QObject* parent)
    : QStyledItemDelegate(parent), options_(options) {
}

// Example: without the icon the box starts 32 in. In a row 46 high with a 17 box, its top sits (46
// - 17) / 2 = 14 below the row's top.
QRect FindingRowDelegate::checkboxRect(const QRect& rowRect) const {
    const int side = indicatorSize();
    return {rowRect.left() + leadingInset(), rowRect.top() + (rowRect.height() - side) / 2, side, side};
}

// Example: with lines of 17 and 13 for title and subtitle, and 17 and 12 for size and date, text
// is 32 and trailing 30. The icon is 26 and the box 17, so content is 32 and the row is 32 + 14 =
// 46.
int FindingRowDelegate::rowHeight() const {
    const int text = QFontMetrics(titleFont()).height() + 2 + QFontMetrics(subtitleFont()).height();
    const int trailing = QFontMetrics(sizeFont()).height() + 1 + QFontMetrics(dateFont()).height();
    const int content = std::max({text, trailing, options_.showIcon ? kIconSize : 0, indicatorSize()});
    return content + 2 * kVerticalPadding;
}

// The height ignores the index, so all rows are equal. The width of 400 is used only while the
// view has given no width yet.
QSize FindingRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : 400, rowHeight()};
}

void FindingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const FindingListModel* model = listModel(index);
    if (!model) {
        return;
    }
    const Finding& finding = model->finding(index.row());
    const RowState state = model->state(index.row());
    const QPalette& palette = option.palette;
    const QRect row = option.rect;
    const qreal ratio = painter->device()->devicePixelRatioF();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Nothing of a row draws over the rows around it, not even a letter's stack of combining marks.
    painter->setClipRect(row, Qt::IntersectClip);

    // Background: the focused (or picked) row, else the hovered one.
    if (state.focused || (option.state & QStyle::State_Selected)) {
        // State_Selected is the view's own selection, which gets the same wash as the app model's
        // focus.
        painter->fillRect(row, withOpacity(accentColor(palette), 0.14));
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(row, withOpacity(palette.color(QPalette::WindowText), 0.04));
    }
    if (index.row() > 0 || options_.dividerAboveFirst) {
        painter->setPen(withOpacity(palette.color(QPalette::WindowText), 0.1));
        painter->drawLine(QPointF(row.left() + options_.dividerInset, row.top() + 0.5),
                          QPointF(row.right(), row.top() + 0.5));
    }

    // Checkbox: the same marks as a block's select-all box, faded when the finding cannot be selected.
    const QRect box = checkboxRect(row);
    // The opacity fades the box only and is reset before the icon and the texts.
    painter->setOpacity(state.selectable ? 1.0 : 0.35);
    painter->drawPixmap(
        box, SymbolIcons::pixmap(
                 state.selected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                 state.selected ? accentColor(palette) : secondaryColor(palette), box.width(), ratio));
    painter->setOpacity(1.0);
    // QRect::right() is the last pixel inside the box, so + 1 is its far edge.
    int x = box.right() + 1 + kSpacing;

    if (options_.showIcon) {
        paintIconTile(*painter, QRectF(x, row.top() + (row.height() - kIconSize) / 2.0, kIconSize, kIconSize),
                      symbolName(finding.category), tint(finding.category, palette));
        x += kIconSize + kSpacing;
    }

    // Trailing column: size, and the date of last change when known.
    const RowTexts& texts = model->texts(index.row());
    const QString& size = texts.size;
    const QString& date = texts.date;
    const QFontMetrics sizeMetrics(sizeFont());
    const QFontMetrics dateMetrics(dateFont());
    // Both lines share one right edge, so the column is as wide as the wider of them.
    const int trailingWidth = std::max(sizeMetrics.horizontalAdvance(size),
                                       date.isEmpty() ? 0 : dateMetrics.horizontalAdvance(date));
    const int trailingRight = row.right() - kTrailingInset;
    // Without a date the gap is left out, and the size alone is centred.
    const int trailingHeight = sizeMetrics.height() + (date.isEmpty() ? 0 : 1 + dateMetrics.height());
    int y = row.top() + (row.height() - trailingHeight) / 2;
    painter->setPen(palette.color(QPalette::WindowText));
    painter->setFont(sizeFont());
    painter->drawText(QRect(trailingRight - trailingWidth, y, trailingWidth + 1, sizeMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, size);
    if (!date.isEmpty()) {
        painter->setPen(tertiaryColor(palette));
        painter->setFont(dateFont());
        painter->drawText(QRect(trailingRight - trailingWidth, y + sizeMetrics.height() + 1,
                                trailingWidth + 1, dateMetrics.height()),
                          Qt::AlignRight | Qt::AlignVCenter, date);
    }

    // Title with its pill, and the subtitle: the middle of the row, at least 8 short of the trailing column.
    const int textRight = trailingRight - trailingWidth - 8;
    // Clamped at zero so that a narrow row gives empty texts rather than a negative width.
    const int textWidth = std::max(0, textRight - x);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    y = row.top() + (row.height() - (titleMetrics.height() + 2 + subtitleMetrics.height())) / 2;
    const QString& title = texts.title;
    int pillWidth = 0;
    QSize pill;
    const QFont pillText = pillFont();
    if (state.pill) {
        pill = pillSize(pillText, L10n::text(state.pill->key), true);
        // The pill never takes more than half the text room. At 300 wide a 180 pill is cut to 150,
        // which leaves the title 300 - 150 - 8 = 142.
        pillWidth = std::min(pill.width(), textWidth / 2);
    }
    const int titleRoom = std::max(0, textWidth - (pillWidth > 0 ? pillWidth + kPillGap : 0));
    const QString shownTitle = rowTitleText(title, titleMetrics, titleRoom);
    painter->setPen(palette.color(QPalette::WindowText));
    painter->setFont(titleFont());
    painter->drawText(QRect(x, y, titleRoom, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      shownTitle);
    if (state.pill && pillWidth > 0) {
        // The pill follows the title as drawn, so with a short title it sits close behind it
        // rather than at the end of the room.
        const int pillX = x + titleMetrics.horizontalAdvance(shownTitle) + kPillGap;
        paintPill(*painter,
                  QRect(pillX, y + (titleMetrics.height() - pill.height()) / 2, pillWidth, pill.height()),
                  pillText, L10n::text(state.pill->key), state.pill->symbol,
                  toneColor(state.pill->tone, palette), ratio);
    }
    painter->setPen(secondaryColor(palette));
    painter->setFont(subtitleFont());
    // The subtitle has no pill beside it and takes the whole text width.
    painter->drawText(QRect(x, y + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      elidedInPlace(texts.subtitle, subtitleMetrics, Qt::ElideMiddle, textWidth));
    painter->restore();
}

// Only left-button presses, releases and double-clicks are considered. Anything else returns false
// and goes to the view.
bool FindingRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const FindingListModel* model = listModel(index);
    if (!model || mouse->button() != Qt::LeftButton) {
        return false;
    }
    const Finding& finding = model->finding(index.row());
    AppModel& app = model->appModel();
    // A little slack around the box, so a click on its edge is not taken for the row.
    const bool onCheckbox =
        checkboxRect(option.rect).adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint());
    // Without focusOnClick, a click on the row's body is left to the view untouched.
    if (!onCheckbox && !options_.focusOnClick) {
        return false;
    }
    // Presses and double-clicks are taken so the list's current row and selection stay; the click acts on
    // its release. The view does not hand on the release that ends a double-click, so a double-click acts
    // once.
    if (type != QEvent::MouseButtonRelease) {
        return true;
    }
    if (onCheckbox) {
        app.toggleSelection(finding);
    } else {
        // Clicking the focused row again clears the focus.
        const bool focused = app.focusedFindingID() == finding.id;
        app.setFocusedFindingID(focused ? std::nullopt : std::optional<std::string>(finding.id));
    }
    return true;
}

// Tooltips are given only for the checkbox. Elsewhere on the row any open tooltip is hidden and
// the event is consumed, so the base class shows none. Unlike the click area, the tooltip area has
// no slack around the box.
bool FindingRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    const FindingListModel* model = listModel(index);
    if (!model || !event || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    if (checkboxRect(option.rect).contains(event->pos())) {
        const Finding& finding = model->finding(index.row());
        QToolTip::showText(
            event->globalPos(),
            L10n::text(checkboxHelpKey(model->state(index.row()).selectable, finding.manualTrashAllowed)),
            view);
        return true;
    }
    QToolTip::hideText();
    return true;
}

}  // namespace tovra::app

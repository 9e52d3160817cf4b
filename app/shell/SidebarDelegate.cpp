/*
 * Paints sidebar rows from SidebarModel's roles. A row whose HeaderRole is true is drawn as
 * demi-bold caption text in the secondary colour, sitting at the bottom of its area. Any other row
 * gets a symbol, a label elided to fit and, when BadgeRole is above zero, a localized count in a
 * capsule at the trailing edge. Selected and hovered rows get a rounded tinted background.
 * sizeHint adds the same margins, padding and symbol width as paint to the text's advance, but
 * leaves the badge out.
 */
#include "app/shell/SidebarDelegate.hpp"

#include <QPainter>

#include "app/shell/SidebarModel.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/TextStyles.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

constexpr int kRowHeight = 30;
constexpr int kHeaderHeight = 28;
constexpr int kSideMargin = 8;
constexpr int kInnerPadding = 8;
constexpr int kSymbolSize = 16;
constexpr int kSpacing = 8;

}  // namespace

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool header = index.data(SidebarModel::HeaderRole).toBool();
    const QFontMetrics metrics(header ? textFont(TextStyle::caption, QFont::DemiBold) : option.font);
    // Heights have a floor. With a 16 px caption font, a header gets max(28, 16 + 12) = 28. With a
    // 24 px row font, a row gets max(30, 24 + 10) = 34.
    const int height = std::max(header ? kHeaderHeight : kRowHeight, metrics.height() + (header ? 12 : 10));
    return {
        metrics.horizontalAdvance(index.data().toString()) + 2 * (kSideMargin + kInnerPadding) + kSymbolSize,
        height};
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The area is inset 8 px at each side and 1 px at top and bottom, which leaves a 2 px gap
    // between the backgrounds of adjacent rows.
    const QRect area = option.rect.adjusted(kSideMargin, 1, -kSideMargin, -1);
    const QPalette& colours = option.palette;

    if (index.data(SidebarModel::HeaderRole).toBool()) {
        painter->setFont(textFont(TextStyle::caption, QFont::DemiBold));
        painter->setPen(secondaryColor(colours));
        painter->drawText(area.adjusted(kInnerPadding - 2, 0, 0, -3), Qt::AlignLeft | Qt::AlignBottom,
                          index.data().toString());
        // Restoring before the early return keeps save and restore paired, so the header's font
        // and pen do not leak into the next item painted.
        painter->restore();
        return;
    }

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (selected || hovered) {
        painter->setPen(Qt::NoPen);
        // Selection wins over hover: the accent at 22% opacity against the text colour at 6%.
        painter->setBrush(selected ? withOpacity(accentColor(colours), 0.22)
                                   : withOpacity(colours.color(QPalette::WindowText), 0.06));
        painter->drawRoundedRect(QRectF(area), 6, 6);
    }

    const QColor ink = colours.color(QPalette::Active, QPalette::WindowText);
    // The symbol sits kInnerPadding in from the area's left edge and is centred vertically, one
    // pixel low.
    const QRect symbolArea(area.left() + kInnerPadding, area.center().y() - kSymbolSize / 2 + 1, kSymbolSize,
                           kSymbolSize);
    painter->drawPixmap(
        symbolArea.topLeft(),
        SymbolIcons::pixmap(index.data(SidebarModel::SymbolRole).toString(), accentColor(colours),
                            kSymbolSize, painter->device()->devicePixelRatioF()));

    int right = area.right() - kInnerPadding;
    if (const qint64 badge = index.data(SidebarModel::BadgeRole).toLongLong(); badge > 0) {
        const QFont badgeFont = textFont(TextStyle::caption, QFont::DemiBold, option.font);
        const QFontMetrics metrics(badgeFont);
        const QString count = QLocale().toString(badge);
        const int height = metrics.height() + 2;
        // The capsule is never narrower than it is tall. With a corner radius of half its height,
        // its ends are always full half-circles.
        const int width = std::max(height, metrics.horizontalAdvance(count) + 12);
        // QRect's right() is left + width − 1, so the +1 makes the capsule's right edge land
        // exactly on right.
        const QRect capsule(right - width + 1, area.center().y() - height / 2 + 1, width, height);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(ink, 0.12));
        painter->drawRoundedRect(QRectF(capsule), height / 2.0, height / 2.0);
        painter->setFont(badgeFont);
        painter->setPen(secondaryColor(colours));
        painter->drawText(capsule, Qt::AlignCenter, count);
        // The label then stops kSpacing before the capsule.
        right = capsule.left() - kSpacing;
    }

    painter->setFont(option.font);
    painter->setPen(ink);
    // The width is chosen so that the label's right() equals right. It starts kSpacing past the
    // symbol and ends either at the padding or kSpacing before the badge.
    const QRect labelArea(symbolArea.right() + 1 + kSpacing, area.top(),
                          right - symbolArea.right() - kSpacing, area.height());
    painter->drawText(
        labelArea, Qt::AlignLeft | Qt::AlignVCenter,
        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, labelArea.width()));
    painter->restore();
}

}  // namespace tovra::app

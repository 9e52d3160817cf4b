#pragma once

// Paints the sidebar's rows: section headers as small secondary captions, pages as a symbol, a label
// and, when the count is not 0, a badge at the trailing edge; the selected page on a rounded wash.

#include <QStyledItemDelegate>

namespace tovra::app {

class SidebarDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tovra::app

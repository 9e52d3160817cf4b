#pragma once

// A grid that fits as many columns of at least a minimum width as the space allows, fills them row by
// row in item order and shares the spare width between the columns. The storage card's legend and the
// category grid use it.

#include <QLayout>
#include <QList>

namespace tovra::app {

/// How many columns of at least `minimum` fit in `width` with `spacing` between them: at least 1.
[[nodiscard]] int adaptiveColumnCount(int width, int minimum, int spacing);

class AdaptiveGridLayout final : public QLayout {
public:
    AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    AdaptiveGridLayout(const AdaptiveGridLayout&) = delete;
    AdaptiveGridLayout& operator=(const AdaptiveGridLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(items_.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    [[nodiscard]] QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    /// Lays the items out in `rect` (when `apply`) and returns the height they take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int minimumColumnWidth_;
    int columnSpacing_;
    int rowSpacing_;
};

}  // namespace tovra::app

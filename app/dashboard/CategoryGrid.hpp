#pragma once

// The dashboard's last block: a tile per category that holds data, largest first, each with its
// symbol, name, size, number of findings and a bar comparing it with the largest. Clicking a tile (or
// Space or Return on it) opens the category's sheet.

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include "app/model/CategorySummary.hpp"

namespace tovra::app {

class AppModel;
class CoalescedRefresh;

/// The thin bar under a tile's figures: a track and a fill of the category's colour.
class ShareBar final : public QWidget {
    Q_OBJECT

public:
    ShareBar(double share, QColor color, QWidget* parent = nullptr);

    [[nodiscard]] double share() const { return share_; }
    /// The fill's width in the bar's current width.
    [[nodiscard]] double fillWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double share_;
    QColor color_;
};

class CategoryTile final : public QAbstractButton {
    Q_OBJECT

public:
    CategoryTile(AppModel& model, const CategorySummary& summary, double share, QWidget* parent = nullptr);

    [[nodiscard]] FindingCategory category() const { return category_; }
    /// 0 at rest, 1 under the pointer; eased over `kHoverMs`.
    [[nodiscard]] qreal hoverAmount() const { return hover_; }

    static constexpr int kHoverMs = 150;
    static constexpr qreal kCornerRadius = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    void hoverTo(qreal target);

    FindingCategory category_;
    QColor tint_;
    qreal hover_ = 0;
    QVariantAnimation hoverAnimation_;
};

class CategoryGrid final : public QWidget {
    Q_OBJECT

public:
    explicit CategoryGrid(AppModel& model, QWidget* parent = nullptr);

    /// Shows the model now (its signals do so on the next event-loop turn).
    void refresh();

    static constexpr int kColumnWidth = 230;

private:
    AppModel& model_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app

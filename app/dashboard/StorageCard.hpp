#pragma once

// The dashboard's first card: how much of the home folder's volume is available, a bar that splits the
// volume into the largest categories, the rest of the used space and the free space, its legend, a
// low-disk pill and the raw measurement behind the figures. A click on a category's piece of the bar
// opens that category's sheet.

#include <QWidget>

#include <vector>

#include "app/dashboard/DashboardFigures.hpp"
#include "app/shell/CardStyle.hpp"

namespace tovra::app {

class AppModel;
class CoalescedRefresh;

/// The stacked bar: one painted widget, a tooltip per piece, one accessible name for the whole.
class UsageBar final : public QWidget {
    Q_OBJECT

public:
    UsageBar(AppModel& model, QWidget* parent = nullptr);

    void setSegments(std::vector<StorageSegment> segments, std::optional<std::int64_t> total);
    [[nodiscard]] const std::vector<StorageSegment>& segments() const { return segments_; }
    /// The piece under `x`, if any.
    [[nodiscard]] std::optional<std::size_t> segmentAt(qreal x) const;
    /// The rectangle of each piece, in segment order (pieces past the end reach beyond the widget).
    [[nodiscard]] std::vector<QRectF> pieceRects() const;

    static constexpr int kHeight = 22;
    static constexpr qreal kGap = 2;
    static constexpr qreal kCornerRadius = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    AppModel& model_;
    std::vector<StorageSegment> segments_;
    std::optional<std::int64_t> total_;
};

/// The colour of a segment's piece and swatch.
[[nodiscard]] QColor segmentColor(const StorageSegment& segment, const QPalette& palette);

class StorageCard final : public CardStyle {
    Q_OBJECT

public:
    explicit StorageCard(AppModel& model, QWidget* parent = nullptr);

    /// Shows the model now (its signals do so on the next event-loop turn).
    void refresh();

    static constexpr int kLegendColumnWidth = 230;

private:
    AppModel& model_;
    CoalescedRefresh* refresh_;
    bool showMeasurement_ = false;
};

}  // namespace tovra::app

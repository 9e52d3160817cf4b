/*
 * Draws the storage card and its stacked usage bar. StorageCard rebuilds all its content on each
 * refresh, merging disk, session and settings signals into one rebuild, and each rebuild creates a
 * new UsageBar fed by storageSegments. The bar recomputes its piece rectangles from its segments
 * and current width whenever it paints, hit-tests or answers a tooltip, so those three always
 * agree. segmentColor gives the bar and the legend the same colour for each segment. The
 * measurement disclosure keeps its open state in showMeasurement_ across rebuilds.
 */
#include "app/dashboard/StorageCard.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app/dashboard/AdaptiveGridLayout.hpp"
#include "app/dashboard/DashboardPieces.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Joins title and size with the given separator: a space for the accessible name, ": " for the
// tooltip.
QString segmentText(const StorageSegment& segment, const QString& separator) {
    return segmentTitle(segment) + separator + byteText(segment.bytes);
}

// A legend entry is a 9-pixel dot in the segment's bar colour, the title taking the spare width,
// and the size in the secondary tone. Its object name is "legend." followed by the segment id.
QWidget* legendItem(const StorageSegment& segment, QWidget* parent) {
    auto* item = new QWidget(parent);
    item->setObjectName(QStringLiteral("legend.") + QString::fromStdString(segment.id));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new Glyph(Glyph::Shape::dot, {}, segmentColor(segment, item->palette()), 9, item));
    row->addWidget(plainLabel(segmentTitle(segment), TextStyle::callout, item), 1);
    auto* bytes = plainLabel(byteText(segment.bytes), TextStyle::callout, item);
    setTextTone(*bytes, TextTone::secondary);
    row->addWidget(bytes);
    return item;
}

/// A row of the measurement block: a label, and a value the user can select and copy.
QWidget* measurementRow(const QString& key, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = plainLabel(L10n::text(key), TextStyle::callout, row);
    setTextTone(*label, TextTone::secondary);
    layout->addWidget(label, 0, Qt::AlignTop);
    // A value may come from outside (a volume's name and path): one line, wrapped inside the card.
    auto* text = new OutsideTextLabel(oneLine(value), TextStyle::callout, row);
    text->setSelectable(true);
    // Right and top alignment keeps a long value flush with the trailing edge and level with its
    // label's first line.
    text->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

}  // namespace

// A segment with a category takes that category's tint. A segment without one is drawn in the
// secondary colour: faint (0.12 opacity) for the segment whose id is "free", and stronger (0.45)
// for any other.
QColor segmentColor(const StorageSegment& segment, const QPalette& palette) {
    if (segment.category) {
        return tint(*segment.category, palette);
    }
    return withOpacity(secondaryColor(palette), segment.id == "free" ? 0.12 : 0.45);
}

UsageBar::UsageBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("usageBar"));
    // Height is fixed at kHeight (22 pixels), and the width follows the layout.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void UsageBar::setSegments(std::vector<StorageSegment> segments, std::optional<std::int64_t> total) {
    // Segments and total are replaced together. The bar is then named for screen readers with
    // every segment's title and size, separated by commas, and a repaint is scheduled.
    segments_ = std::move(segments);
    total_ = total;
    QStringList parts;
    for (const StorageSegment& segment : segments_) {
        parts.append(segmentText(segment, QStringLiteral(" ")));
    }
    setAccessibleName(parts.join(QStringLiteral(", ")));
    update();
}

std::vector<QRectF> UsageBar::pieceRects() const {
    // Widths come from segmentWidths for the current width, so the rectangles follow resizes, and
    // each piece starts kGap (2 pixels) after the previous one ends. For example, widths 100 and
    // 50 give x ranges [0, 100) and [102, 152).
    const std::vector<double> widths = segmentWidths(segments_, total_, width());
    std::vector<QRectF> rects;
    qreal x = 0;
    for (const double pieceWidth : widths) {
        rects.emplace_back(x, 0, pieceWidth, height());
        x += pieceWidth + kGap;
    }
    return rects;
}

std::optional<std::size_t> UsageBar::segmentAt(qreal x) const {
    const std::vector<QRectF> rects = pieceRects();
    for (std::size_t index = 0; index < rects.size(); ++index) {
        // The half-open test puts an x on a shared edge into one piece only and an x in a gap into
        // none. The x < width() check excludes any part of a piece that lies past the widget.
        if (x >= rects[index].left() && x < rects[index].right() && x < width()) {
            return index;
        }
    }
    return std::nullopt;
}

void UsageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Clipping to one rounded rectangle rounds only the bar's outer corners; inner piece edges
    // stay square and the gaps stay unpainted.
    clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    const std::vector<QRectF> rects = pieceRects();
    for (std::size_t index = 0; index < rects.size(); ++index) {
        // The same segmentColor colours the legend's dots, so the bar and its swatches match.
        painter.setBrush(segmentColor(segments_[index], palette()));
        painter.drawRect(rects[index]);
    }
}

void UsageBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Only a left release over a piece that has a category opens a sheet; pieces without a
        // category do nothing.
        if (const auto index = segmentAt(event->position().x()); index && segments_[*index].category) {
            model_.setCategorySheet(segments_[*index].category);
        }
    }
    // The base handler still runs for every release, whether or not a sheet opened.
    QWidget::mouseReleaseEvent(event);
}

bool UsageBar::event(QEvent* event) {
    // Tooltip events are answered here. Over a piece the tooltip shows its title and size; over a
    // gap or past the last piece any open tooltip hides. Either way the event counts as handled.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto index = segmentAt(help->pos().x())) {
            QToolTip::showText(help->globalPos(), segmentText(segments_[*index], QStringLiteral(": ")), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

StorageCard::StorageCard(AppModel& model, QWidget* parent)
    : CardStyle(24, parent), model_(model), refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("storageCard"));
    contentLayout()->setSpacing(16);
    for (const auto signal :
         {&AppModel::diskChanged, &AppModel::sessionChanged, &AppModel::settingsChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // The first build happens now rather than on the first signal.
    refresh();
}

void StorageCard::refresh() {
    QVBoxLayout& column = *contentLayout();
    clearLayout(column);
    const std::optional<DiskMetrics>& disk = model_.disk();
    // With no disk measurement the card shows only a wrapped notice and returns, so the bar,
    // legend and measurement block are all absent.
    if (!disk) {
        auto* unavailable =
            plainLabel(L10n::text(QStringLiteral("summary.disk.unavailable")), TextStyle::body, this);
        unavailable->setObjectName(QStringLiteral("diskUnavailable"));
        unavailable->setWordWrap(true);
        setTextTone(*unavailable, TextTone::secondary);
        column.addWidget(unavailable);
        return;
    }

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // The headline shows the free bytes as a figure label at size 40, and it shares a baseline
    // with the "of total" text beside it.
    auto* available = figureLabel(byteText(disk->freeBytes()), 40, this);
    available->setObjectName(QStringLiteral("diskAvailable"));
    header->addWidget(available, 0, Qt::AlignBaseline);
    auto* of =
        plainLabel(L10n::format(QStringLiteral("storage.availableOf"), {byteText(disk->totalCapacity)}),
                   TextStyle::title3, this);
    of->setObjectName(QStringLiteral("diskTotal"));
    setTextTone(*of, TextTone::secondary);
    header->addWidget(of, 0, Qt::AlignBaseline);
    header->addStretch(1);
    // The orange pill appears only while the model reports the disk as low.
    if (model_.isDiskLow()) {
        auto* pill =
            new Pill(L10n::text(QStringLiteral("summary.disk.low")),
                     QStringLiteral("exclamationmark.triangle.fill"), tintColor(NamedTint::orange), this);
        pill->setObjectName(QStringLiteral("diskLowPill"));
        header->addWidget(pill, 0, Qt::AlignVCenter);
    }
    column.addLayout(header);

    // One segment list feeds both the bar and the legend, so their order and colours match.
    // setSegments receives a copy, because the legend loop reads the list afterwards.
    std::vector<StorageSegment> segments = storageSegments(disk, model_.categorySummaries());
    auto* bar = new UsageBar(model_, this);
    bar->setSegments(segments, disk->totalCapacity);
    column.addWidget(bar);

    auto* legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("storageLegend"));
    auto* grid = new AdaptiveGridLayout(kLegendColumnWidth, 12, 8, legend);
    for (const StorageSegment& segment : segments) {
        grid->addWidget(legendItem(segment, legend));
    }
    // An empty segment list hides the legend, although the legend is still added to the column.
    legend->setVisible(!segments.empty());
    column.addWidget(legend);

    auto* measurement =
        new Disclosure(L10n::text(QStringLiteral("summary.disk.measurement")), TextStyle::callout, this);
    measurement->setObjectName(QStringLiteral("diskMeasurement"));
    QVBoxLayout& rows = *measurement->contentLayout();
    rows.setSpacing(4);
    // The raw row shows availableCapacity, a separate field from the freeBytes() figure used in
    // the headline.
    rows.addWidget(
        measurementRow(QStringLiteral("summary.disk.raw"), byteText(disk->availableCapacity), measurement));
    // Linux reports no separate figure for important use; its row is shown only where one exists.
    if (disk->availableForImportantUsage) {
        rows.addWidget(measurementRow(QStringLiteral("summary.disk.important"),
                                      byteText(disk->availableForImportantUsage), measurement));
    }
    // Volume name, path and measurement time pass through measurementRow, which forces each value
    // onto one line.
    rows.addWidget(measurementRow(QStringLiteral("summary.disk.volume"), volumeLine(*disk), measurement));
    rows.addWidget(measurementRow(QStringLiteral("summary.disk.measuredAt"),
                                  formattedDateTime(disk->measuredAt), measurement));
    auto* explain =
        plainLabel(L10n::text(QStringLiteral("summary.disk.explain")), TextStyle::caption, measurement);
    explain->setWordWrap(true);
    setTextTone(*explain, TextTone::secondary);
    rows.addWidget(explain);
    // Restores the open state kept from before the rebuild; the connection below records each
    // later toggle.
    measurement->setExpanded(showMeasurement_);
    connect(measurement, &Disclosure::expandedChanged, this,
            [this](bool expanded) { showMeasurement_ = expanded; });
    column.addWidget(measurement);
}

}  // namespace tovra::app

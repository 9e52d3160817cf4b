/*
 * Shows a tile per category summary in an adaptive grid, under a title and above a note.
 * CategoryGrid rebuilds its whole content on each refresh, and the model's session and settings
 * signals request a refresh through a CoalescedRefresh. Each CategoryTile is a single button whose
 * child widgets ignore the mouse; clicking it, or pressing Return or Space, asks the model to show
 * that category's sheet. Hover eases a deeper shadow and a tinted border in and out. ShareBar
 * paints the tile's share as a fill over a track.
 */
#include "app/dashboard/CategoryGrid.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/dashboard/AdaptiveGridLayout.hpp"
#include "app/dashboard/DashboardFigures.hpp"
#include "app/dashboard/DashboardPieces.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/SectionTitle.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Only unmodified Return or Enter counts, so modified combinations such as Ctrl+Return pass on to
// other handlers.
bool isActivationKey(const QKeyEvent& event) {
    return event.modifiers() == Qt::NoModifier &&
           (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

}  // namespace

ShareBar::ShareBar(double share, QColor color, QWidget* parent)
    : QWidget(parent), share_(share), color_(std::move(color)) {
    setObjectName(QStringLiteral("shareBar"));
    // The radius is half of this height, which gives both the track and the fill round ends.
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double ShareBar::fillWidth() const {
    // Clamped so the fill never draws past the bar's right end.
    return std::min(shareFillWidth(share_, width()), static_cast<double>(width()));
}

void ShareBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    // The track is the secondary colour at 12% opacity; the fill is drawn over it in the category
    // colour at 80%.
    painter.setBrush(withOpacity(secondaryColor(palette()), 0.12));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setBrush(withOpacity(color_, 0.8));
    painter.drawRoundedRect(QRectF(0, 0, fillWidth(), height()), radius, radius);
}

CategoryTile::CategoryTile(AppModel& model, const CategorySummary& summary, double share, QWidget* parent)
    : QAbstractButton(parent), category_(summary.category), tint_(tint(summary.category, palette())) {
    // The stored text serves both as the object name's suffix and as the key of the localised
    // name.
    const QString raw = QString::fromUtf8(storedText(summary.category));
    setObjectName(QStringLiteral("categoryTile.") + raw);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const QString name = L10n::text(QStringLiteral("category.") + raw);
    const QString bytes = byteText(summary.bytes);
    setAccessibleName(name + QStringLiteral(", ") + bytes);
    setAccessibleDescription(L10n::text(QStringLiteral("summary.top.hint")));
    setToolTip(L10n::text(QStringLiteral("summary.top.hint")));

    auto* face = new QVBoxLayout(this);
    face->setContentsMargins(16, 16, 16, 16);
    face->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(new IconTile(symbolName(summary.category), tint_, 30, this));
    top->addStretch(1);
    top->addWidget(
        new Glyph(Glyph::Shape::symbol, QStringLiteral("chevron.right"), tertiaryColor(palette()), 12, this));
    face->addLayout(top);
    auto* title = plainLabel(name, TextStyle::headline, this);
    title->setObjectName(QStringLiteral("tileName"));
    face->addWidget(title);
    auto* figures = new QHBoxLayout;
    auto* size = plainLabel(bytes, TextStyle::title3, this, QFont::DemiBold);
    size->setObjectName(QStringLiteral("tileBytes"));
    figures->addWidget(size, 0, Qt::AlignBaseline);
    figures->addStretch(1);
    auto* count = plainLabel(
        L10n::plural(QStringLiteral("summary.items"), static_cast<std::int64_t>(summary.findings.size())),
        TextStyle::caption, this);
    setTextTone(*count, TextTone::secondary);
    figures->addWidget(count, 0, Qt::AlignBaseline);
    face->addLayout(figures);
    face->addWidget(new ShareBar(share, tint_, this));
    // The face is one button: its pieces take no clicks of their own.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    hoverAnimation_.setDuration(kHoverMs);
    hoverAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the value and repaints, which is how paintEvent sees hover_
    // change.
    connect(&hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hover_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this,
            [&model, category = category_] { model.setCategorySheet(category); });
}

void CategoryTile::hoverTo(qreal target) {
    // The animation starts from the current hover_, so reversing midway is smooth. For example,
    // leaving at 0.4 animates 0.4 to 0 over the full kHoverMs.
    hoverAnimation_.stop();
    hoverAnimation_.setStartValue(hover_);
    hoverAnimation_.setEndValue(target);
    hoverAnimation_.start();
}

void CategoryTile::enterEvent(QEnterEvent* event) {
    hoverTo(1);
    QAbstractButton::enterEvent(event);
}

void CategoryTile::leaveEvent(QEvent* event) {
    hoverTo(0);
    QAbstractButton::leaveEvent(event);
}

void CategoryTile::keyPressEvent(QKeyEvent* event) {
    // click() emits clicked, so Return takes the same path as a mouse click; Space is left to
    // QAbstractButton.
    if (isActivationKey(*event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool CategoryTile::event(QEvent* event) {
    // Return on a focused tile opens its category, ahead of the page's own Return shortcut.
    if (event->type() == QEvent::ShortcutOverride && isActivationKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QAbstractButton::event(event);
}

bool CategoryTile::hitButton(const QPoint& pos) const {
    // The whole rectangle counts, including the margin around the painted face that holds the
    // shadow.
    return rect().contains(pos);
}

void CategoryTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The face is inset 4 at the sides, 2 at the top and 6 at the bottom, leaving room for the
    // shadow below.
    const QRectF face = QRectF(rect()).adjusted(4, 2, -4, -6);
    // A soft shadow, deeper under the pointer: a few widening rounded rectangles of faint black.
    const qreal opacity = 0.04 + 0.04 * hover_;
    const qreal radius = 6 + 2 * hover_;
    painter.setPen(Qt::NoPen);
    // Three rings go from widest to narrowest, each at a third of the opacity, so they stack
    // darkest near the face. At rest (radius 6), ring 3 grows by 3 on each side and ring 1 by 1.
    for (int ring = 3; ring >= 1; --ring) {
        const qreal grow = radius * ring / 3.0;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity / 3.0)));
        painter.drawRoundedRect(face.translated(0, 2).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                kCornerRadius + grow / 2, kCornerRadius + grow / 2);
    }
    painter.setBrush(palette().color(QPalette::Base));
    const QColor rest = withOpacity(palette().color(QPalette::WindowText), 0.07);
    // Focus overrides hover with a 2-pixel accent border. Otherwise the resting border blends
    // toward the half-opaque tint as hover_ goes from 0 to 1.
    const QColor border =
        hasFocus() ? accentColor(palette()) : mixColor(rest, withOpacity(tint_, 0.5), hover_);
    painter.setPen(QPen(border, hasFocus() ? 2 : 1));
    // The half-pixel inset puts a 1-pixel stroke on whole pixels inside the face.
    painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

CategoryGrid::CategoryGrid(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("categoryGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Both signals only request a refresh, which runs later, so the grid is not rebuilt at once on
    // each signal.
    for (const auto signal : {&AppModel::sessionChanged, &AppModel::settingsChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // The first fill happens at once, so the grid has content before any signal arrives.
    refresh();
}

void CategoryGrid::refresh() {
    // The cast relies on the layout being the QVBoxLayout made in the constructor.
    auto& column = *static_cast<QVBoxLayout*>(layout());
    // The previous title, tiles and note are cleared first, so each refresh builds from scratch.
    clearLayout(column);
    const std::vector<CategorySummary>& summaries = model_.categorySummaries();
    column.addWidget(new SectionTitle(
        L10n::text(QStringLiteral("summary.top.title")),
        L10n::plural(QStringLiteral("summary.categories"), static_cast<std::int64_t>(summaries.size())),
        this));
    auto* tiles = new QWidget(this);
    tiles->setObjectName(QStringLiteral("categoryTiles"));
    // With 12 spacing, a 730-wide grid fits (742) / (230 + 12) = 3 columns.
    auto* grid = new AdaptiveGridLayout(kColumnWidth, 12, 12, tiles);
    const std::vector<double> shares = categoryShares(summaries);
    for (std::size_t index = 0; index < summaries.size(); ++index) {
        // shares must hold one entry per summary, in the same order, for this indexing to hold.
        grid->addWidget(new CategoryTile(model_, summaries[index], shares[index], tiles));
    }
    column.addWidget(tiles);
    auto* note = plainLabel(L10n::text(QStringLiteral("summary.top.note")), TextStyle::caption, this);
    note->setWordWrap(true);
    setTextTone(*note, TextTone::secondary);
    column.addWidget(note);
}

}  // namespace tovra::app

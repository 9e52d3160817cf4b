/*
 * Floating bar at the bottom of a page that shows how many findings are selected and their size,
 * with a clear button and a preview button (Ctrl+Return builds the plan). Model signals are
 * coalesced into a single `refresh`. `refresh` decides whether the bar appears, updates in place,
 * or leaves, and it drives spring animations of position and fade. `leaving_` marks a running
 * exit, and `setFade` hides the bar once the fade reaches zero. An event filter on the page keeps
 * the bar centred at the page's bottom through resizes.
 */
#include "app/browser/SelectionBar.hpp"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/browser/FindingRefs.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/ProminentButton.hpp"
#include "app/shell/SharedSpring.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

/// The bar's drop shadow, which also draws the bar at the bar's opacity: a widget holds one graphics
/// effect, and the shadow must fade with the bar.
class FadingShadow final : public QGraphicsDropShadowEffect {
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    // Repaints only on a real change. The animated fade calls this on every step.
    void setOpacity(qreal opacity) {
        if (opacity_ != opacity) {
            opacity_ = opacity;
            update();
        }
    }

protected:
    // Scales whatever opacity is already set rather than replacing it, then restores it so that
    // later painting is unaffected.
    void draw(QPainter* painter) override {
        const qreal before = painter->opacity();
        painter->setOpacity(before * opacity_);
        QGraphicsDropShadowEffect::draw(painter);
        painter->setOpacity(before);
    }

private:
    qreal opacity_ = 1;
};

// Example: three selected findings give count 3, plus the sum of `countedBytes(finding, true)`
// over them.
SelectionFigures selectionFigures(const AppModel& model) {
    const std::vector<Finding> selected = model.selectedFindings();
    return {static_cast<std::int64_t>(selected.size()),
            totalOf(refsOf(selected),
                    [&model](const Finding& finding) { return model.countedBytes(finding, true); })};
}

// The bar is a child of the page, so it floats over the page's content instead of taking a place
// in its layout. The shortcut is owned by the page as well.
SelectionBar::SelectionBar(AppModel& model, QWidget& page)
    : QWidget(&page),
      model_(model),
      page_(page),
      count_(plainLabel({}, TextStyle::headline, this)),
      size_(plainLabel({}, TextStyle::caption, this)),
      clear_(new QPushButton(L10n::text(QStringLiteral("action.clearSelection")), this)),
      preview_(new QPushButton(L10n::text(QStringLiteral("action.preview")), this)),
      shortcut_(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), &page)),
      shadow_(new FadingShadow(this)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("selectionBar"));
    count_->setObjectName(QStringLiteral("selectionCount"));
    size_->setObjectName(QStringLiteral("selectionSize"));
    clear_->setObjectName(QStringLiteral("selectionClear"));
    preview_->setObjectName(QStringLiteral("selectionPreview"));
    setTextTone(*size_, TextTone::secondary);
    preview_->setIcon(SymbolIcons::icon(QStringLiteral("eye"), Qt::white));
    preview_->setDefault(true);
    makeProminent(*preview_);
    preview_->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* mark = new QLabel(this);
    mark->setPixmap(
        SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), accentColor(), 22, devicePixelRatioF()));
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(count_);
    texts->addWidget(size_);
    row->addLayout(texts);
    row->addStretch(1);
    row->addSpacing(24);
    row->addWidget(clear_);
    row->addWidget(preview_);

    shadow_->setBlurRadius(16);
    shadow_->setOffset(0, 6);
    shadow_->setColor(QColor(0, 0, 0, 38));
    // This effect is the widget's only graphics effect, so it is where the shadow is drawn and the
    // fade opacity is applied.
    setGraphicsEffect(shadow_);

    // A hidden page's shortcut never answers, so the window context picks the shown page's alone.
    shortcut_->setContext(Qt::WindowShortcut);
    connect(shortcut_, &QShortcut::activated, this, &SelectionBar::preview);
    connect(clear_, &QPushButton::clicked, this, [this] { model_.clearSelection(); });
    connect(preview_, &QPushButton::clicked, this, &SelectionBar::preview);
    // All four signals feed a single coalesced request, so a burst of changes causes one refresh.
    for (const auto signal : {&AppModel::selectionChanged, &AppModel::sessionChanged,
                              &AppModel::manualOverridesChanged, &AppModel::settingsChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // The filter keeps the bar placed when the page resizes or is shown.
    page_.installEventFilter(this);
    refresh();
}

void SelectionBar::refresh() {
    // The shortcut is enabled only while there is a selection.
    const bool shown = !model_.selection().empty();
    shortcut_->setEnabled(shown);
    if (shown) {
        const SelectionFigures figures = selectionFigures(model_);
        count_->setText(L10n::format(QStringLiteral("selection.count"), {figures.count}));
        size_->setText(L10n::format(QStringLiteral("selection.size"), {byteText(figures.reclaimableBytes)}));
        const bool hidden = isHidden();
        // A bar that is still leaving counts as appearing, so a new selection in mid-exit reverses
        // the exit.
        const bool appearing = hidden || leaving_;
        leaving_ = false;
        // The position is captured before `place` moves the bar, so that a reversed exit can
        // resume from where it was.
        const QPoint was = pos();
        setVisible(true);
        place();
        raise();
        if (appearing) {
            // It rises from the page's bottom edge, or from where it was falling back, and fades in.
            const QPoint end = pos();
            // On a hidden page, the bar takes full opacity at once. The springs then animate
            // towards the values it already holds.
            if (!page_.isVisible()) {
                setFade(1);
            } else if (hidden) {
                move(end.x(), page_.height());
                setFade(0);
            } else {
                move(was);
            }
            SharedSpring::animate(*this, "pos", end);
            SharedSpring::animate(*this, "fade", 1.0);
        }
        return;
    }
    // An exit that is already running is left alone, so repeated refreshes do not restart it.
    if (isHidden() || leaving_) {
        return;
    }
    // There is no exit animation for a page nobody sees.
    if (!page_.isVisible()) {
        hide();
        return;
    }
    // It falls back to the page's bottom edge and fades out; the fade's end hides it.
    leaving_ = true;
    SharedSpring::animate(*this, "pos", QPoint(x(), page_.height()));
    SharedSpring::animate(*this, "fade", 0.0);
}

void SelectionBar::setFade(qreal fade) {
    fade_ = fade;
    shadow_->setOpacity(fade);
    // The exit is finished here. Clearing `leaving_` before `hide` lets the next `refresh` see a
    // plain hidden bar.
    if (leaving_ && fade <= 0) {
        leaving_ = false;
        hide();
    }
}

void SelectionBar::preview() {
    if (!model_.selection().empty()) {
        model_.buildPlan();
    }
}

void SelectionBar::place() {
    // The width is the page width less both margins, capped at `kMaximumWidth` and never negative.
    // The bar is centred and sits `kMargin` above the page's bottom edge.
    const int width = std::min(kMaximumWidth, std::max(0, page_.width() - 2 * kMargin));
    const int height = sizeHint().height();
    setGeometry((page_.width() - width) / 2, page_.height() - kMargin - height, width, height);
}

bool SelectionBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &page_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
        isVisible() && !leaving_) {
        place();
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height rounds the ends fully, giving a capsule.
    const qreal radius = capsule.height() / 2;
    painter.setBrush(palette().color(QPalette::Window));
    painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), 0.08), 1));
    painter.drawRoundedRect(capsule, radius, radius);
}

}  // namespace tovra::app

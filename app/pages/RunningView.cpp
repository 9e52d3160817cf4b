/*
 * Shows a running plan: a painted ring filled to the share of items handled, a title, an "n of
 * total" line, a fixed-width note and Stop. `setRunning` sets the ring and the count line from the
 * same `done` and plan size. The constructor calls it once, and later calls repeat it as the run
 * advances. Stop only asks the model to close the execution.
 */
#include "app/pages/RunningView.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(64, 64);
}

void ProgressRing::setProgress(double value, double total) {
    // For example, 3 of 12 gives 0.25; a total of 0 divides by 1, so 0 done gives 0; a value above
    // the total is held at 1.
    fraction_ = std::clamp(value / std::max(total, 1.0), 0.0, 1.0);
    update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 5 px inset keeps the 7 px pen, which reaches 3.5 px past the path, inside the 64 px
    // widget.
    const QRectF area = QRectF(rect()).adjusted(5, 5, -5, -5);
    QPen track(withOpacity(palette().color(QPalette::WindowText), 0.12), 7);
    painter.setPen(track);
    painter.drawEllipse(area);
    QPen arc(accentColor(palette()), 7, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // Qt's angles are in 1/16 degree: the arc starts at 90 × 16, which is twelve o'clock, and a
    // negative span runs clockwise; 0.25 gives −1440, a quarter turn.
    painter.drawArc(area, 90 * 16, -static_cast<int>(fraction_ * 360 * 16));
}

RunningView::RunningView(AppModel& model, const ExecutionRunning& running, QWidget* parent)
    : QWidget(parent),
      ring_(new ProgressRing(this)),
      progress_(plainLabel({}, TextStyle::body, this)),
      stop_(pageButton(L10n::text(QStringLiteral("run.stop")), this)) {
    setObjectName(QStringLiteral("running"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(ring_, 0, Qt::AlignHCenter);
    layout->addWidget(
        plainLabel(L10n::text(QStringLiteral("run.title")), TextStyle::title2, this, QFont::DemiBold), 0,
        Qt::AlignHCenter);
    setTextTone(*progress_, TextTone::secondary);
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
    auto* note = plainLabel(L10n::text(QStringLiteral("run.note")), TextStyle::caption, this);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    // The fixed width is the same 420 that the height below is measured at, so the reserved height
    // fits the wrapped lines.
    note->setFixedWidth(420);
    // A wrapped label in an aligned layout item gets its one-line height unless told otherwise.
    note->setMinimumHeight(note->heightForWidth(420));
    setTextTone(*note, TextTone::secondary);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    stop_->setMinimumHeight(32);
    layout->addWidget(stop_, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Always enabled: a second press asks again, which changes nothing.
    connect(stop_, &QPushButton::clicked, this, [&model] { model.closeExecution(); });
    setRunning(running);
}

void RunningView::setRunning(const ExecutionRunning& running) {
    // Both numbers are 64-bit, so the ring's fraction and the formatted count come from the same
    // `done` and total.
    const auto total = static_cast<std::int64_t>(running.plan.items.size());
    ring_->setProgress(static_cast<double>(running.done), static_cast<double>(total));
    progress_->setText(L10n::format(QStringLiteral("run.progress"), {running.done, total}));
}

}  // namespace tovra::app

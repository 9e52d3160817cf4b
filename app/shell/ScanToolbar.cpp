/*
 * Builds the scan control as one horizontal row: a scan button, a fixed-width progress bar and a
 * cancel button. When the model's scan state is not ScanScanning, only the scan button is shown;
 * when it is, the other two are shown instead. The model's scanStateChanged signal reaches
 * refresh() through a CoalescedRefresh. The constructor calls retranslate() and refresh() once, so
 * texts and visibility are right before any signal arrives. The Fixed size policy and a minimum
 * hint equal to sizeHint keep the widget at the one size sizeHint reports.
 */
#include "app/shell/ScanToolbar.hpp"

#include <QHBoxLayout>

#include <algorithm>
#include <variant>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/SymbolIcons.hpp"

namespace tovra::app {

ScanToolbar::ScanToolbar(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      scanButton_(new QPushButton(this)),
      progress_(new QProgressBar(this)),
      cancelButton_(new QPushButton(this)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("scanToolbar"));
    scanButton_->setObjectName(QStringLiteral("scanButton"));
    progress_->setObjectName(QStringLiteral("scanProgress"));
    cancelButton_->setObjectName(QStringLiteral("cancelScanButton"));

    scanButton_->setIcon(
        SymbolIcons::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
    progress_->setFixedWidth(kProgressWidth);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    // Each control keeps its natural width at the trailing edge of the room both states share.
    row->addStretch(1);
    row->addWidget(scanButton_);
    row->addWidget(progress_, 0, Qt::AlignVCenter);
    row->addWidget(cancelButton_);

    connect(scanButton_, &QPushButton::clicked, this, [this] { startScan(model_); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelScan(model_); });
    connect(&model_, &AppModel::scanStateChanged, refresh_, &CoalescedRefresh::request);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    retranslate();
    refresh();
}

QSize ScanToolbar::sizeHint() const {
    const QSize idle = scanButton_->sizeHint();
    const QSize cancel = cancelButton_->sizeHint();
    // The width covers whichever state is wider. For example, with a scan button hint 90 px wide
    // and a cancel button hint 80 px wide, the width is max(90, 110 + 8 + 80) = 198.
    return {std::max(idle.width(), kProgressWidth + kSpacing + cancel.width()),
            std::max({idle.height(), cancel.height(), progress_->sizeHint().height()})};
}

QSize ScanToolbar::minimumSizeHint() const {
    return sizeHint();
}

void ScanToolbar::startScan(AppModel& model) {
    model.startScan();
}

void ScanToolbar::cancelScan(AppModel& model) {
    model.cancelScan();
}

void ScanToolbar::refresh() {
    // get_if yields null for every other alternative of the scan state, so a non-null pointer
    // alone marks a running scan.
    const auto* scanning = std::get_if<ScanScanning>(&model_.scanState());
    scanButton_->setVisible(scanning == nullptr);
    progress_->setVisible(scanning != nullptr);
    cancelButton_->setVisible(scanning != nullptr);
    if (scanning) {
        setScanProgress(*progress_, scanning->completed, scanning->total);
    }
}

void ScanToolbar::retranslate() {
    scanButton_->setText(L10n::text(QStringLiteral("action.scan")));
    scanButton_->setToolTip(L10n::text(QStringLiteral("action.scan.help")));
    progress_->setAccessibleName(L10n::text(QStringLiteral("scan.progress")));
    cancelButton_->setText(L10n::text(QStringLiteral("action.cancel")));
    // New texts change the buttons' hints, and sizeHint is built from them, so the layout must ask
    // again.
    updateGeometry();
}

}  // namespace tovra::app

/*
 * Shows either a start button or a running row, made of a progress bar and a cancel button,
 * depending on the model's scan state. The model's scanStateChanged only requests an update
 * through refresh_, which was built with refresh as its callback. The constructor calls refresh
 * directly once, so the first state shows without waiting. Start and cancel pass the model to
 * ScanToolbar::startScan and ScanToolbar::cancelScan.
 */
#include "app/dashboard/ScanButton.hpp"

#include <QHBoxLayout>

#include <variant>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/ProminentButton.hpp"
#include "app/shell/ScanToolbar.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

ScanButton::ScanButton(AppModel& model, bool prominent, QWidget* parent)
    : QWidget(parent),
      model_(model),
      start_(new QPushButton(this)),
      running_(new QWidget(this)),
      progress_(new QProgressBar(running_)),
      cancel_(new QPushButton(L10n::text(QStringLiteral("action.cancel")), running_)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(start_);
    row->addWidget(running_);

    start_->setObjectName(QStringLiteral("scanButtonStart"));
    // The prominent form is both default and auto-default and draws its icon in white to sit on
    // the accent fill.
    if (prominent) {
        start_->setText(L10n::text(QStringLiteral("action.scanNow")));
        start_->setIcon(SymbolIcons::icon(QStringLiteral("magnifyingglass"), Qt::white));
        start_->setDefault(true);
        start_->setAutoDefault(true);
        makeProminent(*start_);
    } else {
        start_->setText(L10n::text(QStringLiteral("action.scanAgain")));
        // The plain form colours its icon with the palette's button-text colour, so it matches the
        // label.
        start_->setIcon(
            SymbolIcons::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
        start_->setToolTip(L10n::text(QStringLiteral("action.scan.help")));
    }

    auto* runningRow = new QHBoxLayout(running_);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->setSpacing(8);
    progress_->setObjectName(QStringLiteral("scanButtonProgress"));
    // The bar has a fixed width and shows no text, so the row keeps its size while the counts
    // change.
    progress_->setFixedWidth(kProgressWidth);
    progress_->setTextVisible(false);
    cancel_->setObjectName(QStringLiteral("scanButtonCancel"));
    runningRow->addWidget(progress_);
    runningRow->addWidget(cancel_);
    // The running row is named as a whole, so screen readers can describe the progress and the
    // cancel button together.
    running_->setAccessibleName(L10n::text(QStringLiteral("scan.progress")));

    connect(start_, &QPushButton::clicked, this, [this] { ScanToolbar::startScan(model_); });
    connect(cancel_, &QPushButton::clicked, this, [this] { ScanToolbar::cancelScan(model_); });
    connect(&model_, &AppModel::scanStateChanged, refresh_, &CoalescedRefresh::request);
    refresh();
}

void ScanButton::refresh() {
    // get_if returns null for every state except ScanScanning, so the start button shows in all
    // other states.
    const auto* scanning = std::get_if<ScanScanning>(&model_.scanState());
    start_->setVisible(!scanning);
    running_->setVisible(scanning != nullptr);
    if (scanning) {
        // The shell's rule: the bar counts to at least 1, so a total of 0 divides nothing by zero.
        setScanProgress(*progress_, scanning->completed, scanning->total);
    }
}

}  // namespace tovra::app

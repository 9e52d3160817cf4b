/*
 * Shows whether the home folder can be read: a status line above an explanation, plus steps and a
 * recheck button while it cannot. The recheck button and the application's activation both call
 * the model's refreshFullDiskAccess. The row redraws only in refresh, which the model's
 * hasFullDiskAccessChanged signal triggers.
 */
#include "app/dashboard/FullDiskAccessRow.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/dashboard/ActivationNotifier.hpp"
#include "app/dashboard/DashboardPieces.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

QLabel* wrappingSecondary(const QString& key, TextStyle style, QWidget* parent) {
    auto* label = plainLabel(L10n::text(key), style, parent);
    label->setWordWrap(true);
    setTextTone(*label, TextTone::secondary);
    return label;
}

}  // namespace

FullDiskAccessRow::FullDiskAccessRow(AppModel& model, ActivationNotifier& activation, QWidget* parent)
    : QWidget(parent), model_(model), steps_(new QWidget(this)) {
    setObjectName(QStringLiteral("fullDiskAccessRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(wrappingSecondary(QStringLiteral("fda.explain"), TextStyle::callout, this));

    steps_->setObjectName(QStringLiteral("fdaSteps"));
    auto* stepsColumn = new QVBoxLayout(steps_);
    stepsColumn->setContentsMargins(0, 0, 0, 0);
    stepsColumn->setSpacing(8);
    auto* steps = wrappingSecondary(QStringLiteral("fda.steps"), TextStyle::caption, steps_);
    steps->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stepsColumn->addWidget(steps);
    auto* recheckButton = new QPushButton(L10n::text(QStringLiteral("fda.recheck")), steps_);
    recheckButton->setObjectName(QStringLiteral("fdaRecheck"));
    recheckButton->setAutoDefault(false);
    stepsColumn->addWidget(recheckButton, 0, Qt::AlignLeft);
    column->addWidget(steps_);

    connect(recheckButton, &QPushButton::clicked, this, &FullDiskAccessRow::recheck);
    connect(&model_, &AppModel::hasFullDiskAccessChanged, this, &FullDiskAccessRow::refresh);
    // Only a row on screen probes when the user comes back to the application.
    connect(&activation, &ActivationNotifier::activated, this, [this] {
        if (isVisible()) {
            recheck();
        }
    });
    // Builds the first status line; until this call statusLine_ is null.
    refresh();
}

void FullDiskAccessRow::recheck() {
    model_.refreshFullDiskAccess();
}

void FullDiskAccessRow::refresh() {
    const bool granted = model_.hasFullDiskAccess();
    // The layout is the column the constructor set on this widget.
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (statusLine_) {
        column->removeWidget(statusLine_);
        // The old line leaves the layout at once and is deleted later, so the new one can take its
        // place.
        statusLine_->deleteLater();
    }
    statusLine_ =
        granted
            ? symbolLine(QStringLiteral("checkmark.shield.fill"), tintColor(NamedTint::green),
                         L10n::text(QStringLiteral("fda.granted")), TextStyle::body, this, QFont::Medium)
            : symbolLine(QStringLiteral("lock.shield"), tintColor(NamedTint::orange),
                         L10n::text(QStringLiteral("fda.notGranted")), TextStyle::body, this, QFont::Medium);
    statusLine_->setObjectName(QStringLiteral("fdaStatus"));
    // Index 0 puts the status line above the explanation.
    column->insertWidget(0, statusLine_);
    // The steps and the recheck button show only while access is missing.
    steps_->setVisible(!granted);
}

}  // namespace tovra::app

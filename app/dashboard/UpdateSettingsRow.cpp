/*
 * Binds an Updater to an automatic-check checkbox and a check-now button. A toggle writes to the
 * updater, and refresh then reads the value back. The updater's two change signals also call
 * refresh, which sets both widgets from the updater's current state.
 */
#include "app/dashboard/UpdateSettingsRow.hpp"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/model/L10n.hpp"
#include "app/model/Updater.hpp"

namespace tovra::app {

UpdateSettingsRow::UpdateSettingsRow(Updater& updater, QWidget* parent)
    : QWidget(parent),
      updater_(updater),
      automatic_(new QCheckBox(L10n::text(QStringLiteral("update.auto")), this)),
      check_(new QPushButton(this)) {
    setObjectName(QStringLiteral("updateSettingsRow"));
    automatic_->setObjectName(QStringLiteral("updateAutomatic"));
    check_->setObjectName(QStringLiteral("updateCheck"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(automatic_);
    column->addWidget(check_, 0, Qt::AlignLeft);

    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) {
        updater_.setAutomaticallyChecks(on);
        // Reading back after the write shows the updater's own value, even if it kept a different
        // one.
        refresh();
    });
    connect(check_, &QPushButton::clicked, this, [this] { updater_.checkForUpdates(); });
    connect(&updater_, &Updater::automaticallyChecksChanged, this, &UpdateSettingsRow::refresh);
    connect(&updater_, &Updater::canCheckChanged, this, &UpdateSettingsRow::refresh);
    refresh();
}

void UpdateSettingsRow::refresh() {
    // Blocking signals stops setChecked from emitting toggled, which would write the same value
    // back and call refresh again.
    const QSignalBlocker quiet(automatic_);
    automatic_->setChecked(updater_.automaticallyChecks());
    // A check cannot start while one runs: the button says so until it ends.
    check_->setEnabled(updater_.canCheck());
    check_->setText(
        L10n::text(updater_.canCheck() ? QStringLiteral("update.check") : QStringLiteral("update.checking")));
}

}  // namespace tovra::app

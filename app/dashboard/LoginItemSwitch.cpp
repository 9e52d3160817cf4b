/*
 * Binds a checkbox to the model's launchAtLogin setting, together with a "checking" caption and,
 * when asked for, a warning that a change failed. A single refresh redraws all of these from the
 * model. It runs on every settings change, on every change of the model's checking state, and
 * after every launchAtLogin result. A user's click goes only to model_.setLaunchAtLogin, and the
 * box's final state comes back through those signals. The shown check therefore ends up matching
 * what the model stored, not just what was clicked.
 */
#include "app/dashboard/LoginItemSwitch.hpp"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/dashboard/SettingsBindings.hpp"
#include "app/dashboard/SettingsForm.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {

LoginItemSwitch::LoginItemSwitch(AppModel& model, Note note, QWidget* parent)
    : QWidget(parent),
      model_(model),
      toggle_(new QCheckBox(L10n::text(QStringLiteral("settings.launchAtLogin")), this)),
      checkingNote_(captionLabel(L10n::text(QStringLiteral("settings.launchAtLogin.checking")), this)) {
    setObjectName(QStringLiteral("loginItemSwitch"));
    toggle_->setObjectName(QStringLiteral("launchAtLoginToggle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(toggle_);
    checkingNote_->setObjectName(QStringLiteral("launchAtLoginCheckingNote"));
    column->addWidget(checkingNote_);
    // With Note::none, failedNote_ stays null, so refresh must test it before use.
    if (note == Note::shown) {
        failedNote_ = warningNote(L10n::text(QStringLiteral("settings.launchAtLogin.failed")), this);
        failedNote_->setObjectName(QStringLiteral("launchAtLoginFailedNote"));
        column->addWidget(failedNote_);
    }
    // followSettings runs refresh once now, so the box starts at the stored value, and then again
    // on every settings change.
    followSettings(model_, *this, [this] { refresh(); });
    connect(&model_, &AppModel::loginItemCheckingChanged, this, &LoginItemSwitch::refresh);
    // failed_ stays set until the next result arrives. A successful change clears it and hides the
    // note.
    connect(&model_, &AppModel::launchAtLoginSet, this, [this](bool taken) {
        failed_ = !taken;
        refresh();
    });
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) { model_.setLaunchAtLogin(on); });
}

void LoginItemSwitch::refresh() {
    // Without the blocker, setting the stored value would emit toggled and call setLaunchAtLogin
    // again.
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(model_.settings().launchAtLogin);
    // While the item lies on a disk that has not answered yet, the switch waits for it.
    const bool checking = model_.isCheckingLoginItem();
    // The box is disabled while the model checks, so no change can start before the current state
    // is known.
    toggle_->setEnabled(!checking);
    checkingNote_->setVisible(checking);
    if (failedNote_) {
        failedNote_->setVisible(failed_);
    }
}

}  // namespace tovra::app

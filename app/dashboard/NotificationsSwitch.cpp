/*
 * Binds a checkbox to the notificationsEnabled setting. The user's toggles go to userToggled.
 * refresh sets the box from the stored setting after every settings change and after each request.
 * Turning the box on goes through the model's authorization request, and only the answer decides
 * what is stored. The denied note, when present, reflects the last answer.
 */
#include "app/dashboard/NotificationsSwitch.hpp"

#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/dashboard/SettingsBindings.hpp"
#include "app/dashboard/SettingsForm.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {

NotificationsSwitch::NotificationsSwitch(AppModel& model, Note note, QWidget* parent)
    : QWidget(parent),
      model_(model),
      toggle_(new QCheckBox(L10n::text(QStringLiteral("settings.notifications")), this)) {
    setObjectName(QStringLiteral("notificationsSwitch"));
    toggle_->setObjectName(QStringLiteral("notificationsToggle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(toggle_);
    // deniedNote_ is created only with Note::shown. refresh tests it for null.
    if (note == Note::shown) {
        deniedNote_ = warningNote(L10n::text(QStringLiteral("settings.notifications.denied")), this);
        deniedNote_->setObjectName(QStringLiteral("notificationsDeniedNote"));
        column->addWidget(deniedNote_);
    }
    followSettings(model_, *this, [this] { refresh(); });
    connect(toggle_, &QCheckBox::toggled, this, &NotificationsSwitch::userToggled);
}

void NotificationsSwitch::refresh() {
    // The blocker keeps the stored value from re-entering userToggled as if the user had clicked.
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(model_.settings().notificationsEnabled);
    if (deniedNote_) {
        deniedNote_->setVisible(denied_);
    }
}

void NotificationsSwitch::userToggled(bool on) {
    if (!on) {
        // Turning the box off writes false at once and leaves denied_ as it is, so an earlier
        // refusal stays shown.
        changeSettings(model_, [](AppSettings& settings) { settings.notificationsEnabled = false; });
    } else {
        // The answer may come after this switch is gone (the window rebuilt in another language); the
        // setting is still the user's choice and is stored.
        model_.requestNotificationAuthorization([&model = model_, self = QPointer(this)](bool granted) {
            // changeSettings reads the settings at the moment of the answer, so only this one
            // field is overwritten.
            changeSettings(model,
                           [granted](AppSettings& settings) { settings.notificationsEnabled = granted; });
            // The QPointer becomes null once the switch is destroyed. In that case only the
            // setting is written.
            if (self) {
                self->denied_ = !granted;
                self->refresh();
            }
        });
    }
    // Resets the box to the stored value right away. After turning it on, it shows off again until
    // an answer stores true.
    refresh();
}

}  // namespace tovra::app

/*
 * Builds the general settings tab as a form of sections whose rows are all bound to the shared
 * model: a language picker, the login-item and notification switches, two low-disk alert steppers,
 * an update section when the updater has a controller, and a history stepper. Each row reads its
 * value from the model's settings and writes the user's changes back through the model. Because of
 * this, a change made elsewhere shows here at once. The language picker's item index and the
 * position in GeneralSettings::kLanguages mean the same thing in both directions, so the array's
 * order is the picker's order.
 */
#include "app/dashboard/GeneralSettings.hpp"

#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "app/dashboard/LoginItemSwitch.hpp"
#include "app/dashboard/NotificationsSwitch.hpp"
#include "app/dashboard/SettingsBindings.hpp"
#include "app/dashboard/SettingsForm.hpp"
#include "app/dashboard/UpdateSettingsRow.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"

namespace tovra::app {
namespace {

/// The option's text: only the system's is translated; each language is named in itself.
QString languageName(AppLanguage language) {
    // Each enumerator that the switch does not return for falls through to the translated name of
    // the system option.
    switch (language) {
        case AppLanguage::en: return QStringLiteral("English");
        case AppLanguage::tr: return QStringLiteral("Türkçe");
        case AppLanguage::system: break;
    }
    return L10n::text(QStringLiteral("settings.language.system"));
}

QComboBox* languagePicker(AppModel& model, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->setObjectName(QStringLiteral("languagePicker"));
    takeWheelOnlyWithFocus(*picker);
    for (const AppLanguage language : GeneralSettings::kLanguages) {
        picker->addItem(languageName(language));
    }
    // The refresh turns the stored language into its position in kLanguages. For example,
    // AppLanguage::tr is the third entry, so it selects index 2.
    followSettings(model, *picker, [&model, picker] {
        const auto* found = std::find(GeneralSettings::kLanguages.begin(), GeneralSettings::kLanguages.end(),
                                      model.settings().language);
        // Blocking signals keeps this selection, made to follow the model, from being taken as a
        // user's edit.
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(static_cast<int>(found - GeneralSettings::kLanguages.begin()));
    });
    // `activated` is the user's choice only. The window is rebuilt in the new language afterwards, in
    // a later turn of the event loop, so this box outlives its own signal.
    QObject::connect(picker, &QComboBox::activated, picker, [&model](int index) {
        // The check rejects -1, the index when no item is chosen, and any index past the array,
        // before the index is used.
        if (index >= 0 && index < static_cast<int>(GeneralSettings::kLanguages.size())) {
            model.setLanguage(GeneralSettings::kLanguages[static_cast<std::size_t>(index)]);
        }
    });
    return picker;
}

}  // namespace

GeneralSettings::GeneralSettings(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("generalSettings"));
    SettingsForm* form = fillWithForm(*this);
    QWidget* body = form->widget();

    // The first section has no title. It holds the language row and then the login switch with its
    // failure note.
    const auto first = form->addSection(QStringLiteral("generalSection"));
    addLabelledRow(*first.rows,
                   plainLabel(L10n::text(QStringLiteral("settings.language")), TextStyle::body, body),
                   languagePicker(model_, body));
    first.rows->addWidget(new LoginItemSwitch(model_, LoginItemSwitch::Note::shown, body));

    const auto alerts =
        form->addSection(QStringLiteral("alertsSection"), L10n::text(QStringLiteral("settings.alerts")));
    alerts.rows->addWidget(new NotificationsSwitch(model_, NotificationsSwitch::Note::shown, body));
    // The percent limit runs from 50 to 99 in steps of 1 and is stored in
    // AppSettings::alertUsedPercent. The label key receives the stored number.
    addStepperRow(*alerts.rows, model_,
                  {&AppSettings::alertUsedPercent, 50, 99, 1, QStringLiteral("settings.alertPercent"),
                   QStringLiteral("alertPercent")},
                  body);
    // The free-space limit runs from 1 to 200 in steps of 1 and is stored in
    // AppSettings::alertMinFreeGB.
    addStepperRow(*alerts.rows, model_,
                  {&AppSettings::alertMinFreeGB, 1, 200, 1, QStringLiteral("settings.alertFree"),
                   QStringLiteral("alertFree")},
                  body);
    alerts.rows->addWidget(captionLabel(L10n::text(QStringLiteral("settings.alerts.note")), body));

    // Whether the build has an update checker is settled at start-up, so the section is built or not.
    if (model_.updater().hasController()) {
        const auto update =
            form->addSection(QStringLiteral("updateSection"), L10n::text(QStringLiteral("update.section")));
        update.rows->addWidget(new UpdateSettingsRow(model_.updater(), body));
    }

    const auto history =
        form->addSection(QStringLiteral("historySection"), L10n::text(QStringLiteral("settings.history")));
    // The retention stepper moves a week at a time within 7 to 365 days. Typed values in between
    // are still accepted.
    addStepperRow(*history.rows, model_,
                  {&AppSettings::historyRetentionDays, 7, 365, 7, QStringLiteral("settings.historyRetention"),
                   QStringLiteral("historyRetention")},
                  body);
}

}  // namespace tovra::app

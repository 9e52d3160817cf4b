/*
 * Builds the scan tab as two sections: the folder list with its picker, and the scan options. Each
 * row is bound to the model through the SettingsBindings helpers. It shows the stored value at
 * once and writes every edit back as soon as it is made.
 */
#include "app/dashboard/ScanSettings.hpp"

#include <QVBoxLayout>

#include "app/dashboard/FolderListEditor.hpp"
#include "app/dashboard/SettingsBindings.hpp"
#include "app/dashboard/SettingsForm.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {

ScanSettings::ScanSettings(AppModel& model, std::shared_ptr<FolderPicker> picker, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("scanSettings"));
    SettingsForm* form = fillWithForm(*this);
    QWidget* body = form->widget();

    // The folder section has both a title and an explanatory note under it.
    const auto folders =
        form->addSection(QStringLiteral("foldersSection"), L10n::text(QStringLiteral("settings.folders")),
                         L10n::text(QStringLiteral("settings.folders.note")));
    // The picker is handed on to the editor, which is the one that opens folder dialogs.
    folders.rows->addWidget(new FolderListEditor(model, std::move(picker), body));

    const auto options = form->addSection(QStringLiteral("optionsSection"));
    // The threshold runs from 50 to 10,000 MB in steps of 50. A typed number outside that range is
    // clamped when editing ends.
    addStepperRow(*options.rows, model,
                  {&AppSettings::largeFileThresholdMB, 50, 10'000, 50,
                   QStringLiteral("settings.largeFileThreshold"), QStringLiteral("largeFileThreshold")},
                  body);
    // Only the stored switch: the monitor starts the daily scan when it is next due.
    addFieldToggle(*options.rows, model, &AppSettings::dailyScan, QStringLiteral("settings.dailyScan"),
                   QStringLiteral("dailyScanToggle"), body);
}

}  // namespace tovra::app

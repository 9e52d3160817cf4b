/*
 * Assembles the real services: a shared dialog-based folder picker, a URL opener that discards
 * openUrl's result, and an application-wide activation notifier that the shared pointer owns.
 */
#include "app/dashboard/SettingsServices.hpp"

#include <QDesktopServices>

#include "app/dashboard/DialogFolderPicker.hpp"

namespace tovra::app {

SettingsServices SettingsServices::application() {
    return {std::make_shared<DialogFolderPicker>(), [](const QUrl& url) { QDesktopServices::openUrl(url); },
            std::shared_ptr<ActivationNotifier>(ActivationNotifier::forApplication(nullptr))};
}

}  // namespace tovra::app

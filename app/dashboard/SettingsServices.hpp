#pragma once

// What the settings window and the onboarding ask of the desktop besides the model: a folder picker,
// opening a web address and word of the application becoming active. Tests hand in fakes, so no dialog
// opens, no browser starts, and activations come when the test fires them.

#include <QUrl>

#include <functional>
#include <memory>

#include "app/dashboard/ActivationNotifier.hpp"
#include "app/platform/FolderPicker.hpp"

namespace tovra::app {

struct SettingsServices {
    std::shared_ptr<FolderPicker> folderPicker;
    std::function<void(const QUrl&)> openURL;
    /// Never null.
    std::shared_ptr<ActivationNotifier> activation = std::make_shared<ActivationNotifier>();

    /// Qt's folder dialog, the desktop's default browser and the application's state.
    [[nodiscard]] static SettingsServices application();
};

}  // namespace tovra::app

#pragma once

// What the settings window asks of the desktop besides the model: a folder picker and opening a web
// address. Tests hand in fakes, so no dialog opens and no browser starts.

#include <QUrl>

#include <functional>
#include <memory>

#include "app/platform/FolderPicker.hpp"

namespace tovra::app {

struct SettingsServices {
    std::shared_ptr<FolderPicker> folderPicker;
    std::function<void(const QUrl&)> openURL;

    /// Qt's folder dialog and the desktop's default browser.
    [[nodiscard]] static SettingsServices application();
};

}  // namespace tovra::app

#pragma once

// The folder picker of the application: Qt's own file dialog (not the desktop's, whose directory mode
// returns a single folder), window-modal, opening in the home folder, in directory mode with extended
// selection in both of its views, and the message shown below the list.

#include "app/platform/FolderPicker.hpp"

namespace tovra::app {

class DialogFolderPicker final : public FolderPicker {
public:
    void pickFolders(QWidget& window, const QString& message, Handler handler) override;
};

}  // namespace tovra::app

#pragma once

// Asking the user for folders: a file dialog in production, a scripted answer in tests. The question
// never blocks; its answer comes back later through the handler.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tovra::app {

class FolderPicker {
public:
    /// The chosen folders in the order the user picked them; empty when the dialog was cancelled.
    using Handler = std::function<void(const QStringList& folders)>;

    virtual ~FolderPicker() = default;

    /// Lets the user choose one or more folders, showing `message`, modal to `window`'s window. The
    /// handler runs once, on the main thread, unless `window` is gone by then.
    virtual void pickFolders(QWidget& window, const QString& message, Handler handler) = 0;
};

}  // namespace tovra::app

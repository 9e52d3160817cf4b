#pragma once

// Showing an item in the desktop's file manager. The item is only ever shown, never opened: opening a
// script or a ".desktop" file would run it.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>

namespace tovra::app {

class FileViewer {
public:
    virtual ~FileViewer() = default;

    /// Shows the item at `path` selected in its folder. Returns at once; a failure is not reported.
    virtual void reveal(const std::string& path) = 0;
    /// Opens the user's Trash ("trash:///"); where the file manager cannot, the home Trash's `files`
    /// folder at `trashFilesFolder`. Returns at once; a failure is not reported.
    virtual void showTrash(const std::string& trashFilesFolder) = 0;
};

/// The file manager of the session bus (org.freedesktop.FileManager1.ShowItems with the item's file
/// URI). When the bus is not connected, or the call fails or goes unanswered, the item's parent folder
/// is handed to `openFolder` instead, but only when that folder is a directory.
class FreedesktopFileViewer final : public QObject, public FileViewer {
public:
    static constexpr char serviceName[] = "org.freedesktop.FileManager1";
    static constexpr char objectPath[] = "/org/freedesktop/FileManager1";
    static constexpr char interfaceName[] = "org.freedesktop.FileManager1";
    static constexpr int callTimeoutMs = 5000;

    FreedesktopFileViewer(QDBusConnection connection, std::function<void(const QUrl& folder)> openFolder,
                          QObject* parent = nullptr);

    void reveal(const std::string& path) override;
    void showTrash(const std::string& trashFilesFolder) override;

private:
    /// Calls `method` with `uris`; on failure, or with no bus, runs `fallback`.
    void call(const QString& method, const QStringList& uris, std::function<void()> fallback);
    void openParentOf(const QString& path);

    QDBusConnection connection_;
    std::function<void(const QUrl&)> openFolder_;
};

}  // namespace tovra::app

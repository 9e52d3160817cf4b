/*
 * Asks the session's file manager over D-Bus to show an item or the Trash, and never waits for the
 * reply. Each request carries a fallback that hands a local folder to openFolder_ instead. call()
 * runs that fallback at once when the bus is not connected, or later when the asynchronous reply
 * is an error, which includes no answer within callTimeoutMs.
 */
#include "app/platform/FileViewer.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QStringList>

#include <utility>

namespace tovra::app {

FreedesktopFileViewer::FreedesktopFileViewer(QDBusConnection connection,
                                             std::function<void(const QUrl& folder)> openFolder,
                                             QObject* parent)
    : QObject(parent), connection_(std::move(connection)), openFolder_(std::move(openFolder)) {
}

void FreedesktopFileViewer::reveal(const std::string& path) {
    const QString item = QString::fromStdString(path);
    // ShowItems(uris, startup_id): the URI percent-encoded, so spaces and "%" in a name survive.
    call(QStringLiteral("ShowItems"), {QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded)},
         [this, item] { openParentOf(item); });
}

void FreedesktopFileViewer::showTrash(const std::string& trashFilesFolder) {
    const QString folder = QString::fromStdString(trashFilesFolder);
    call(QStringLiteral("ShowFolders"), {QStringLiteral("trash:///")}, [this, folder] {
        // The files folder is opened only when it exists as a directory, and only when a handler
        // was given.
        if (QFileInfo(folder).isDir() && openFolder_) {
            openFolder_(QUrl::fromLocalFile(folder));
        }
    });
}

void FreedesktopFileViewer::call(const QString& method, const QStringList& uris,
                                 std::function<void()> fallback) {
    if (!connection_.isConnected()) {
        fallback();
        return;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), method);
    // The second argument is the empty startup id.
    message << uris << QString();
    // The watcher is parented to this viewer and deleted once it finishes.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [fallback = std::move(fallback)](QDBusPendingCallWatcher* finished) {
                // A successful reply runs nothing: the file manager has shown the item.
                if (finished->isError()) {
                    fallback();
                }
                finished->deleteLater();
            });
}

void FreedesktopFileViewer::openParentOf(const QString& path) {
    // For "/home/u/a.txt" the parent is "/home/u", which is the folder that gets opened.
    const QFileInfo parent(QFileInfo(path).absolutePath());
    // "/" is its own parent: that would open the item itself.
    if (parent.isDir() && parent.absoluteFilePath() != QFileInfo(path).absoluteFilePath() && openFolder_) {
        openFolder_(QUrl::fromLocalFile(parent.absoluteFilePath()));
    }
}

}  // namespace tovra::app

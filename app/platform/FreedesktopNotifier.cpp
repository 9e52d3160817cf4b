/*
 * Sends notifications, and a probe of whether the service is reachable, to the freedesktop
 * notification service without blocking. post() sends the id the service returned for the same
 * identifier as replaces_id, so posting that identifier again updates the shown notification. The
 * id in each reply is stored back into shownIDs_ when the reply arrives. requestAuthorization()
 * counts any non-error answer to GetServerInformation as authorised.
 */
#include "app/platform/FreedesktopNotifier.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace tovra::app {
namespace {

QDBusMessage methodCall(const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(FreedesktopNotifier::serviceName),
                                          QString::fromLatin1(FreedesktopNotifier::objectPath),
                                          QString::fromLatin1(FreedesktopNotifier::interfaceName),
                                          QString::fromLatin1(method));
}

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
}

void FreedesktopNotifier::post(const LocalNotification& notification) {
    if (!connection_.isConnected()) {
        return;
    }
    QDBusMessage message = methodCall("Notify");
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}};
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout); -1 leaves
    // the display time to the service.
    message << QString::fromLatin1(applicationName) << shownIDs_.value(notification.identifier, 0u)
            << QString() << notification.title << escapedNotificationBody(notification.body) << QStringList()
            << hints << qint32{-1};
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = notification.identifier](QDBusPendingCallWatcher* finished) {
                // The reply is valid only when it holds a uint32. An error or a time-out leaves
                // the map as it was.
                const QDBusPendingReply<quint32> reply = *finished;
                if (reply.isValid()) {
                    shownIDs_.insert(identifier, reply.value());
                }
                finished->deleteLater();
            });
}

void FreedesktopNotifier::requestAuthorization(AuthorizationHandler handler) {
    if (!connection_.isConnected()) {
        // Queued, so the handler runs later, never inside this call, just as it does on the bus
        // path.
        QMetaObject::invokeMethod(
            this, [handler = std::move(handler)] { handler(false); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(
        connection_.asyncCall(methodCall("GetServerInformation"), callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [handler = std::move(handler)](QDBusPendingCallWatcher* finished) {
                // isError is also true when no answer came within callTimeoutMs.
                handler(!finished->isError());
                finished->deleteLater();
            });
}

QString escapedNotificationBody(const QString& text) {
    QString escaped;
    // The reserve suits the usual text with nothing to escape.
    escaped.reserve(text.size());
    for (const QChar character : text) {
        switch (character.unicode()) {
            // The ampersand is escaped too, so "a<b & c" becomes "a&lt;b &amp; c"; quotes are left
            // as they are.
            case u'&': escaped += QStringLiteral("&amp;"); break;
            case u'<': escaped += QStringLiteral("&lt;"); break;
            case u'>': escaped += QStringLiteral("&gt;"); break;
            default: escaped += character;
        }
    }
    return escaped;
}

}  // namespace tovra::app

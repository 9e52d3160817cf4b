#pragma once

// Local notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). Every call is asynchronous: nothing here waits for the service, introspects it or
// starts it, so a missing or stuck service costs nothing but the notification.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include "app/model/Notifier.hpp"

namespace tovra::app {

class FreedesktopNotifier final : public QObject, public Notifier {
public:
    static constexpr char serviceName[] = "org.freedesktop.Notifications";
    static constexpr char objectPath[] = "/org/freedesktop/Notifications";
    static constexpr char interfaceName[] = "org.freedesktop.Notifications";
    /// The application name and desktop entry the service shows the notification under.
    static constexpr char applicationName[] = "Tovra";
    static constexpr char desktopEntry[] = "tovra";
    /// How long a call may take before it counts as unanswered.
    static constexpr int callTimeoutMs = 5000;

    /// Talks to the service on `connection` (the session bus in production).
    explicit FreedesktopNotifier(QDBusConnection connection, QObject* parent = nullptr);

    /// Sends `Notify`; a notification with the identifier of one shown before replaces it (by the id
    /// the service returned for that one). Nothing is sent when the bus is not connected.
    void post(const LocalNotification& notification) override;

    /// Authorised means the service answers `GetServerInformation`; no bus, no service or no answer
    /// within the timeout gives false. The handler runs on this object's thread.
    void requestAuthorization(AuthorizationHandler handler) override;

private:
    QDBusConnection connection_;
    /// The service's id of the last notification shown per identifier.
    QHash<QString, quint32> shownIDs_;
};

/// `text` with "&", "<" and ">" written as entities: servers that support body markup would otherwise
/// read them as markup.
[[nodiscard]] QString escapedNotificationBody(const QString& text);

}  // namespace tovra::app

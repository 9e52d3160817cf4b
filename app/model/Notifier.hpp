#pragma once

// Where the application's local notifications go: the desktop's notification service in production,
// a recording fake in tests. Posting never blocks and never reports a failure: a notification that
// cannot be shown is dropped.

#include <QString>

#include <functional>

namespace tovra::app {

/// One notification, shown at once.
struct LocalNotification {
    /// A later notification with the same identifier replaces this one.
    QString identifier;
    QString title;
    /// Plain text.
    QString body;

    friend bool operator==(const LocalNotification&, const LocalNotification&) = default;
};

class Notifier {
public:
    /// Whether notifications can be shown.
    using AuthorizationHandler = std::function<void(bool authorized)>;

    virtual ~Notifier() = default;

    /// Shows the notification; returns at once.
    virtual void post(const LocalNotification& notification) = 0;

    /// Asks whether notifications can be shown. The handler runs once, later, and never after the
    /// notifier is gone; it may run on another thread, so the caller hands the answer to the main
    /// thread itself (AppModel::runOnMain).
    virtual void requestAuthorization(AuthorizationHandler handler) = 0;
};

}  // namespace tovra::app

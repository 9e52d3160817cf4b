#pragma once

// Tells the views that the application became active again (the user switched back to it), so that
// what may have changed meanwhile outside, such as the home folder's permissions, is probed anew.
// The application's notifier follows Qt's application state; tests make a plain one and fire it.

#include <QObject>

namespace tovra::app {

class ActivationNotifier final : public QObject {
    Q_OBJECT

public:
    explicit ActivationNotifier(QObject* parent = nullptr);

    /// A notifier that fires each time the application turns active.
    [[nodiscard]] static ActivationNotifier* forApplication(QObject* parent);

    /// Announces an activation.
    void fire() { emit activated(); }

signals:
    void activated();
};

}  // namespace tovra::app

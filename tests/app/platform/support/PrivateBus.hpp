#pragma once

// A session bus of the test's own: a dbus-daemon started on the bare configuration in tests/fixtures
// (no service folders, so nothing is ever activated), reached through named connections that close
// with the object.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tovra::test {

class PrivateBus {
public:
    /// Starts the daemon; `address()` is empty when it could not start.
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] const QString& address() const { return address_; }

    /// A new connection to the bus, closed when the bus object goes.
    [[nodiscard]] QDBusConnection connect();

private:
    QProcess daemon_;
    QString address_;
    QStringList connectionNames_;
};

}  // namespace tovra::test

/*
 * Runs a dbus-daemon child process on the fixture configuration and hands out connections to it.
 * The constructor reads the bus address the daemon prints. connect() gives each connection a fresh
 * UUID name so the destructor can disconnect all of them before stopping the daemon. Stopping
 * sends a terminate first and kills the daemon if it has not finished within 10 s.
 */
#include "PrivateBus.hpp"

#include <QUuid>

namespace tovra::test {

PrivateBus::PrivateBus() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--config-file=" TOVRA_TEST_FIXTURES "/private-session-bus.conf"),
                          QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    // It complains about resource limits it may not raise; nothing the tests need.
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    daemon_.start();
    if (!daemon_.waitForStarted(10000)) {
        return;
    }
    // --print-address writes the address as one line. The loop waits until that whole line is
    // buffered, or until 10 s pass with no output, which leaves address_ empty.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    for (const QString& name : connectionNames_) {
        QDBusConnection::disconnectFromBus(name);
    }
    daemon_.terminate();
    if (!daemon_.waitForFinished(10000)) {
        daemon_.kill();
        daemon_.waitForFinished(10000);
    }
}

QDBusConnection PrivateBus::connect() {
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    connectionNames_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

}  // namespace tovra::test

/*
 * Turns Qt's application-state changes into one activated signal. Only a change into
 * ApplicationActive fires it; every other state is ignored. The notifier is the connection's
 * context, so destroying it ends the connection.
 */
#include "app/dashboard/ActivationNotifier.hpp"

#include <QGuiApplication>

namespace tovra::app {

ActivationNotifier::ActivationNotifier(QObject* parent) : QObject(parent) {
}

ActivationNotifier* ActivationNotifier::forApplication(QObject* parent) {
    auto* notifier = new ActivationNotifier(parent);
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, notifier,
                     [notifier](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             notifier->fire();
                         }
                     });
    return notifier;
}

}  // namespace tovra::app

/*
 * Reads the portal's color-scheme setting over D-Bus and turns the answer into a dark, light or
 * absent preference. readAppearancePreference makes a blocking call, trying ReadOne and then Read,
 * and passes the reply's first argument to appearancePreferenceOf. That function strips the
 * variant wrappers and then maps the number.
 */
#include "app/platform/DesktopAppearance.hpp"

#include <QDBusMessage>
#include <QDBusVariant>

namespace tovra::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

}  // namespace

AppearancePreference appearancePreferenceOf(const QVariant& answer) {
    QVariant value = answer;
    // "Read" wraps the value in a second variant; "ReadOne" in one.
    for (int unwrap = 0; unwrap < 2 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++unwrap) {
        // At most two wrappers are removed. A value that is still wrapped after that is not a uint
        // and gives none.
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    if (value.metaType() != QMetaType::fromType<uint>()) {
        return AppearancePreference::none;
    }
    switch (value.toUInt()) {
        case 1: return AppearancePreference::dark;
        case 2: return AppearancePreference::light;
        default: return AppearancePreference::none;
    }
}

AppearancePreference readAppearancePreference(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) {
        return AppearancePreference::none;
    }
    const QVariantList arguments{QStringLiteral("org.freedesktop.appearance"),
                                 QStringLiteral("color-scheme")};
    const auto ask = [&](const QString& method) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        call.setArguments(arguments);
        // The timeout is passed as whole milliseconds, and QDBus::Block waits without running the
        // event loop.
        return bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
    };
    // ReadOne is the portal's newer method; older portals know only Read.
    QDBusMessage reply = ask(QStringLiteral("ReadOne"));
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
        // Only an unknown-method error leads to the retry. Any other error, such as a missing
        // setting or a timeout, falls through to none below.
        reply = ask(QStringLiteral("Read"));
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return AppearancePreference::none;
    }
    return appearancePreferenceOf(reply.arguments().constFirst());
}

}  // namespace tovra::app

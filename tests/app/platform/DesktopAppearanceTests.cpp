#include <QDBusConnection>
#include <QDBusVariant>
#include <gtest/gtest.h>

#include <chrono>

#include "app/platform/DesktopAppearance.hpp"

namespace tovra::app {
namespace {

TEST(DesktopAppearance, AnswersOfThePortal) {
    struct Row {
        const char* what;
        QVariant answer;
        AppearancePreference preference;
    };
    const QVariant dark = QVariant::fromValue(QDBusVariant(QVariant::fromValue(1U)));
    const Row rows[] = {
        {"ReadOne: dark", dark, AppearancePreference::dark},
        {"ReadOne: light", QVariant::fromValue(QDBusVariant(QVariant::fromValue(2U))), AppearancePreference::light},
        {"ReadOne: no preference", QVariant::fromValue(QDBusVariant(QVariant::fromValue(0U))),
         AppearancePreference::none},
        {"Read: dark inside two variants", QVariant::fromValue(QDBusVariant(dark)), AppearancePreference::dark},
        {"an unknown number", QVariant::fromValue(QDBusVariant(QVariant::fromValue(7U))), AppearancePreference::none},
        {"a signed number", QVariant::fromValue(QDBusVariant(QVariant::fromValue(1))), AppearancePreference::none},
        {"a text", QVariant::fromValue(QDBusVariant(QVariant(QStringLiteral("dark")))), AppearancePreference::none},
        {"nothing", QVariant(), AppearancePreference::none},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(appearancePreferenceOf(row.answer), row.preference) << row.what;
    }
}

TEST(DesktopAppearance, NoBusNoPreference) {
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"));
    ASSERT_FALSE(nowhere.isConnected());
    EXPECT_EQ(readAppearancePreference(nowhere, std::chrono::milliseconds(100)), AppearancePreference::none);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

}  // namespace
}  // namespace tovra::app

/*
 * Tests how the desktop's light or dark preference is read from the settings portal over D-Bus. A
 * table drives appearancePreferenceOf with answers shaped as ReadOne gives them (the value in one
 * variant), as Read gives them (a variant inside a variant), and malformed ones. The bus fixture
 * starts a private bus, serves a fake portal object from its own thread under the portal's name
 * and path, and then calls readAppearancePreference over a fresh connection. TearDown stops that
 * thread before it destroys the portal.
 */
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/platform/DesktopAppearance.hpp"
#include "support/PrivateBus.hpp"

namespace tovra::app {
namespace {

// The longest wait passed to each readAppearancePreference call in the bus tests.
constexpr std::chrono::milliseconds kTimeout{5'000};

/// The portal's settings as newer portals serve them: ReadOne, and the older Read.
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortal(uint scheme) : scheme_(scheme) {}

public slots:
    // Answers with the value in a single variant.
    QDBusVariant ReadOne(const QString& space, const QString& key) { return QDBusVariant(value(space, key)); }
    QDBusVariant Read(const QString& space, const QString& key) {
        // Wraps the value in a second variant, so the reply is a variant holding a variant holding
        // the number.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value(space, key))));
    }

private:
    // Only the appearance namespace with the color-scheme key gets the scheme; any other key is
    // answered with 0.
    [[nodiscard]] QVariant value(const QString& space, const QString& key) const {
        if (space == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("color-scheme")) {
            return QVariant::fromValue(scheme_);
        }
        return QVariant::fromValue(0U);
    }

    uint scheme_;
};

/// An older portal: Read only.
class OlderPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit OlderPortal(uint scheme) : scheme_(scheme) {}

public slots:
    // Without a ReadOne slot, the reader gets the scheme only if it falls back to Read.
    QDBusVariant Read(const QString&, const QString&) {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_))));
    }

private:
    uint scheme_;
};

TEST(DesktopAppearance, AnswersOfThePortal) {
    struct Row {
        const char* what;
        QVariant answer;
        AppearancePreference preference;
    };
    // Kept apart so the Read row can wrap the same answer once more.
    const QVariant dark = QVariant::fromValue(QDBusVariant(QVariant::fromValue(1U)));
    // Only an unsigned 1 or 2 should name a preference: 7, a signed 1, a string and an empty
    // variant all give none.
    const Row rows[] = {
        {"ReadOne: dark", dark, AppearancePreference::dark},
        {"ReadOne: light", QVariant::fromValue(QDBusVariant(QVariant::fromValue(2U))),
         AppearancePreference::light},
        {"ReadOne: no preference", QVariant::fromValue(QDBusVariant(QVariant::fromValue(0U))),
         AppearancePreference::none},
        {"Read: dark inside two variants", QVariant::fromValue(QDBusVariant(dark)),
         AppearancePreference::dark},
        {"an unknown number", QVariant::fromValue(QDBusVariant(QVariant::fromValue(7U))),
         AppearancePreference::none},
        {"a signed number", QVariant::fromValue(QDBusVariant(QVariant::fromValue(1))),
         AppearancePreference::none},
        {"a text", QVariant::fromValue(QDBusVariant(QVariant(QStringLiteral("dark")))),
         AppearancePreference::none},
        {"nothing", QVariant(), AppearancePreference::none},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(appearancePreferenceOf(row.answer), row.preference) << row.what;
    }
}

class DesktopAppearanceBus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not start"; }

    // The thread is stopped first so the portal is not destroyed while its thread may still run
    // one of its slots.
    void TearDown() override {
        portalThread_.quit();
        portalThread_.wait();
        portal_.reset();
    }

    /// Serves `portal` as the desktop portal, from a thread of its own: the read blocks the thread that
    /// asks until the answer comes.
    void serve(std::unique_ptr<QObject> portal) {
        portal_ = std::move(portal);
        // The thread is started and the object is moved to it, so the slots run there and can
        // answer while the test thread blocks in its read.
        portalThread_.start();
        portal_->moveToThread(&portalThread_);
        QDBusConnection connection = bus.connect();
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                              portal_.get(), QDBusConnection::ExportAllSlots));
        // Claims the well-known portal name that the reader calls.
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    test::PrivateBus bus;

private:
    QThread portalThread_;
    std::unique_ptr<QObject> portal_;
};

TEST_F(DesktopAppearanceBus, ThePortalsPreferenceIsRead) {
    // Scheme 1 is expected to read as dark.
    serve(std::make_unique<FakePortal>(1));
    EXPECT_EQ(readAppearancePreference(bus.connect(), kTimeout), AppearancePreference::dark);
}

TEST_F(DesktopAppearanceBus, AnOlderPortalIsAskedWithRead) {
    // Scheme 2 is expected to read as light.
    serve(std::make_unique<OlderPortal>(2));
    EXPECT_EQ(readAppearancePreference(bus.connect(), kTimeout), AppearancePreference::light);
}

TEST_F(DesktopAppearanceBus, NoPortalOrNoBusIsNoPreference) {
    // Nothing is served here, so no one owns the portal name.
    EXPECT_EQ(readAppearancePreference(bus.connect(), kTimeout), AppearancePreference::none);
    // A named connection to a socket path that does not exist, so it never connects.
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"));
    ASSERT_FALSE(nowhere.isConnected());
    EXPECT_EQ(readAppearancePreference(nowhere, kTimeout), AppearancePreference::none);
    // Drops the named connection so it does not stay registered.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

}  // namespace
}  // namespace tovra::app

#include "DesktopAppearanceTests.moc"

#include <QDBusConnection>
#include <QObject>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/platform/FreedesktopNotifier.hpp"
#include "support/PrivateBus.hpp"

namespace tovra::app {
namespace {

constexpr int kNotifierWaitMs = 20000;

struct NotifyCall {
    QString appName;
    quint32 replacesID = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    qint32 expireTimeout = 0;
};

/// A notification service as the freedesktop Desktop Notifications specification describes it,
/// answering from the test's own connection. It hands out a new id for every notification, also for
/// one that replaces another, so a client must chain on the id it was given last.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    std::vector<NotifyCall> calls;

public slots:
    quint32 Notify(const QString& appName, quint32 replacesID, const QString& appIcon, const QString& summary,
                   const QString& body, const QStringList& actions, const QVariantMap& hints,
                   qint32 expireTimeout) {
        calls.push_back({appName, replacesID, appIcon, summary, body, actions, hints, expireTimeout});
        return nextID_++;
    }

    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Tovra tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

private:
    quint32 nextID_ = 100;
};

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not start"; }

    /// Serves `server` as the notification service on a connection of its own.
    void serve(FakeNotificationServer& fake) {
        QDBusConnection connection = bus.connect();
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject(QString::fromLatin1(FreedesktopNotifier::objectPath), &fake,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(QString::fromLatin1(FreedesktopNotifier::serviceName)));
    }

    /// The notifier's answer, after waiting for it.
    static std::optional<bool> authorization(Notifier& notifier) {
        std::optional<bool> answer;
        notifier.requestAuthorization([&answer](bool authorized) { answer = authorized; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kNotifierWaitMs)) << "no answer";
        return answer;
    }

    /// Waits for the fake to have `count` calls, then for the notifier to have read the last reply:
    /// a second call on the same connection is answered after it.
    static void settle(FreedesktopNotifier& notifier, const FakeNotificationServer& fake, std::size_t count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == count; }, kNotifierWaitMs));
        ASSERT_EQ(authorization(notifier), true);
    }

    test::PrivateBus bus;
};

TEST_F(NotifierTest, PostSendsTheLowDiskNotificationWithItsArguments) {
    FakeNotificationServer fake;
    serve(fake);
    FreedesktopNotifier notifier(bus.connect());

    notifier.post({QStringLiteral("tovra.lowDisk"), QStringLiteral("Disk almost full"),
                   QStringLiteral("Only 4 GB left")});

    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 1; }, kNotifierWaitMs));
    const NotifyCall& call = fake.calls.front();
    EXPECT_EQ(call.appName, "Tovra");
    EXPECT_EQ(call.replacesID, 0u);
    EXPECT_EQ(call.appIcon, "");
    EXPECT_EQ(call.summary, "Disk almost full");
    EXPECT_EQ(call.body, "Only 4 GB left");
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints, (QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("tovra")}}));
    EXPECT_EQ(call.expireTimeout, -1);
}

TEST_F(NotifierTest, BodyMarkupCharactersAreSentAsEntities) {
    FakeNotificationServer fake;
    serve(fake);
    FreedesktopNotifier notifier(bus.connect());

    notifier.post({QStringLiteral("tovra.lowDisk"), QStringLiteral("A <b>title</b>"),
                   QStringLiteral("<i>x</i> & \"y\" > 'z'")});

    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 1; }, kNotifierWaitMs));
    // Notification servers take the summary as plain text; only the body may be read as markup.
    EXPECT_EQ(fake.calls.front().summary, "A <b>title</b>");
    EXPECT_EQ(fake.calls.front().body, "&lt;i&gt;x&lt;/i&gt; &amp; \"y\" &gt; 'z'");
}

TEST_F(NotifierTest, ANotificationReplacesThePreviousOneOfItsIdentifier) {
    FakeNotificationServer fake;
    serve(fake);
    FreedesktopNotifier notifier(bus.connect());
    const auto post = [&notifier](const char* identifier) {
        notifier.post({QString::fromLatin1(identifier), QStringLiteral("t"), QStringLiteral("b")});
    };

    post("tovra.lowDisk");
    settle(notifier, fake, 1);
    post("tovra.lowDisk");
    settle(notifier, fake, 2);
    post("other");
    settle(notifier, fake, 3);
    post("tovra.lowDisk");
    settle(notifier, fake, 4);

    std::vector<quint32> replaced;
    for (const NotifyCall& call : fake.calls) {
        replaced.push_back(call.replacesID);
    }
    // Ids 100, 101, 102, 103 in turn: each low-disk notification replaces the one shown last.
    EXPECT_EQ(replaced, (std::vector<quint32>{0, 100, 0, 101}));
}

TEST_F(NotifierTest, AuthorisedExactlyWhenTheServiceAnswers) {
    FreedesktopNotifier withoutService(bus.connect());
    EXPECT_EQ(authorization(withoutService), false);

    FakeNotificationServer fake;
    serve(fake);
    FreedesktopNotifier withService(bus.connect());
    EXPECT_EQ(authorization(withService), true);
}

TEST_F(NotifierTest, NoServiceOrNoBusNeitherHangsNorPosts) {
    // A connection that was never made, like a session without a bus.
    FreedesktopNotifier noBus(QDBusConnection(QStringLiteral("tovra-test-no-bus")));
    noBus.post({QStringLiteral("tovra.lowDisk"), QStringLiteral("t"), QStringLiteral("b")});
    EXPECT_EQ(authorization(noBus), false);

    FreedesktopNotifier noService(bus.connect());
    noService.post({QStringLiteral("tovra.lowDisk"), QStringLiteral("t"), QStringLiteral("b")});
    EXPECT_EQ(authorization(noService), false);

    // A service that appears later gets the next notification as a fresh one.
    FakeNotificationServer fake;
    serve(fake);
    noService.post({QStringLiteral("tovra.lowDisk"), QStringLiteral("t"), QStringLiteral("b")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 1; }, kNotifierWaitMs));
    EXPECT_EQ(fake.calls.front().replacesID, 0u);
}

TEST_F(NotifierTest, NoAnswerReachesAHandlerOnceTheNotifierIsGone) {
    bool called = false;
    {
        FreedesktopNotifier notifier(bus.connect());
        notifier.requestAuthorization([&called](bool) { called = true; });
    }
    QTest::qWait(200);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tovra::app

#include "FreedesktopNotifierTests.moc"

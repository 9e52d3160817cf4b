/*
 * Tests FreedesktopFileViewer on a private D-Bus session. When the file manager service answers,
 * it receives the item's percent-encoded file URI. When the service or the bus is missing, the
 * viewer instead opens the parent folder through the callback it was given. Each test gets a fresh
 * folder whose name holds a space and a percent sign, with a desktop entry inside it. The fake
 * service records every ShowItems call, and `opened` records every fallback open.
 */
#include <QDBusConnection>
#include <QDir>
#include <QObject>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <vector>

#include "app/platform/FileViewer.hpp"
#include "support/PrivateBus.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

// Upper bound for waits on asynchronous D-Bus deliveries; qWaitFor returns as soon as its
// condition holds, so the bound only matters when a delivery never comes.
constexpr int kWaitMs = 20000;

/// The file manager's interface as the desktop specifies it, answering from the test's connection.
class FakeFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per ShowItems call, in arrival order, each holding the URIs of that call.
    std::vector<QStringList> shown;

public slots:
    // Exported as a D-Bus method by ExportAllSlots; the startup id is taken to match the method's
    // signature and then dropped.
    void ShowItems(const QStringList& uris, const QString& startupID) {
        static_cast<void>(startupID);
        shown.push_back(uris);
    }
};

class FileViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty address means the private daemon is not running, and every bus step below would
        // fail.
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon could not start";
        // The space and the percent sign force encoding: "my 100% folder" must appear in the URI
        // as "my%20100%25%20folder".
        folder = QString::fromStdString(dir.path()) + QStringLiteral("/my 100% folder");
        ASSERT_TRUE(QDir().mkpath(folder));
        item = folder + QStringLiteral("/run me.desktop");
        tovra::test::writeFile(item.toStdString(), "[Desktop Entry]\n");
    }

    tovra::test::TempDir dir;
    test::PrivateBus bus;
    QString folder;
    QString item;
    std::vector<QUrl> opened;
};

TEST_F(FileViewerTest, TheFileManagerGetsThePercentEncodedURIOfTheItem) {
    FakeFileManager fake;
    QDBusConnection service = bus.connect();
    ASSERT_TRUE(service.registerObject(QString::fromLatin1(FreedesktopFileViewer::objectPath), &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QString::fromLatin1(FreedesktopFileViewer::serviceName)));
    // The viewer uses a connection of its own, apart from the one serving the fake, so the call
    // travels through the bus daemon.
    FreedesktopFileViewer shower(bus.connect(), [this](const QUrl& url) { opened.push_back(url); });
    shower.reveal(item.toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.shown.empty(); }, kWaitMs));
    ASSERT_EQ(fake.shown.size(), 1U);
    ASSERT_EQ(fake.shown[0].size(), 1);
    const QString uri = fake.shown[0][0];
    EXPECT_TRUE(uri.startsWith(QStringLiteral("file:///")));
    EXPECT_TRUE(uri.endsWith(QStringLiteral("/my%20100%25%20folder/run%20me.desktop"))) << uri.toStdString();
    EXPECT_EQ(QUrl(uri).toLocalFile(), item);
    // Gives a fallback open that arrives late the chance to show up before the check that none
    // happened.
    QTest::qWait(50);
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileViewerTest, WithoutTheServiceOrTheBusOnlyTheParentFolderIsOpened) {
    // No service is registered on this bus, so the viewer falls back to opening the item's parent
    // folder.
    FreedesktopFileViewer noService(bus.connect(), [this](const QUrl& url) { opened.push_back(url); });
    noService.reveal(item.toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, kWaitMs));
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile(folder)}));

    opened.clear();
    FreedesktopFileViewer noBus(QDBusConnection(QStringLiteral("tovra-test-no-bus")),
                                [this](const QUrl& url) { opened.push_back(url); });
    noBus.reveal(item.toStdString());
    // Checked without waiting: with an unconnected bus the fallback must already have run by the
    // time reveal returns.
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile(folder)}));

    // A parent that is not a folder (the item is gone with it): nothing is opened.
    opened.clear();
    noBus.reveal((folder + QStringLiteral("/gone/item")).toStdString());
    noBus.reveal("/");
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace tovra::app

#include "FileViewerTests.moc"

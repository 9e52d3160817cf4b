#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include "app/model/AppModel.hpp"
#include "app/shell/DisplayCheck.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/TovraApp.hpp"
#include "app/shell/TrayController.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

namespace tovra::test {
namespace {

using app::TovraApp;

TEST(DisplayCheck, OnlyNoDisplayAtAllIsAProblem) {
    struct Row {
        const char* display;
        const char* wayland;
        const char* platform;
        bool problem;
    };
    const Row rows[] = {
        {nullptr, nullptr, nullptr, true},      {"", "", "", true},
        {":0", nullptr, nullptr, false},        {nullptr, "wayland-0", nullptr, false},
        {nullptr, nullptr, "offscreen", false},
    };
    for (const auto& row : rows) {
        const auto message = app::missingDisplayMessage(row.display, row.wayland, row.platform);
        EXPECT_EQ(message.has_value(), row.problem);
    }
    EXPECT_EQ(
        app::missingDisplayMessage(nullptr, nullptr, nullptr),
        std::optional<std::string>("tovra: no graphical display (DISPLAY and WAYLAND_DISPLAY are unset)"));
}

class TovraAppTest : public ShellFixture {};

TEST_F(TovraAppTest, ADataFolderThatCannotBeMadeEndsTheStartNamingIt) {
    writeFile(env.dir / "file", "not a folder");
    env.dataFolder = env.dir / "file/tovra";
    TovraApp app(env.make());
    const auto exit = app.start();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_NE(exit->message.find(env.dataFolder), std::string::npos) << exit->message;
    EXPECT_EQ(app.model(), nullptr);
}

TEST_F(TovraAppTest, ASecondStartActivatesTheFirstAndEnds) {
    store(app::AppStores::kSettingsFileName, configuredSettings());
    // The instance listens only in a folder that no one else can enter.
    ASSERT_EQ(::chmod(env.dataFolder.c_str(), 0700), 0);
    TovraApp first(env.make());
    ASSERT_EQ(first.start(), std::nullopt);
    ASSERT_NE(first.model(), nullptr);
    app::MainWindow& window = *first.mainWindow();
    EXPECT_TRUE(window.isVisible());
    window.hide();
    ASSERT_FALSE(window.isVisible());

    TovraApp second(env.make());
    EXPECT_EQ(second.start(), std::optional(TovraApp::Exit{0, {}}));
    EXPECT_EQ(second.model(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5'000));
}

TEST_F(TovraAppTest, QuitSignalsTakeTheModelsRoad) {
    store(app::AppStores::kSettingsFileName, configuredSettings());
    TovraApp app(env.make());
    ASSERT_EQ(app.start(), std::nullopt);
    QSignalSpy quitting(&app, &TovraApp::quitting);
    std::raise(SIGTERM);
    EXPECT_TRUE(quitting.wait(5'000));

    // Ending the event loop is the program's own part (its main): the frame leaves the process's event
    // loops running, so that nothing started after it finds its loop ended before it began.
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(0);
    EXPECT_TRUE(fired.wait(1'000));
}

// The application started before the desktop's panel (from its login item): the tray comes 4 s later.
// It runs on an X display of its own without a tray (TovraShellTests.lateTray in tests/app), and
// starts the tray itself; elsewhere (offscreen) it has nothing to wait for and is skipped.
class LateTray : public ShellFixture {};

TEST_F(LateTray, TheIconGoesIntoATrayThatComesLaterAndClosingFollowsTheTrayOfTheMoment) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X display without a tray";
    }
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "a tray is there from the start";
    store(app::AppStores::kSettingsFileName, configuredSettings());
    TovraApp app(env.make());
    ASSERT_EQ(app.start(), std::nullopt);
    app::MainWindow& window = *app.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy quitting(&app, &TovraApp::quitting);
    QTest::qWait(4'000);

    QProcess tray;
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                QStringLiteral("240"), QStringLiteral("--height"), QStringLiteral("32"),
                QStringLiteral("--SetDockType"), QStringLiteral("true")});
    ASSERT_TRUE(tray.waitForStarted()) << "trayer is missing (scripts/install-deps)";
    // The tray embeds the icon: it then has a place on the screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.tray()->icon().geometry().isEmpty(); }, 10'000))
        << "the icon never went into the tray";
    EXPECT_TRUE(app.tray()->isShown());
    window.close();
    settle();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(quitting.count(), 0) << "closing quit although a tray holds the icon";

    // The tray goes away again: closing the window is once more the way to quit.
    window.bringForward();
    tray.terminate();
    ASSERT_TRUE(tray.waitForFinished(5'000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 5'000));
    EXPECT_FALSE(app.tray()->isShown());
    window.close();
    EXPECT_TRUE(quitting.count() == 1 || quitting.wait(5'000));
}

}  // namespace
}  // namespace tovra::test

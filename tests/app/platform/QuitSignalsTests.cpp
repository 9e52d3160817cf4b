/*
 * Checks that QuitSignals turns SIGTERM, SIGINT and SIGHUP raised in this process into a
 * quitRequested emission, one per signal and one for two raised together. It also checks that only
 * one live instance can start, that the SIGTERM handler it installs is put back when that instance
 * is destroyed, and that a request routed to AppModel::requestQuit leads to readyToQuit.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/platform/QuitSignals.hpp"
#include "app/support/FakeEnvironment.hpp"

namespace tovra::app {
namespace {

class QuitSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignalsTest, TheSignalBecomesOneQuitRequest) {
    QuitSignals quitSignals;
    QSignalSpy requested(&quitSignals, &QuitSignals::quitRequested);
    // start must come before raise: with no handler installed, the default action of each of these
    // signals ends the test process.
    ASSERT_TRUE(quitSignals.start());

    ASSERT_EQ(::raise(GetParam()), 0);
    ASSERT_TRUE(requested.wait(5000));
    EXPECT_EQ(requested.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(EachQuitSignal, QuitSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(QuitSignals, SignalsArrivingTogetherGiveOneRequest) {
    QuitSignals quitSignals;
    QSignalSpy requested(&quitSignals, &QuitSignals::quitRequested);
    ASSERT_TRUE(quitSignals.start());

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(requested.wait(5000));
    EXPECT_EQ(requested.count(), 1);
}

TEST(QuitSignals, OnlyOneInstanceHoldsTheHandlersAndGivesThemBack) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    {
        QuitSignals first;
        ASSERT_TRUE(first.start());
        QuitSignals second;
        // The second start fails while first still holds the handlers, and leaves the installed
        // handler unchanged.
        EXPECT_FALSE(second.start());

        struct sigaction during {};
        ASSERT_EQ(::sigaction(SIGTERM, nullptr, &during), 0);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    // The comparison is on sa_handler alone: after first is destroyed, SIGTERM has the handler it
    // had before the block.
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    // The handlers are free again for the next one.
    QuitSignals third;
    EXPECT_TRUE(third.start());
}

TEST(QuitSignals, ASignalTakesTheModelsQuitRoad) {
    test::FakeEnvironment env;
    AppModel model(env.make());
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &model, &AppModel::requestQuit);
    QSignalSpy ready(&model, &AppModel::readyToQuit);
    ASSERT_TRUE(quitSignals.start());

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_TRUE(model.isQuitting());
    L10n::apply(AppLanguage::en);
}

}  // namespace
}  // namespace tovra::app

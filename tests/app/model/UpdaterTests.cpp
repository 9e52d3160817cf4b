#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/model/Updater.hpp"
#include "app/support/FakeUpdateController.hpp"

namespace tovra::app {
namespace {

using FakeController = test::FakeUpdateController;

// Builds app info holding only the feed, the key and a fixed version.
AppInfo feed(const char* url, const char* key) {
    AppInfo info;
    info.updateFeedURL = QString::fromUtf8(url);
    info.updatePublicKey = QString::fromUtf8(key);
    info.version = QStringLiteral("1.0.0");
    return info;
}

/// A factory of one fake controller, which it leaves in `made`.
Updater::ControllerFactory makingFake(FakeController*& made) {
    // The lambda holds `made` by reference, so the caller's pointer variable must outlive the
    // factory's call. The updater keeps the returned controller, and `made` is only a view of it.
    return [&made](const AppInfo&) {
        auto controller = std::make_unique<FakeController>();
        made = controller.get();
        return controller;
    };
}

TEST(Updater, AControllerOnlyForAnHttpsFeedWithAKey) {
    struct Row {
        AppInfo info;
        bool controller;
    };
    // Only the exact lowercase scheme with a key passes. An uppercase scheme, a leading space,
    // plain http, an empty key and an empty URL are all refused.
    const Row rows[] = {
        {feed("https://updates.example/feed.json", "a2V5"), true},
        {feed("http://updates.example/feed.json", "a2V5"), false},
        {feed("HTTPS://updates.example/feed.json", "a2V5"), false},
        {feed("https://updates.example/feed.json", ""), false},
        {feed("", "a2V5"), false},
        {feed(" https://updates.example/feed.json", "a2V5"), false},
    };
    for (const auto& row : rows) {
        int made = 0;
        Updater updater(row.info, [&made](const AppInfo&) {
            ++made;
            return std::make_unique<FakeController>();
        });
        EXPECT_EQ(updater.hasController(), row.controller) << row.info.updateFeedURL.toStdString();
        // The factory runs exactly once for an accepted feed and never for a refused one.
        EXPECT_EQ(made, row.controller ? 1 : 0);
        EXPECT_EQ(updater.canCheck(), row.controller);
    }
}

TEST(Updater, WithoutAControllerEverythingIsOffAndChangesAreDropped) {
    Updater updater(feed("http://updates.example/feed.json", "a2V5"),
                    [](const AppInfo&) { return std::make_unique<FakeController>(); });
    QSignalSpy switchChanged(&updater, &Updater::automaticallyChecksChanged);
    updater.setAutomaticallyChecks(true);
    updater.checkForUpdates();
    EXPECT_FALSE(updater.automaticallyChecks());
    EXPECT_FALSE(updater.canCheck());
    EXPECT_EQ(updater.availableUpdate(), std::nullopt);
    // Turning checks on without a controller emits nothing, and `checkForUpdates` has no visible
    // effect.
    EXPECT_EQ(switchChanged.count(), 0);
}

TEST(Updater, FollowsTheControllerAndShowsItsSwitch) {
    FakeController* controller = nullptr;
    Updater updater(feed("https://updates.example/feed.json", "a2V5"), makingFake(controller));
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(updater.canCheck());
    QSignalSpy canCheckChanged(&updater, &Updater::canCheckChanged);
    QSignalSpy offerChanged(&updater, &Updater::availableUpdateChanged);
    QSignalSpy failedChanged(&updater, &Updater::lastFailureChanged);

    updater.checkForUpdates();
    EXPECT_EQ(controller->checks, 1);
    // Setting the fake's state is mirrored right away, with no call to the updater in between.
    controller->set(false, std::nullopt);
    EXPECT_FALSE(updater.canCheck());
    const AvailableUpdate offer{QStringLiteral("2.0.0"), QUrl(QStringLiteral("https://example.com/get")),
                                QStringLiteral("New"), QStringLiteral("Yeni")};
    controller->set(true, offer);
    EXPECT_EQ(updater.availableUpdate(), offer);
    controller->set(true, std::nullopt, UpdateFailure::rejected);
    EXPECT_EQ(updater.lastFailure(), UpdateFailure::rejected);
    // Another reason is another value.
    controller->set(true, std::nullopt, UpdateFailure::unreachable);
    EXPECT_EQ(updater.lastFailure(), UpdateFailure::unreachable);
    // Each signal fires twice. `canCheck` goes false and then true, the offer goes set and then
    // empty, and the failure goes `rejected` and then `unreachable`.
    EXPECT_EQ(canCheckChanged.count(), 2);
    EXPECT_EQ(offerChanged.count(), 2);
    EXPECT_EQ(failedChanged.count(), 2);

    QSignalSpy switchChanged(&updater, &Updater::automaticallyChecksChanged);
    updater.setAutomaticallyChecks(true);
    EXPECT_TRUE(updater.automaticallyChecks());
    // Once the fake refuses, turning off still takes effect but turning on again does not. The spy
    // still counts three emissions for the three calls.
    controller->refuses = true;
    updater.setAutomaticallyChecks(false);
    updater.setAutomaticallyChecks(true);
    EXPECT_FALSE(updater.automaticallyChecks());
    EXPECT_EQ(switchChanged.count(), 3);
    // Notes are picked by language code, "tr" giving the fourth field and "en" the third.
    EXPECT_EQ(offer.notes(QStringLiteral("tr")), QStringLiteral("Yeni"));
    EXPECT_EQ(offer.notes(QStringLiteral("en")), QStringLiteral("New"));
}

TEST(Updater, TellsTheEndOfEachCheckAndWhetherTheUserAskedForIt) {
    FakeController* controller = nullptr;
    Updater updater(feed("https://updates.example/feed.json", "a2V5"), makingFake(controller));
    ASSERT_NE(controller, nullptr);
    const AvailableUpdate offer{QStringLiteral("2.0.0"), QUrl(QStringLiteral("https://example.com/get")), {},
                                {}};
    std::vector<std::pair<bool, std::optional<AvailableUpdate>>> ends;
    // Each end records who asked and the offer the updater already shows at that moment.
    QObject::connect(&updater, &Updater::checkFinished, [&](bool requestedByUser) {
        ends.emplace_back(requestedByUser, updater.availableUpdate());
    });

    // Told before the check starts, so a view shows it running before anything of it arrives.
    std::vector<int> requestedAtCheck;
    // Records how many checks the controller had started when the request was signalled. A value
    // of 0 shows that the signal precedes the controller's check.
    QObject::connect(&updater, &Updater::checkRequested,
                     [&] { requestedAtCheck.push_back(controller->checks); });

    // A check that the controller ends on its own is reported as not requested by the user.
    controller->finishCheck(std::nullopt);  // the checker's own
    updater.checkForUpdates();
    EXPECT_EQ(requestedAtCheck, std::vector<int>{0});
    // This ends the user's check, so the end is reported with true and the offer is already
    // visible.
    controller->finishCheck(offer);
    // A further end from the controller is reported as not requested, and the controller's check
    // count stays at 1.
    controller->finishCheck(offer);  // the checker's own again
    EXPECT_EQ(controller->checks, 1);
    ASSERT_EQ(ends.size(), 3U);
    EXPECT_EQ(ends[0], std::make_pair(false, std::optional<AvailableUpdate>{}));
    // The outcome is already published when the end is told.
    EXPECT_EQ(ends[1], std::make_pair(true, std::optional<AvailableUpdate>{offer}));
    EXPECT_EQ(ends[2], std::make_pair(false, std::optional<AvailableUpdate>{offer}));
}

}  // namespace
}  // namespace tovra::app

#pragma once

// The fixture of the shell's tests: the model on the fake environment, with its stored files, a build
// with a fake update checker when asked, and helpers to let the views' coalesced refreshes run.

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

#include "TovraCore/model/Json.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/support/FakeEnvironment.hpp"
#include "app/support/FakeUpdateController.hpp"
#include "app/support/SampleFindings.hpp"
#include "support/TestSupport.hpp"
#include "tests/app/support/views/Screenshots.hpp"

namespace tovra::test {

class ShellFixture : public ::testing::Test {
protected:
    void TearDown() override { applyLook({}); }

    /// Settings that need no start-up save: onboarding done, one scan folder, English.
    [[nodiscard]] AppSettings configuredSettings() const {
        AppSettings settings;
        settings.onboardingCompleted = true;
        settings.selectedRoots = {env.home};
        settings.language = AppLanguage::en;
        return settings;
    }

    /// Writes `value` as the stored file `fileName` of the data folder.
    template <class T>
    void store(const std::string& fileName, const T& value) {
        writeFile(env.dataFolder + "/" + fileName, json::encodeDocument(value).value());
    }

    /// A model over configured settings and, when given, a stored session of `findings`.
    [[nodiscard]] std::unique_ptr<app::AppModel> makeModel(std::optional<std::vector<Finding>> findings = {},
                                                           std::optional<AppSettings> settings = {}) {
        env.rules = sampleRules(1);
        store(app::AppStores::kSettingsFileName, settings.value_or(configuredSettings()));
        if (findings) {
            store(app::AppStores::kSessionFileName, sampleSession(std::move(*findings), 1));
        }
        return std::make_unique<app::AppModel>(env.make());
    }

    /// Lets the views run the refreshes they gathered (one event-loop turn, and the deferred deletes).
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    /// A build with an update feed; `controller` is the fake checker a model made after this gets.
    void withUpdateChecker() {
        env.info.updateFeedURL = QStringLiteral("https://example.org/feed.json");
        env.info.updatePublicKey = QStringLiteral("key");
        env.makeUpdateController = [this](const app::AppInfo&) {
            auto made = std::make_unique<FakeUpdateController>();
            controller = made.get();
            return made;
        };
    }

    FakeEnvironment env;
    FakeUpdateController* controller = nullptr;
};

/// Waits for one emission of `signal` by `sender`, or returns false after five seconds.
template <class Sender, class Signal>
[[nodiscard]] bool waitFor(Sender& sender, Signal signal) {
    QSignalSpy spy(&sender, signal);
    return spy.wait(5'000);
}

}  // namespace tovra::test

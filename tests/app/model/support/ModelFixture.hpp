#pragma once

// The fixture of the app model's tests: a fake environment, its stored files, and models built over it.

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "TovraCore/model/Json.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/support/FakeEnvironment.hpp"
#include "app/support/SampleFindings.hpp"

namespace tovra::test {

class ModelFixture : public ::testing::Test {
protected:
    void TearDown() override { app::L10n::apply(AppLanguage::en); }

    /// A model over the environment's current state.
    [[nodiscard]] std::unique_ptr<app::AppModel> makeModel() {
        return std::make_unique<app::AppModel>(env.make());
    }

    /// Writes `value` as the stored file `fileName` of the data folder.
    template <class T>
    void store(const std::string& fileName, const T& value) {
        writeFile(env.dataFolder + "/" + fileName, json::encodeDocument(value).value());
    }

    /// Settings that need no start-up save: onboarding done, one scan folder.
    [[nodiscard]] AppSettings configuredSettings() const {
        AppSettings settings;
        settings.onboardingCompleted = true;
        settings.selectedRoots = {env.home};
        settings.language = AppLanguage::en;
        return settings;
    }

    /// Starts `model` with `findings` as its stored session (rule-set version 1, as the rules).
    [[nodiscard]] std::unique_ptr<app::AppModel> modelWithSession(std::vector<Finding> findings) {
        env.rules = sampleRules(1);
        store(app::AppStores::kSettingsFileName, configuredSettings());
        store(app::AppStores::kSessionFileName, sampleSession(std::move(findings), 1));
        return makeModel();
    }

    FakeEnvironment env;
};

/// The scan states, for comparisons.
[[nodiscard]] inline app::ScanState scanning(std::int64_t completed, std::int64_t total) {
    return app::ScanScanning{completed, total};
}
[[nodiscard]] inline app::ScanState idle() {
    return app::ScanIdle{};
}

/// The answer of `model.restore`, which puts back on a thread of the model's, awaited (ten seconds at
/// most; a test fails when it never comes).
[[nodiscard]] inline app::RestoreAnswer restoreAnswer(app::AppModel& model, const ItemResult& item,
                                                      const std::optional<std::string>& destination) {
    // Shared with the answer, which may come after a wait that gave up.
    auto answer = std::make_shared<std::optional<app::RestoreAnswer>>();
    model.restore(item, destination, [answer](const app::RestoreAnswer& given) { *answer = given; });
    EXPECT_FALSE(answer->has_value()) << "answered before the put back returned";
    const bool came = QTest::qWaitFor([&answer] { return answer->has_value(); }, 10'000);
    EXPECT_TRUE(came) << "the put back did not answer";
    return answer->value_or(app::RestoreAnswer{app::RestoreResult::failure(QStringLiteral("no answer"))});
}

/// The result of `restoreAnswer`: no value when the place is taken or its folder is missing.
[[nodiscard]] inline std::optional<app::RestoreResult> restored(
    app::AppModel& model, const ItemResult& item, const std::optional<std::string>& destination) {
    return restoreAnswer(model, item, destination).result;
}

/// Waits for one emission of `signal` by `model`, or returns false after five seconds.
template <class Signal>
[[nodiscard]] bool waitFor(app::AppModel& model, Signal signal) {
    QSignalSpy spy(&model, signal);
    return spy.wait(5'000);
}

}  // namespace tovra::test

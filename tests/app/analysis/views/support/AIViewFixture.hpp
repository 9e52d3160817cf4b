#pragma once

// The fixture of the analysis views' tests: the model over the fake environment with an analysis store
// that talks to the scripted fake service on 127.0.0.1 (or to no service), fake credentials and the
// temporary data folder.

#include <QTest>

#include <chrono>
#include <memory>

#include "app/analysis/AIStore.hpp"
#include "app/analysis/support/FakeAnalysisService.hpp"
#include "app/analysis/support/FakeCredentialStore.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

namespace tovra::test {

class AIViewFixture : public ShellFixture {
protected:
    struct Options {
        bool configured = true;
        bool consent = false;
        std::optional<app::AIResults> stored = std::nullopt;
        AppLanguage language = AppLanguage::en;
    };

    [[nodiscard]] std::unique_ptr<app::AppModel> makeAIModel(Options options) {
        env.rules = sampleRules(1);
        AppSettings settings = configuredSettings();
        settings.aiEnabled = options.consent;
        settings.language = options.language;
        store(app::AppStores::kSettingsFileName, settings);
        if (options.stored) {
            store(app::kAIResultsFileName, *options.stored);
        }
        app::AppEnvironment environment = env.make();
        app::AppInfo info;
        info.apiBaseURL = options.configured ? service.baseURL() : QString();
        environment.makeAnalysisStore = [this, info](app::AppModel& parent) {
            using namespace std::chrono_literals;
            auto* store = new app::AIStore(
                info, credentials, env.dataFolder + "/" + app::kAIResultsFileName, [this] { return env.now; },
                [&parent] { return parent.settings().aiEnabled; }, 10s, &parent);
            store->start();
            return store;
        };
        return std::make_unique<app::AppModel>(std::move(environment));
    }

    /// The analysis requests the service received.
    [[nodiscard]] std::vector<RecordedRequest> analyzeRequests() const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : service.requests()) {
            if (request.path == "/v1/analyze") {
                found.push_back(request);
            }
        }
        return found;
    }

    [[nodiscard]] int settingsSaves() const { return env.counts->savesOf(app::AppStores::kSettingsFileName); }

    FakeAnalysisService service;
    FakeCredentialStore credentials;
};

/// A finding that only the service can explain.
[[nodiscard]] inline Finding explainableFinding(const std::string& id = "cache:/home/al/.cache/thing") {
    Finding finding = sampleFinding(id, FindingCategory::appData);
    finding.operation = OperationKind::analyzeOnly;
    return finding;
}

/// Waits for `condition`; false after ten seconds.
template <class Condition>
[[nodiscard]] bool eventually(Condition condition) {
    return QTest::qWaitFor(condition, 10'000);
}

}  // namespace tovra::test

#pragma once

// The fixture of the settings window's tests: the shell's model fixture plus a folder picker that
// answers what the test scripts, a notifier that answers from a worker thread when the test says so,
// and a recorder of opened addresses.

#include <QAbstractButton>
#include <QTest>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/dashboard/SettingsServices.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

namespace tovra::test {

class ScriptedFolderPicker final : public app::FolderPicker {
public:
    void pickFolders(QWidget& window, const QString& message, Handler handler) override {
        static_cast<void>(window);
        messages.push_back(message);
        handler(answer);
    }

    /// What the next pick answers; empty: cancelled.
    QStringList answer;
    std::vector<QString> messages;
};

/// Holds each authorisation request until `answer`, which replies from a thread of its own, as the
/// desktop's notification service would.
class WorkerNotifier final : public app::Notifier {
public:
    void post(const app::LocalNotification&) override {}
    void requestAuthorization(AuthorizationHandler handler) override { pending_ = std::move(handler); }

    [[nodiscard]] bool isAsked() const { return pending_ != nullptr; }

    void answer(bool authorized) {
        AuthorizationHandler handler = std::exchange(pending_, nullptr);
        std::thread([&handler, authorized] { handler(authorized); }).join();
    }

private:
    AuthorizationHandler pending_;
};

class SettingsFixture : public ShellFixture {
protected:
    /// A model over `settings` (configured ones by default) whose notifier is `notifier`.
    [[nodiscard]] std::unique_ptr<app::AppModel> makeSettingsModel(std::optional<AppSettings> settings = {}) {
        env.rules = sampleRules(1);
        store(app::AppStores::kSettingsFileName, settings.value_or(configuredSettings()));
        app::AppEnvironment environment = env.make();
        environment.notifier = notifier;
        return std::make_unique<app::AppModel>(std::move(environment));
    }

    [[nodiscard]] app::SettingsServices services() {
        return {picker, [this](const QUrl& url) { opened.push_back(url); }};
    }

    [[nodiscard]] int settingsSaves() const { return env.counts->savesOf(app::AppStores::kSettingsFileName); }

    /// The one child of `parent` of type T named `name`; fails the test when there is none.
    template <class T>
    static T& child(const QObject& parent, const QString& name) {
        T* found = parent.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        if (found == nullptr) {
            throw std::runtime_error("no child " + name.toStdString());
        }
        return *found;
    }

    std::shared_ptr<WorkerNotifier> notifier = std::make_shared<WorkerNotifier>();
    std::shared_ptr<ScriptedFolderPicker> picker = std::make_shared<ScriptedFolderPicker>();
    std::vector<QUrl> opened;
};

}  // namespace tovra::test

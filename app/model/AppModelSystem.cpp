// Services of the settings window and onboarding: the login item, the language, the hand-over of an
// answer from another thread, notification permission and the support link.

#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

#include "TovraCore/platform/WatchedCalls.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/model/Publish.hpp"
#include "app/model/QueuedCall.hpp"
#include "app/model/SupportLink.hpp"

namespace tovra::app {

void AppModel::setLaunchAtLogin(bool enabled) {
    assertMainThread();
    const std::shared_ptr<LoginItem> item = environment_.loginItem;
    if (!item) {
        takeLoginItemChange(false, false);
        return;
    }
    if (answersAtOnce(item->place())) {
        ++loginItemChanges_;
        const bool taken = item->setRegistered(enabled);
        // After a refusal the stored flag follows what the system reports, so the switch shows the truth.
        takeLoginItemChange(taken, taken ? enabled : item->isEnabled());
        return;
    }
    const LookStart started = loginItemChange_.start(
        link_,
        [item, enabled, deadline = environment_.answerDeadline] {
            // Every call on the entry's way is watched: a share that does not answer ends the change.
            const auto answers = FileSystemAnswers::forThisProcess(deadline);
            const WatchScope watch(*answers);
            const bool taken = item->setRegistered(enabled);
            return std::pair{taken, taken ? enabled : item->isEnabled()};
        },
        [this](std::pair<bool, bool> answer) {
            publishLoginItemChecking();
            takeLoginItemChange(answer.first, answer.second);
        });
    noteLookStart(started);
    if (started != LookStart::started) {
        // The change asked before has not been answered yet, or no thread could be made for this one.
        emit launchAtLoginSet(false);
        return;
    }
    ++loginItemChanges_;
    publishLoginItemChecking();
}

void AppModel::takeLoginItemChange(bool taken, bool enabledNow) {
    AppSettings settings = settings_;
    settings.launchAtLogin = enabledNow;
    setSettings(std::move(settings));
    emit launchAtLoginSet(taken);
}

bool AppModel::followLoginItem() {
    // The entry may have been removed, hidden or rewritten while the app was not running (an
    // uninstall, the desktop's start-up settings): the flag says what the system will do at login.
    const std::shared_ptr<LoginItem> item = environment_.loginItem;
    if (!item || answersAtOnce(item->place())) {
        const bool enabled = item != nullptr && item->isEnabled();
        return std::exchange(settings_.launchAtLogin, enabled) != enabled;
    }
    noteLookStart(loginItemRead_.start(
        link_,
        [item, deadline = environment_.answerDeadline]() -> std::optional<bool> {
            // Every call on the entry's way is watched: where a share did not answer, the entry's state
            // is not known, and the flag stays as it was.
            const auto answers = FileSystemAnswers::forThisProcess(deadline);
            const WatchScope watch(*answers);
            const bool enabled = item->isEnabled();
            return answers->silentMountPoints().empty() ? std::optional(enabled) : std::nullopt;
        },
        [this, changes = loginItemChanges_](std::optional<bool> read) {
            publishLoginItemChecking();
            const bool enabled = read.value_or(settings_.launchAtLogin);
            // A change asked meanwhile says what the system holds now.
            if (changes == loginItemChanges_ && enabled != settings_.launchAtLogin) {
                AppSettings settings = settings_;
                settings.launchAtLogin = enabled;
                setSettings(std::move(settings));
            }
        }));
    publishLoginItemChecking();
    return false;
}

void AppModel::publishLoginItemChecking() {
    publish(*this, loginItemChecking_, loginItemRead_.isPending() || loginItemChange_.isPending(),
            &AppModel::loginItemCheckingChanged);
}

void AppModel::setLanguage(AppLanguage language) {
    assertMainThread();
    L10n::apply(language);
    AppSettings settings = settings_;
    settings.language = language;
    setSettings(std::move(settings));
}

void AppModel::runOnMain(bool value, std::function<void(bool)> callback) {
    // Queued to the model's thread from whichever thread calls; dropped with the model.
    queueCall(this, [value, callback = std::move(callback)] { callback(value); });
}

void AppModel::requestNotificationAuthorization(std::function<void(bool authorized)> handler) {
    assertMainThread();
    if (!environment_.notifier) {
        runOnMain(false, std::move(handler));
        return;
    }
    environment_.notifier->requestAuthorization(
        [model = QPointer<AppModel>(this), handler = std::move(handler)](bool authorized) {
            if (model) {
                model->runOnMain(authorized, handler);
            }
        });
}

std::optional<QUrl> AppModel::supportURL() const {
    return supportURLFrom(environment_.info.supportURL);
}

}  // namespace tovra::app

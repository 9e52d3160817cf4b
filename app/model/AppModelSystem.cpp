// Services of the settings window and onboarding: the login item, the language, the hand-over of an
// answer from another thread, notification permission and the support link.

#include <QPointer>

#include <utility>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/model/QueuedCall.hpp"
#include "app/model/SupportLink.hpp"

namespace tovra::app {

bool AppModel::setLaunchAtLogin(bool enabled) {
    assertMainThread();
    LoginItem* item = environment_.loginItem.get();
    const bool changed = item != nullptr && item->setRegistered(enabled);
    AppSettings settings = settings_;
    // After a refusal the stored flag follows what the system reports, so the switch shows the truth.
    settings.launchAtLogin = changed ? enabled : item != nullptr && item->isEnabled();
    setSettings(std::move(settings));
    return changed;
}

bool AppModel::followLoginItem() {
    // The entry may have been removed, hidden or rewritten while the app was not running (an
    // uninstall, the desktop's start-up settings): the flag says what the system will do at login.
    const bool enabled = environment_.loginItem != nullptr && environment_.loginItem->isEnabled();
    return std::exchange(settings_.launchAtLogin, enabled) != enabled;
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

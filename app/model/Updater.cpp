/*
 * Keeps an optional update controller made by a factory and copies its four values into the
 * updater's own fields through `follow`. `follow` runs once at construction and again on each
 * `changed` of the controller, and announces each value that changed. A user's check sets a
 * pending flag before asking the controller. The controller's `checkFinished` takes that flag and
 * clears it, so the forwarded `checkFinished` tells whether the user asked. Without a controller
 * every method returns at once and the fields keep their defaults.
 */
#include "app/model/Updater.hpp"

#include <utility>

#include "app/model/Publish.hpp"

namespace tovra::app {
bool Updater::feedConfigured(const AppInfo& info) {
    return info.updateFeedURL.startsWith(QLatin1String("https://"), Qt::CaseSensitive) &&
           !info.updatePublicKey.isEmpty();
}

Updater::Updater(const AppInfo& info, const ControllerFactory& makeController, QObject* parent)
    : QObject(parent) {
    // Without a configured feed or a factory, `controller_` stays null and nothing is connected.
    if (!feedConfigured(info) || !makeController) {
        return;
    }
    controller_ = makeController(info);
    if (controller_ != nullptr) {
        connect(controller_.get(), &UpdateController::changed, this, &Updater::follow);
        // A check's `changed` comes before its `checkFinished`, so the values are followed already.
        connect(controller_.get(), &UpdateController::checkFinished, this, [this] {
            // `std::exchange` clears the flag as it reads it. Only the first finish after a user's
            // request counts as the user's, and a later automatic check reports false.
            const bool requestedByUser = std::exchange(userCheckPending_, false);
            emit checkFinished(requestedByUser);
        });
        // Takes the controller's starting values at once; otherwise the fields would keep their
        // defaults until the controller's first `changed`.
        follow();
    }
}

Updater::~Updater() = default;

void Updater::checkForUpdates() {
    if (controller_ != nullptr) {
        userCheckPending_ = true;
        emit checkRequested();
        controller_->checkForUpdates();
    }
}

void Updater::setAutomaticallyChecks(bool enabled) {
    if (controller_ == nullptr) {
        return;
    }
    controller_->setAutomaticallyChecks(enabled);
    // Reads the switch back instead of storing `enabled`, so the field holds what the controller
    // actually took.
    automaticallyChecks_ = controller_->automaticallyChecks();
    emit automaticallyChecksChanged();
}

void Updater::follow() {
    publish(*this, canCheck_, controller_->canCheck(), &Updater::canCheckChanged);
    publish(*this, automaticallyChecks_, controller_->automaticallyChecks(),
            &Updater::automaticallyChecksChanged);
    publish(*this, availableUpdate_, controller_->availableUpdate(), &Updater::availableUpdateChanged);
    publish(*this, lastFailure_, controller_->lastFailure(), &Updater::lastFailureChanged);
}

}  // namespace tovra::app

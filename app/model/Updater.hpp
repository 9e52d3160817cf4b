#pragma once

// The app model's wrapper of the update checker. It has a controller only when the build names a
// secure feed ("https://" exactly, as written) and a public signing key; otherwise every value is off
// and every change is dropped. It publishes the controller's values with a signal of each, and the end
// of every check with whether the user asked for it (the views show that such a check runs and what it
// came to, and of an automatic check only a newer version).

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "app/model/AppInfo.hpp"
#include "app/model/UpdateController.hpp"

namespace tovra::app {

class Updater : public QObject {
    Q_OBJECT

public:
    using ControllerFactory = std::function<std::unique_ptr<UpdateController>(const AppInfo&)>;

    /// Whether `info` configures a feed: its URL begins with "https://" (case-sensitive) and its key is
    /// not empty. The key's content is not checked here.
    [[nodiscard]] static bool feedConfigured(const AppInfo& info);

    /// Makes the controller with `makeController` when the feed is configured and the factory is set;
    /// without one nothing is started.
    Updater(const AppInfo& info, const ControllerFactory& makeController, QObject* parent = nullptr);
    ~Updater() override;

    [[nodiscard]] bool hasController() const { return controller_ != nullptr; }
    /// False without a controller.
    [[nodiscard]] bool canCheck() const { return canCheck_; }
    [[nodiscard]] bool automaticallyChecks() const { return automaticallyChecks_; }
    [[nodiscard]] const std::optional<AvailableUpdate>& availableUpdate() const { return availableUpdate_; }
    [[nodiscard]] std::optional<UpdateFailure> lastFailure() const { return lastFailure_; }

    /// Asks the controller to check, for the user, after announcing `checkRequested`; nothing without
    /// one. A check already running counts as the one asked for.
    void checkForUpdates();
    /// Sets the controller's switch and then announces `automaticallyChecksChanged` whatever came of
    /// it, so a bound switch shows the controller's value again. Dropped without a controller.
    void setAutomaticallyChecks(bool enabled);

signals:
    /// The user asked for a check (the `checkFinished` with `requestedByUser` follows when it ends).
    void checkRequested();
    void canCheckChanged();
    void automaticallyChecksChanged();
    void availableUpdateChanged();
    void lastFailureChanged();
    /// A check ended (after the value signals it brought). `requestedByUser`: through
    /// `checkForUpdates`, not one the checker started by itself.
    void checkFinished(bool requestedByUser);

private:
    /// Takes the controller's current values, announcing those that changed.
    void follow();

    std::unique_ptr<UpdateController> controller_;
    bool canCheck_ = false;
    bool automaticallyChecks_ = false;
    std::optional<AvailableUpdate> availableUpdate_;
    std::optional<UpdateFailure> lastFailure_;
    bool userCheckPending_ = false;
};

}  // namespace tovra::app

#pragma once

// An update checker whose values the test sets and whose checks the test ends; it counts its checks
// and, while `refuses` is set, keeps automatic checks off whatever it is told.

#include <optional>

#include "app/model/UpdateController.hpp"

namespace tovra::test {

class FakeUpdateController final : public app::UpdateController {
public:
    [[nodiscard]] bool canCheck() const override { return canCheck_; }
    /// Counts the request; a check starts, as with the real checker, unless one runs.
    void checkForUpdates() override {
        ++checks;
        if (canCheck_) {
            canCheck_ = false;
            emit changed();
        }
    }
    [[nodiscard]] bool automaticallyChecks() const override { return automatic_; }
    void setAutomaticallyChecks(bool enabled) override { automatic_ = enabled && !refuses; }
    [[nodiscard]] std::optional<app::AvailableUpdate> availableUpdate() const override { return update_; }
    [[nodiscard]] std::optional<app::UpdateFailure> lastFailure() const override { return failure_; }

    void set(bool canCheck, std::optional<app::AvailableUpdate> update,
             std::optional<app::UpdateFailure> failure = std::nullopt) {
        canCheck_ = canCheck;
        update_ = std::move(update);
        failure_ = failure;
        emit changed();
    }

    /// Ends a check with this outcome, as the real checker does.
    void finishCheck(std::optional<app::AvailableUpdate> update,
                     std::optional<app::UpdateFailure> failure = std::nullopt) {
        set(true, std::move(update), failure);
        emit checkFinished();
    }

    int checks = 0;
    bool refuses = false;

private:
    bool canCheck_ = true;
    bool automatic_ = false;
    std::optional<app::AvailableUpdate> update_;
    std::optional<app::UpdateFailure> failure_;
};

}  // namespace tovra::test

#pragma once

// A notifier and a login item for model tests: the notifier records what is posted and answers the
// authorisation request as the test says; the login item keeps its registration in memory and refuses
// when told to, reporting a status the test chooses.

#include <functional>
#include <optional>
#include <vector>

#include "app/model/LoginItem.hpp"
#include "app/model/Notifier.hpp"

namespace tovra::test {

class RecordingNotifier final : public app::Notifier {
public:
    std::vector<app::LocalNotification> posted;
    bool authorized = true;

    void post(const app::LocalNotification& notification) override { posted.push_back(notification); }
    void requestAuthorization(AuthorizationHandler handler) override { handler(authorized); }
};

class FakeLoginItem final : public app::LoginItem {
public:
    bool registered = false;
    /// Every change fails, leaving `registered` as it is.
    bool refuse = false;
    /// The status read back; absent: `registered`.
    std::optional<bool> reportedStatus;

    [[nodiscard]] bool setRegistered(bool wanted) override {
        if (refuse) {
            return false;
        }
        registered = wanted;
        return true;
    }
    [[nodiscard]] bool isEnabled() const override { return reportedStatus.value_or(registered); }
};

}  // namespace tovra::test

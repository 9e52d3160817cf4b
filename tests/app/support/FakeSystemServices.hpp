#pragma once

// A notifier and a login item for model tests: the notifier records what is posted and answers the
// authorisation request as the test says; the login item keeps its registration in memory and refuses
// when told to, reporting a status the test chooses.

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
    [[nodiscard]] std::string place() const override { return "/fake/autostart/tovra.desktop"; }
};

/// A login item kept where reading it waits, as an entry linked onto a share that stopped answering:
/// its first status read takes the status as it is then and waits for `release` before it answers.
/// Safe to use from the model's threads.
class HeldLoginItem final : public app::LoginItem {
public:
    static constexpr char kPlace[] = "/share/autostart/tovra.desktop";

    explicit HeldLoginItem(bool registered) : registered_(registered) {}

    /// Lets the held read answer.
    void release() { released_.count_down(); }
    /// The threads the status was read on.
    [[nodiscard]] std::vector<std::thread::id> readers() const {
        const std::lock_guard lock(mutex_);
        return readers_;
    }

    [[nodiscard]] bool setRegistered(bool wanted) override {
        registered_ = wanted;
        return true;
    }
    [[nodiscard]] bool isEnabled() const override {
        const bool status = registered_;
        bool first = false;
        {
            const std::lock_guard lock(mutex_);
            first = readers_.empty();
            readers_.push_back(std::this_thread::get_id());
        }
        if (first) {
            released_.wait();
        }
        return status;
    }
    [[nodiscard]] std::string place() const override { return kPlace; }

private:
    std::atomic<bool> registered_;
    mutable std::latch released_{1};
    mutable std::mutex mutex_;
    mutable std::vector<std::thread::id> readers_;
};

}  // namespace tovra::test

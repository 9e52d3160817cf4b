#pragma once

// The update checker: fetches the build's feed and its signature over HTTPS, verifies the signature
// against the built-in public key before reading anything of the feed, and offers the feed's version
// when it is newer than the running one. It never downloads or installs anything: the offer is a
// download page the user may open.
//
// Whether it checks by itself (at start-up and then once a day) is the user's switch, off until turned
// on and kept in "updates.json" of the data folder.

#include <QByteArray>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "TovraCore/model/JSONFileStore.hpp"
#include "app/model/AppInfo.hpp"
#include "app/model/UpdateController.hpp"

class QNetworkAccessManager;

namespace tovra::app {

/// What the checker keeps between runs.
struct UpdatePreferences {
    bool automaticallyChecks = false;

    friend bool operator==(const UpdatePreferences&, const UpdatePreferences&) = default;
};

class FeedUpdateController final : public UpdateController {
    Q_OBJECT

public:
    static constexpr char kPreferencesFileName[] = "updates.json";
    /// The largest feed or signature read; a longer one fails the check.
    static constexpr qint64 kMaxDownloadBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds kTransferTimeout{30'000};
    /// How many transfer time-outs one fetch may take in all (two minutes by default).
    static constexpr int kDeadlineInTransferTimeouts = 4;
    static constexpr std::chrono::hours kAutomaticCheckInterval{24};

    /// The checker of `info`'s feed and key for the version `info.version`, with its switch in
    /// `dataFolder`. A feed address other than https (or plain http to this machine) fails every check.
    /// A fetch (the feed's, then the signature's) during which nothing arrives for `transferTimeout`,
    /// or that has not ended `kDeadlineInTransferTimeouts` times that long after it began however its
    /// bytes trickle in, ends the check as timed out.
    FeedUpdateController(const AppInfo& info, const std::string& dataFolder,
                         std::chrono::milliseconds transferTimeout = kTransferTimeout,
                         QObject* parent = nullptr);
    ~FeedUpdateController() override;

    [[nodiscard]] bool canCheck() const override { return !checking_; }
    void checkForUpdates() override;
    [[nodiscard]] bool automaticallyChecks() const override { return preferences_.automaticallyChecks; }
    void setAutomaticallyChecks(bool enabled) override;
    [[nodiscard]] std::optional<AvailableUpdate> availableUpdate() const override { return available_; }
    [[nodiscard]] std::optional<UpdateFailure> lastFailure() const override { return lastFailure_; }

private:
    using Fetched = std::function<void(std::variant<QByteArray, UpdateFailure>)>;

    /// The body of a 200 answer from `url`, at most `kMaxDownloadBytes`; otherwise `timedOut` when the
    /// transfer stalled for `transferTimeout_` or outlived its deadline, `unreachable` when no answer
    /// came, `rejected` for any other answer.
    void fetch(const QUrl& url, Fetched done);
    void finish(std::optional<AvailableUpdate> offer, std::optional<UpdateFailure> failure);

    std::optional<QUrl> feed_;
    QString publicKey_;
    QString runningVersion_;
    std::chrono::milliseconds transferTimeout_;
    JSONFileStore<UpdatePreferences> store_;
    UpdatePreferences preferences_;
    QNetworkAccessManager* network_;
    QTimer automaticTimer_;
    bool checking_ = false;
    std::optional<AvailableUpdate> available_;
    std::optional<UpdateFailure> lastFailure_;
};

}  // namespace tovra::app

namespace tovra::json {
/// {"automaticallyChecks": bool}; a missing key is off.
template <>
struct Codec<app::UpdatePreferences> {
    static Json encode(const app::UpdatePreferences& value);
    static app::UpdatePreferences decode(const Json& j);
};
}  // namespace tovra::json

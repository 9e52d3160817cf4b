#pragma once

// The analysis service's state as the views see it: the explanations received so far (kept in
// "ai-results-v2.json" across launches), the findings with a request in flight, and the last failure
// text of each finding. It also holds the client operations: the device's credentials (registered once
// and kept in the credential store) and authorised requests.
//
// Everything runs on the thread that owns the store (the main thread); only the network transfers run
// elsewhere, inside Qt. Nothing here logs a request, a header, a token or a payload.

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "TovraCore/model/Finding.hpp"
#include "app/analysis/AIAnalysis.hpp"
#include "app/analysis/AIClient.hpp"
#include "app/analysis/AIError.hpp"
#include "app/analysis/AIPayload.hpp"
#include "app/model/AppInfo.hpp"
#include "app/model/CredentialStore.hpp"

class QNetworkAccessManager;

namespace tovra::app {

/// The pair the service issues at registration.
struct DeviceCredentials {
    QString deviceID;
    QString token;

    friend bool operator==(const DeviceCredentials&, const DeviceCredentials&) = default;
};

class AIStore : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<Date()>;
    /// Whether the user consents to sending a description to the service now.
    using Consent = std::function<bool()>;
    /// Runs right before a request goes out, once the device's credentials are at hand (after any
    /// registration): false drops the request, and its `done` is never called.
    using BeforeSending = std::function<bool()>;

    /// The credential store's accounts of the device id and its token.
    static constexpr char kDeviceIDAccount[] = "deviceId";
    static constexpr char kDeviceTokenAccount[] = "deviceToken";

    /// The store of the results file at `resultsPath`, which it reads at `start`. `clock` dates each
    /// stored explanation; `consent` is read right before each analysis request goes out; `timeouts`
    /// bound every request. Touches no file.
    AIStore(AppInfo info, CredentialStore& credentials, std::string resultsPath, Clock clock, Consent consent,
            AIClient::Timeouts timeouts, QObject* parent = nullptr);
    /// The same with `transferTimeout` as the inactivity time-out and the default deadline.
    AIStore(AppInfo info, CredentialStore& credentials, std::string resultsPath, Clock clock, Consent consent,
            std::chrono::milliseconds transferTimeout = AIClient::kDefaultTransferTimeout,
            QObject* parent = nullptr);

    /// "ai-results-v2.json" in the data folder (created when missing).
    [[nodiscard]] static std::string defaultResultsPath();

    /// Loads the results file, once: a missing or unreadable file starts an empty map (an unreadable one
    /// is renamed aside at once, never overwritten: see `keptAside`). `analyze` starts the store first
    /// if nobody did, so that nothing is written over explanations not read yet.
    void start();

    /// Where an unreadable results file was kept aside at `start`; absent when it read.
    [[nodiscard]] const std::optional<std::string>& keptAside() const { return keptAside_; }

    /// Explanations by finding id.
    [[nodiscard]] const AIResults& results() const { return results_; }
    /// Ids of the findings with a request in flight.
    [[nodiscard]] const std::set<std::string>& loading() const { return loading_; }
    /// The last failure text of each finding, exactly as built from what was received: show it as plain
    /// text only.
    [[nodiscard]] const std::map<std::string, QString>& errors() const { return errors_; }

    /// Whether the build has an allowed service address; without one nothing is ever sent.
    [[nodiscard]] bool isConfigured() const { return client_.has_value(); }

    /// Asks the service to explain `finding` with `payload` (built from it), sending the bytes of
    /// `payload.compactJSON()`. Never fails to the caller: the outcome shows in `results`, `loading` and
    /// `errors`. Without a service the finding gets the "not configured" text, and for a payload that
    /// cannot be encoded the "unencodable" one; nothing is sent then. Consent is read again right
    /// before the request goes out (the credentials may take a registration or a locked keyring's
    /// unlock first): when it is off by then, nothing is sent and `requestWithheld` tells so.
    void analyze(const Finding& finding, const AIPayload& payload);

    /// The stored pair when both are stored; otherwise the device registers ("POST v1/devices", 201
    /// with a text "deviceId" and "token"), and the new pair is stored (id first) and returned even
    /// when storing it failed.
    void deviceCredentials(std::function<void(AIOutcome<DeviceCredentials>)> done);

    /// One authorised request: the device's credentials in "x-tovra-device" and "authorization". A 401
    /// answer removes the stored pair, registers again and sends once more; whatever comes back then,
    /// another 401 included, is the answer. Other statuses are the caller's to judge. `beforeSending`
    /// runs before each of the two sends.
    void send(const QString& path, const QByteArray& method, const std::optional<QByteArray>& body,
              BeforeSending beforeSending, std::function<void(AIOutcome<ServiceAnswer>)> done);

signals:
    void resultsChanged(const QString& findingID);
    void loadingChanged(const QString& findingID);
    void errorsChanged(const QString& findingID);
    /// The analysis request for the finding was not sent: consent was off when it would have gone out.
    void requestWithheld(const QString& findingID);

private:
    void registerDevice(std::function<void(AIOutcome<DeviceCredentials>)> done);
    void storeCredentials(const DeviceCredentials& credentials, std::function<void()> done);
    void registerAgainAndResend(const QString& path, const QByteArray& method,
                                const std::optional<QByteArray>& body, BeforeSending beforeSending,
                                std::function<void(AIOutcome<ServiceAnswer>)> done);
    void sendWith(const DeviceCredentials& credentials, const QString& path, const QByteArray& method,
                  const std::optional<QByteArray>& body, std::function<void(AIOutcome<ServiceAnswer>)> done);
    /// Ends the finding's request that consent withheld.
    void withhold(const std::string& id);
    void finishAnalysis(const std::string& id, const std::string& language, Date measuredAt,
                        const AIOutcome<ServiceAnswer>& answer);
    void setError(const std::string& id, const QString& text);
    void removeError(const std::string& id);
    void setLoading(const std::string& id, bool loading);

    std::optional<AIClient> client_;
    CredentialStore& credentials_;
    AIResultsStore resultStore_;
    std::optional<std::string> keptAside_;
    bool started_ = false;
    Clock clock_;
    Consent consent_;
    AIClient::Timeouts timeouts_;
    /// A child, so it goes after every connection made with this store as context.
    QNetworkAccessManager* network_;
    AIResults results_;
    std::set<std::string> loading_;
    std::map<std::string, QString> errors_;
};

}  // namespace tovra::app

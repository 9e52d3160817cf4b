/*
 * Sends analysis requests for findings to the service and keeps what comes back: loading marks and
 * error texts per finding id in memory, and explanations saved through the result store. A request
 * runs analyze, then send, then deviceCredentials (the stored pair, or else registerDevice
 * followed by storeCredentials), then sendWith. A 401 answer forgets the pair, registers again and
 * sends once more. Consent is checked before credentials are looked for and again just before
 * sending. start loads the saved results once, and analyze calls it first; analyze must run on the
 * object's thread.
 */
#include "app/analysis/AIStore.hpp"

#include <QNetworkAccessManager>
#include <QThread>

#include <utility>

#include "TovraCore/model/Json.hpp"

namespace tovra::app {
namespace {

const QString kDevicesPath = QStringLiteral("v1/devices");
const QString kAnalyzePath = QStringLiteral("v1/analyze");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kJSON = QByteArrayLiteral("application/json");

/// A header value must not end its line early: the credentials come from the service and go back
/// into request headers.
bool fitsInHeader(const QString& text) {
    // Rejects any code unit below 0x20 and DEL, so "abc\r\nX: y" fails; an empty text passes.
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

json::Json parsed(const QByteArray& body) {
    // Parsing without exceptions turns a malformed body into a discarded value, which is not an
    // object, so every caller rejects it.
    return json::Json::parse(body.begin(), body.end(), nullptr, false);
}

/// The pair of a registration answer: an object with the texts "deviceId" and "token".
std::optional<DeviceCredentials> registeredCredentials(const QByteArray& body) {
    const auto document = parsed(body);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto id = document.find("deviceId");
    const auto token = document.find("token");
    if (id == document.end() || token == document.end() || !id->is_string() || !token->is_string()) {
        return std::nullopt;
    }
    DeviceCredentials credentials{QString::fromStdString(id->get<std::string>()),
                                  QString::fromStdString(token->get<std::string>())};
    // A pair from the service is refused when either text could break a header line, since both go
    // into sendWith's headers.
    if (!fitsInHeader(credentials.deviceID) || !fitsInHeader(credentials.token)) {
        return std::nullopt;
    }
    return credentials;
}

/// The explanation of an analyze answer: an object whose "analysis" member decodes.
std::optional<AIAnalysis> analysisOf(const QByteArray& body) {
    const auto document = parsed(body);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto analysis = document.find("analysis");
    if (analysis == document.end() || !analysis->is_object()) {
        return std::nullopt;
    }
    try {
        // A missing or mistyped member makes decode throw; the empty result then becomes
        // invalidResponse in finishAnalysis.
        return json::decode<AIAnalysis>(*analysis);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The constructor does not load results; that waits for start. network_ is parented to this
// object.
AIStore::AIStore(AppInfo info, CredentialStore& credentials, std::string resultsPath, Clock clock,
                 Consent consent, AIClient::Timeouts timeouts, QObject* parent)
    : QObject(parent),
      client_(AIClient::make(info)),
      credentials_(credentials),
      resultStore_(std::move(resultsPath)),
      clock_(std::move(clock)),
      consent_(std::move(consent)),
      timeouts_(timeouts),
      network_(new QNetworkAccessManager(this)) {
}

void AIStore::start() {
    // std::exchange makes every call after the first return at once.
    if (std::exchange(started_, true)) {
        return;
    }
    StoreLoad<AIResults> loaded = resultStore_.loadResult();
    // A missing or unreadable file leaves an empty result map.
    results_ = std::move(loaded.value).value_or(AIResults{});
    if (loaded.status == StoreLoadStatus::unreadable) {
        // An unreadable file is set aside under the clock's current time, and keptAside_ holds
        // what setAsideIfUnreadable returned.
        keptAside_ = resultStore_.setAsideIfUnreadable(clock_());
    }
}

// Only the inactivity timeout is given here; the other Timeouts members keep their defaults.
AIStore::AIStore(AppInfo info, CredentialStore& credentials, std::string resultsPath, Clock clock,
                 Consent consent, std::chrono::milliseconds transferTimeout, QObject* parent)
    : AIStore(std::move(info), credentials, std::move(resultsPath), std::move(clock), std::move(consent),
              AIClient::Timeouts{.inactivity = transferTimeout}, parent) {
}

std::string AIStore::defaultResultsPath() {
    return dataFilePath(kAIResultsFileName);
}

void AIStore::analyze(const Finding& finding, const AIPayload& payload) {
    Q_ASSERT(QThread::currentThread() == thread());
    start();
    const std::string id = finding.id;
    // These two failures set an error without ever marking the finding as loading.
    if (!client_) {
        setError(id, AIError::notConfigured().description());
        return;
    }
    const std::optional<std::string> body = payload.compactJSON();
    if (!body) {
        setError(id, AIError::unencodable().description());
        return;
    }
    // Loading is set and the earlier error cleared before consent is read; withhold undoes the
    // loading mark.
    setLoading(id, true);
    removeError(id);
    if (!consent_()) {
        withhold(id);
        return;
    }
    // Read again at the last moment: consent withdrawn while the credentials were being found holds the
    // request back.
    const auto stillConsented = [this, id] {
        if (consent_()) {
            return true;
        }
        withhold(id);
        return false;
    };
    // Language and measuredAt are captured by value, so the saved result records the payload and
    // size as they were when the request was made.
    send(kAnalyzePath, kPost, QByteArray::fromStdString(*body), stillConsented,
         [this, id, language = payload.language, measuredAt = finding.size.measuredAt](
             const AIOutcome<ServiceAnswer>& answer) { finishAnalysis(id, language, measuredAt, answer); });
}

void AIStore::withhold(const std::string& id) {
    setLoading(id, false);
    emit requestWithheld(QString::fromStdString(id));
}

void AIStore::finishAnalysis(const std::string& id, const std::string& language, Date measuredAt,
                             const AIOutcome<ServiceAnswer>& outcome) {
    // There are three ways to fail: a transfer error, any status other than 200 (for example 500
    // becomes a server error built from body and status), or a 200 body without a decodable
    // "analysis" object.
    std::optional<AIError> failure;
    if (const auto* error = std::get_if<AIError>(&outcome)) {
        failure = *error;
    } else if (const auto& answer = std::get<ServiceAnswer>(outcome); answer.status != 200) {
        failure = AIError::server(AIClient::serverMessage(answer.body, answer.status));
    } else if (auto analysis = analysisOf(answer.body)) {
        // Replaces any earlier explanation for this id, stamped with the clock's time at the
        // answer.
        results_[id] = StoredAnalysis{std::move(*analysis), language, clock_(), measuredAt};
        resultStore_.save(results_);  // a failed write keeps the explanation for this run
        emit resultsChanged(QString::fromStdString(id));
    } else {
        failure = AIError::invalidResponse();
    }
    if (failure) {
        setError(id, failure->description());
    }
    // Loading ends last, so observers see the result or error change before loadingChanged.
    setLoading(id, false);
}

void AIStore::deviceCredentials(std::function<void(AIOutcome<DeviceCredentials>)> done) {
    // The id is read first and the token only after it; a missing or header-breaking value of
    // either makes the device register anew.
    credentials_.read(QString::fromLatin1(kDeviceIDAccount), *this,
                      [this, done = std::move(done)](std::optional<QString> id) mutable {
                          if (!id || !fitsInHeader(*id)) {
                              registerDevice(std::move(done));
                              return;
                          }
                          credentials_.read(
                              QString::fromLatin1(kDeviceTokenAccount), *this,
                              [this, id = *id, done = std::move(done)](std::optional<QString> token) mutable {
                                  if (!token || !fitsInHeader(*token)) {
                                      registerDevice(std::move(done));
                                      return;
                                  }
                                  done(DeviceCredentials{id, *token});
                              });
                      });
}

void AIStore::registerDevice(std::function<void(AIOutcome<DeviceCredentials>)> done) {
    if (!client_) {
        done(AIError::notConfigured());
        return;
    }
    // Registration posts "{}" with JSON headers and no device credentials.
    client_->transfer(
        *network_, *this, kPost, kDevicesPath, {{"accept", kJSON}, {"content-type", kJSON}},
        QByteArrayLiteral("{}"), timeouts_,
        [this, done = std::move(done)](const AIOutcome<ServiceAnswer>& outcome) mutable {
            if (const auto* error = std::get_if<AIError>(&outcome)) {
                done(*error);
                return;
            }
            const auto& answer = std::get<ServiceAnswer>(outcome);
            // Only status 201 with a valid pair counts; a 200 answer, even with a good body,
            // becomes a server error.
            const auto credentials = answer.status == 201 ? registeredCredentials(answer.body) : std::nullopt;
            if (!credentials) {
                done(AIError::server(AIClient::serverMessage(answer.body, answer.status)));
                return;
            }
            // done runs with the new pair once both writes have finished, whatever they returned.
            storeCredentials(*credentials,
                             [credentials = *credentials, done = std::move(done)] { done(credentials); });
        });
}

void AIStore::storeCredentials(const DeviceCredentials& credentials, std::function<void()> done) {
    // Whether the pair was kept does not matter here: this request uses it either way, and a pair
    // that was not kept makes the next request register again.
    credentials_.write(QString::fromLatin1(kDeviceIDAccount), credentials.deviceID, *this,
                       [this, token = credentials.token, done = std::move(done)](bool) mutable {
                           // The token is written only after the id write has called back.
                           credentials_.write(QString::fromLatin1(kDeviceTokenAccount), token, *this,
                                              [done = std::move(done)](bool) { done(); });
                       });
}

void AIStore::send(const QString& path, const QByteArray& method, const std::optional<QByteArray>& body,
                   BeforeSending beforeSending, std::function<void(AIOutcome<ServiceAnswer>)> done) {
    if (!client_) {
        done(AIError::notConfigured());
        return;
    }
    // A credentials failure goes straight to done. When beforeSending returns false, done is never
    // called, and beforeSending itself must report the hold-back (analyze's withhold does).
    deviceCredentials([this, path, method, body, beforeSending = std::move(beforeSending),
                       done = std::move(done)](const AIOutcome<DeviceCredentials>& credentials) mutable {
        if (const auto* error = std::get_if<AIError>(&credentials)) {
            done(*error);
            return;
        }
        if (!beforeSending()) {
            return;
        }
        sendWith(std::get<DeviceCredentials>(credentials), path, method, body,
                 [this, path, method, body, beforeSending = std::move(beforeSending),
                  done = std::move(done)](const AIOutcome<ServiceAnswer>& outcome) mutable {
                     const auto* answer = std::get_if<ServiceAnswer>(&outcome);
                     // Only one retry is made: registerAgainAndResend passes done straight to
                     // sendWith, so a second 401 reaches done as an answer.
                     if (answer != nullptr && answer->status == 401) {
                         registerAgainAndResend(path, method, body, std::move(beforeSending),
                                                std::move(done));
                     } else {
                         done(outcome);
                     }
                 });
    });
}

void AIStore::registerAgainAndResend(const QString& path, const QByteArray& method,
                                     const std::optional<QByteArray>& body, BeforeSending beforeSending,
                                     std::function<void(AIOutcome<ServiceAnswer>)> done) {
    // The service no longer knows this device: forget it, register anew and send once more.
    const auto resend = [this, path, method, body, beforeSending = std::move(beforeSending),
                         done = std::move(done)] {
        // With the pair removed, this lookup finds nothing and registers the device again.
        deviceCredentials(
            [this, path, method, body, beforeSending, done](const AIOutcome<DeviceCredentials>& renewed) {
                if (const auto* error = std::get_if<AIError>(&renewed)) {
                    done(*error);
                } else if (beforeSending()) {
                    sendWith(std::get<DeviceCredentials>(renewed), path, method, body, done);
                }
            });
    };
    // The id is removed, then the token, and only then does resend run.
    credentials_.remove(QString::fromLatin1(kDeviceIDAccount), *this, [this, resend] {
        credentials_.remove(QString::fromLatin1(kDeviceTokenAccount), *this, resend);
    });
}

void AIStore::sendWith(const DeviceCredentials& credentials, const QString& path, const QByteArray& method,
                       const std::optional<QByteArray>& body,
                       std::function<void(AIOutcome<ServiceAnswer>)> done) {
    // content-type is added only when there is a body.
    std::vector<AIClient::Header> headers{{"accept", kJSON}};
    if (body) {
        headers.emplace_back("content-type", kJSON);
    }
    headers.emplace_back("x-tovra-device", credentials.deviceID.toUtf8());
    headers.emplace_back("authorization", "Bearer " + credentials.token.toUtf8());
    client_->transfer(*network_, *this, method, path, headers, body, timeouts_, std::move(done));
}

void AIStore::setError(const std::string& id, const QString& text) {
    const auto it = errors_.find(id);
    // Storing the same text again emits nothing.
    if (it != errors_.end() && it->second == text) {
        return;
    }
    errors_[id] = text;
    emit errorsChanged(QString::fromStdString(id));
}

void AIStore::removeError(const std::string& id) {
    if (errors_.erase(id) > 0) {
        emit errorsChanged(QString::fromStdString(id));
    }
}

void AIStore::setLoading(const std::string& id, bool loading) {
    // Emits only when the set actually changes; for example, setLoading(id, false) for an id that
    // is not loading stays silent.
    const bool changed = loading ? loading_.insert(id).second : loading_.erase(id) > 0;
    if (changed) {
        emit loadingChanged(QString::fromStdString(id));
    }
}

}  // namespace tovra::app

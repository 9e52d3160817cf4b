#pragma once

// Where the analysis service is and how one request to it travels.
//
// Every request is sent as written: redirects are never followed (a 3xx answer is handed back as it
// is, so credentials never reach another address), TLS errors are never ignored, answers over
// `kMaxAnswerBytes` are cut off, a request ends after a quiet spell or at a deadline however the answer
// trickles in, and a loopback service is reached without any proxy.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/analysis/AIError.hpp"
#include "app/model/AppInfo.hpp"

class QNetworkAccessManager;
class QObject;

namespace tovra::app {

/// One answer of the service: its HTTP status (0 for an answer that was not HTTP) and its body.
struct ServiceAnswer {
    QByteArray body;
    int status = 0;

    friend bool operator==(const ServiceAnswer&, const ServiceAnswer&) = default;
};

struct AIClient {
    /// The longest answer body read; a longer one ends the transfer as an invalid response.
    static constexpr qint64 kMaxAnswerBytes = qint64{1} << 20;
    static constexpr std::chrono::milliseconds kDefaultTransferTimeout{90'000};
    static constexpr std::chrono::milliseconds kDefaultDeadline{120'000};

    /// How long one request may take.
    struct Timeouts {
        /// The longest spell without a byte moving either way.
        std::chrono::milliseconds inactivity = kDefaultTransferTimeout;
        /// The longest the whole request may take, from the send to the answer's last byte.
        std::chrono::milliseconds deadline = kDefaultDeadline;

        friend bool operator==(const Timeouts&, const Timeouts&) = default;
    };

    QUrl baseURL;

    /// The service address of a configured text, judged on the text as written (a parsed URL would
    /// lower-case its scheme and host): "https" with any host, or "http" with the host exactly
    /// "localhost" or "127.0.0.1" (any port and path). Anything else, an empty text or one that is not a
    /// URL gives none.
    [[nodiscard]] static std::optional<QUrl> configuredURL(const QString& text);

    /// The client of the build's service address; none when `configuredURL` refuses it.
    [[nodiscard]] static std::optional<AIClient> make(const AppInfo& info);

    /// The base address with `path` appended as path components: its own path keeps its place, and
    /// exactly one "/" separates the two.
    [[nodiscard]] QUrl endpoint(const QString& path) const;

    /// Whether the service runs on this machine ("localhost" or a loopback address).
    [[nodiscard]] bool isLoopback() const;

    /// The message of a failed answer: the body's JSON "error" member when it is a text (even an empty
    /// one), otherwise "HTTP " and the status.
    [[nodiscard]] static QString serverMessage(const QByteArray& body, int status);

    using Header = std::pair<QByteArray, QByteArray>;

    /// Sends one request to `endpoint(path)` with exactly `headers` (lower-case names), `body` when
    /// given, and `timeouts`. `done` runs once on `context`'s thread, never after `context` is
    /// destroyed: with the whole answer when there is an HTTP status (whatever the status, 3xx
    /// included); with `timedOut` when the inactivity time-out or the deadline ended it, also after the
    /// status had arrived; with `network` when the transfer failed otherwise (a refused or closed
    /// connection, TLS that cannot be trusted); with `server` "invalid response" for an answer too long
    /// to read; and with status 0 for an answer without a status or an error.
    void transfer(QNetworkAccessManager& manager, QObject& context, const QByteArray& method,
                  const QString& path, const std::vector<Header>& headers,
                  const std::optional<QByteArray>& body, Timeouts timeouts,
                  std::function<void(AIOutcome<ServiceAnswer>)> done) const;

    friend bool operator==(const AIClient&, const AIClient&) = default;
};

}  // namespace tovra::app

#include "app/analysis/AIClient.hpp"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

#include "TovraCore/model/Json.hpp"
#include "app/platform/ReplyDeadline.hpp"

namespace tovra::app {
namespace {

/// The host of an "http://" address exactly as written: the authority without user info and port.
QString writtenHost(const QString& text) {
    QString authority = text.mid(QStringLiteral("http://").size());
    for (qsizetype i = 0; i < authority.size(); ++i) {
        const QChar c = authority.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
            authority.truncate(i);
            break;
        }
    }
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        authority.remove(0, at + 1);
    }
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        authority.truncate(colon);
    }
    return authority;
}

/// Whether the network layer reports an answer's status (4xx and 5xx set an error too) rather than a
/// transfer that broke off.
bool reportsStatus(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::NoError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::AuthenticationRequiredError:
        case QNetworkReply::ContentAccessDenied:
        case QNetworkReply::ContentNotFoundError:
        case QNetworkReply::ContentOperationNotPermittedError:
        case QNetworkReply::ContentConflictError:
        case QNetworkReply::ContentGoneError:
        case QNetworkReply::UnknownContentError:
        case QNetworkReply::InternalServerError:
        case QNetworkReply::OperationNotImplementedError:
        case QNetworkReply::ServiceUnavailableError:
        case QNetworkReply::UnknownServerError: return true;
        default: return false;
    }
}

}  // namespace

std::optional<QUrl> AIClient::configuredURL(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    if (text.startsWith(QLatin1String("https:"))) {
        return url;
    }
    if (!text.startsWith(QLatin1String("http://"))) {
        return std::nullopt;
    }
    const QString host = writtenHost(text);
    const bool loopbackName = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
    if (!loopbackName || url.host() != host) {
        return std::nullopt;
    }
    return url;
}

std::optional<AIClient> AIClient::make(const AppInfo& info) {
    if (auto url = configuredURL(info.apiBaseURL)) {
        return AIClient{std::move(*url)};
    }
    return std::nullopt;
}

QUrl AIClient::endpoint(const QString& path) const {
    QUrl url = baseURL;
    QString basePath = url.path(QUrl::FullyEncoded);
    if (basePath.endsWith(QLatin1Char('/'))) {
        basePath.chop(1);
    }
    url.setPath(basePath + QLatin1Char('/') + path, QUrl::TolerantMode);
    return url;
}

bool AIClient::isLoopback() const {
    const QString host = baseURL.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QString AIClient::serverMessage(const QByteArray& body, int status) {
    const auto document = json::Json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_object()) {
        const auto error = document.find("error");
        if (error != document.end() && error->is_string()) {
            return QString::fromStdString(error->get<std::string>());
        }
    }
    return QStringLiteral("HTTP %1").arg(status);
}

void AIClient::transfer(QNetworkAccessManager& manager, QObject& context, const QByteArray& method,
                        const QString& path, const std::vector<Header>& headers,
                        const std::optional<QByteArray>& body, Timeouts timeouts,
                        std::function<void(AIOutcome<ServiceAnswer>)> done) const {
    if (isLoopback()) {
        // A proxy must never see the service's credentials on their way to this machine. (Qt's own proxy
        // lookup skips loopback hosts too; this does not depend on it.)
        manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    QNetworkRequest request(endpoint(path));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(timeouts.inactivity.count()));
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    QNetworkReply* reply =
        body ? manager.sendCustomRequest(request, method, *body) : manager.sendCustomRequest(request, method);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);

    struct Received {
        QByteArray body;
        bool tooLong = false;
    };
    auto received = std::make_shared<Received>();
    const auto take = [reply, received] {
        if (received->tooLong || !reply->isOpen()) {  // an aborted or timed-out reply is closed
            return;
        }
        received->body += reply->read(kMaxAnswerBytes + 1 - received->body.size());
        if (received->body.size() > kMaxAnswerBytes) {
            received->tooLong = true;
            received->body.clear();
            reply->abort();
        }
    };
    // The inactivity time-out never ends an answer that trickles in a byte at a time: the deadline does.
    abortAtDeadline(*reply, timeouts.deadline);

    QObject::connect(reply, &QNetworkReply::readyRead, &context, take);
    QObject::connect(reply, &QNetworkReply::finished, &context,
                     [reply, received, take, done = std::move(done)] {
                         take();
                         if (received->tooLong) {
                             done(AIError::invalidResponse());
                             return;
                         }
                         // Only the two time-outs abort a transfer here (an answer too long is told above):
                         // the service was reached but did not answer in time.
                         if (reply->error() == QNetworkReply::OperationCanceledError) {
                             done(AIError::timedOut());
                             return;
                         }
                         // A status that arrived says nothing of a transfer that broke off afterwards.
                         if (!reportsStatus(reply->error())) {
                             done(AIError::network(reply->errorString()));
                             return;
                         }
                         const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         done(ServiceAnswer{received->body, status.isValid() ? status.toInt() : 0});
                     });
}

}  // namespace tovra::app

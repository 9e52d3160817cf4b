/*
 * Checks an update feed in two fetches, one after the other: first the feed body, then the same
 * address with ".sig" added to its path. The feed is parsed, and its version compared with the
 * running one, only after that signature verifies against the stored public key. Each fetch goes
 * through fetch(), which caps the body size, applies a stall time-out and an overall deadline, and
 * maps failures through failureOf. Every path of a check ends in finish(), which clears checking_,
 * stores the offer or failure and emits both signals. While checking_ is set no second check
 * starts, and a repeating timer runs checks when the saved switch is on.
 */
#include "app/platform/FeedUpdateController.hpp"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

#include "app/platform/ReplyDeadline.hpp"
#include "app/platform/UpdateFeed.hpp"

namespace tovra::app {
namespace {

/// The feed address when it may be fetched: https, or plain http to this machine (a local test feed).
std::optional<QUrl> fetchableFeed(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const bool loopback = url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
    if (text.startsWith(QLatin1String("https://")) ||
        (text.startsWith(QLatin1String("http://")) && loopback)) {
        return url;
    }
    return std::nullopt;
}

/// Why a fetch that ended without a usable body failed: a transfer that stalled or outlived its
/// deadline timed out (the only cancellations left once an answer too long is told apart); a feed that
/// answered, or whose answer could not be trusted or understood, was reached; anything else means it
/// could not be reached.
UpdateFailure failureOf(const QNetworkReply& reply) {
    if (reply.error() == QNetworkReply::OperationCanceledError ||
        reply.error() == QNetworkReply::TimeoutError) {
        return UpdateFailure::timedOut;
    }
    // Any HTTP status means a server answered, so a non-200 answer such as 404 or 500 is rejected,
    // not unreachable.
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        return UpdateFailure::rejected;
    }
    // These errors have no status, yet show that something answered but could not be trusted. DNS
    // failures, refused connections and the like fall through to unreachable.
    switch (reply.error()) {
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolFailure: return UpdateFailure::rejected;
        default: return UpdateFailure::unreachable;
    }
}

}  // namespace

// An address that fetchableFeed refuses leaves feed_ empty; construction still succeeds and every
// check then fails as rejected. A missing or unreadable preferences file gives the defaults, with
// automatic checks off.
FeedUpdateController::FeedUpdateController(const AppInfo& info, const std::string& dataFolder,
                                           std::chrono::milliseconds transferTimeout, QObject* parent)
    : UpdateController(parent),
      feed_(fetchableFeed(info.updateFeedURL)),
      publicKey_(info.updatePublicKey),
      runningVersion_(info.version),
      transferTimeout_(transferTimeout),
      store_(dataFolder + "/" + kPreferencesFileName),
      preferences_(store_.load().value_or(UpdatePreferences{})),
      network_(new QNetworkAccessManager(this)) {
    automaticTimer_.setInterval(kAutomaticCheckInterval);
    connect(&automaticTimer_, &QTimer::timeout, this, &FeedUpdateController::checkForUpdates);
    if (preferences_.automaticallyChecks) {
        automaticTimer_.start();
        // With a delay of zero, the first check waits until the event loop runs, so listeners
        // connected after construction still see it. After that the timer repeats it every
        // interval.
        QTimer::singleShot(0, this, &FeedUpdateController::checkForUpdates);
    }
}

FeedUpdateController::~FeedUpdateController() = default;

void FeedUpdateController::checkForUpdates() {
    // A call from the timer or from the user during a running check is dropped; canCheck reports
    // the same flag.
    if (checking_) {
        return;
    }
    checking_ = true;
    emit changed();
    // With no fetchable feed the check finishes synchronously, inside this call.
    if (!feed_) {
        finish(std::nullopt, UpdateFailure::rejected);
        return;
    }
    fetch(*feed_, [this](std::variant<QByteArray, UpdateFailure> fetched) {
        if (const auto* failure = std::get_if<UpdateFailure>(&fetched)) {
            finish(std::nullopt, *failure);
            return;
        }
        QUrl signatureURL = *feed_;
        signatureURL.setPath(feed_->path() + QStringLiteral(".sig"));
        // The feed body is moved into the inner callback so that it lives until the signature
        // arrives.
        fetch(signatureURL, [this, feed = std::get<QByteArray>(std::move(fetched))](
                                std::variant<QByteArray, UpdateFailure> signature) {
            if (const auto* failure = std::get_if<UpdateFailure>(&signature)) {
                finish(std::nullopt, *failure);
                return;
            }
            // Nothing of the feed is read unless its signature holds.
            if (!UpdateFeed::verifySignature(feed, std::get<QByteArray>(signature), publicKey_)) {
                finish(std::nullopt, UpdateFailure::rejected);
                return;
            }
            const auto offer = UpdateFeed::parse(feed);
            // A feed that does not parse, or a version that cannot be compared, rejects the check.
            const auto order =
                offer ? UpdateFeed::compareVersions(offer->version, runningVersion_) : std::nullopt;
            if (!order) {
                finish(std::nullopt, UpdateFailure::rejected);
                return;
            }
            // Only a strictly newer version is offered. An equal or older one finishes with
            // neither an offer nor a failure.
            finish(*order > 0 ? offer : std::nullopt, std::nullopt);
        });
    });
}

void FeedUpdateController::setAutomaticallyChecks(bool enabled) {
    if (enabled == preferences_.automaticallyChecks) {
        return;
    }
    preferences_.automaticallyChecks = enabled;
    store_.save(preferences_);
    // Turning the switch on starts only the timer, so the first check comes one interval later,
    // unlike at construction.
    if (enabled) {
        automaticTimer_.start();
    } else {
        automaticTimer_.stop();
    }
    emit changed();
}

void FeedUpdateController::fetch(const QUrl& url, Fetched done) {
    QNetworkRequest request(url);
    // Qt aborts the reply with TimeoutError when no bytes arrive for this many milliseconds.
    request.setTransferTimeout(static_cast<int>(transferTimeout_.count()));
    // Redirects are followed, except from https down to http. That case yields
    // InsecureRedirectError, which failureOf maps to rejected.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    // Every byte restarts the transfer time-out, so a feed that trickles in would hold the check for
    // ever: the deadline ends it.
    abortAtDeadline(*reply, transferTimeout_ * kDeadlineInTransferTimeouts);
    // Both lambdas share the body and the flag, and both outlive this call.
    auto body = std::make_shared<QByteArray>();
    auto tooLong = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, tooLong] {
        body->append(reply->readAll());
        // The size is tested after each chunk, so at most one chunk beyond the cap is held before
        // the abort.
        if (body->size() > kMaxDownloadBytes) {
            *tooLong = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, tooLong, done = std::move(done)] {
        // deleteLater keeps the reply usable for the rest of this lambda.
        reply->deleteLater();
        // An aborted reply is closed. An open one may still hold bytes that arrived after the last
        // readyRead.
        if (reply->isOpen()) {
            body->append(reply->readAll());
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Tested before the error, so an abort for size reports rejected, not timed out. Exactly
        // kMaxDownloadBytes passes; one byte more fails.
        if (*tooLong || body->size() > kMaxDownloadBytes) {
            done(UpdateFailure::rejected);
            return;
        }
        // toInt gave 0 when no status came, so a reply without an HTTP answer also fails here.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            done(failureOf(*reply));
            return;
        }
        done(*body);
    });
}

void FeedUpdateController::finish(std::optional<AvailableUpdate> offer,
                                  std::optional<UpdateFailure> failure) {
    checking_ = false;
    // Each check replaces both values, so a failed check also clears an offer found earlier.
    available_ = std::move(offer);
    lastFailure_ = failure;
    // changed comes before checkFinished, so handlers of the latter read the new state.
    emit changed();
    emit checkFinished();
}

}  // namespace tovra::app

namespace tovra::json {

Json Codec<app::UpdatePreferences>::encode(const app::UpdatePreferences& value) {
    return ObjectWriter().put("automaticallyChecks", value.automaticallyChecks).release();
}

app::UpdatePreferences Codec<app::UpdatePreferences>::decode(const Json& j) {
    const ObjectReader reader(j);
    // A missing or unreadable key gives off, the same as the struct's default.
    return app::UpdatePreferences{reader.orDefault("automaticallyChecks", false)};
}

}  // namespace tovra::json

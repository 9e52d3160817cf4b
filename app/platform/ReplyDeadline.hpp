#pragma once

// A deadline for a whole network transfer. A request's transfer time-out ends one that stalls, but every
// byte restarts it, so an answer that trickles in a byte at a time would hold its caller for ever.

#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace tovra::app {

/// Aborts `reply` unless it has finished `deadline` after this call (it then ends with
/// `QNetworkReply::OperationCanceledError`). The timer belongs to the reply and goes with it.
inline void abortAtDeadline(QNetworkReply& reply, std::chrono::milliseconds deadline) {
    auto* timer = new QTimer(&reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &reply, &QNetworkReply::abort);
    QObject::connect(&reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(deadline);
}

}  // namespace tovra::app

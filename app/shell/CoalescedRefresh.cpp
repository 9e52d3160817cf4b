/*
 * Defers a refresh callback to a single-shot zero-interval timer, so any number of requests within
 * one event-loop turn run the callback once.
 */
#include "app/shell/CoalescedRefresh.hpp"

namespace tovra::app {

CoalescedRefresh::CoalescedRefresh(std::function<void()> refresh, QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)) {
    timer_.setSingleShot(true);
    // A zero interval fires once control returns to the event loop. Because request only starts an
    // inactive timer, extra calls do not push the refresh later.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh_(); });
}

void CoalescedRefresh::request() {
    if (!timer_.isActive()) {
        timer_.start();
    }
}

}  // namespace tovra::app

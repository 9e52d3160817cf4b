#pragma once

// One refresh per event-loop turn. A view connects every model signal it reads to `request`; however
// many arrive in one turn (a finished scan changes the session, the selection, the scan state and the
// disk at once), the view refreshes once, after them all.

#include <QObject>
#include <QTimer>

#include <functional>

namespace tovra::app {

class CoalescedRefresh final : public QObject {
    Q_OBJECT

public:
    CoalescedRefresh(std::function<void()> refresh, QObject* parent);

    /// Schedules the refresh for the next turn of the event loop, unless it is already scheduled.
    void request();

    /// Whether a refresh is scheduled.
    [[nodiscard]] bool isPending() const { return timer_.isActive(); }

private:
    std::function<void()> refresh_;
    QTimer timer_;
};

}  // namespace tovra::app

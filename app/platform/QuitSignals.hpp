#pragma once

// Turns SIGTERM, SIGINT and SIGHUP (a session that ends, a terminal's Ctrl+C or hang-up) into a quit
// request on the main thread, so that they take the same road as the Quit menu: a running cleanup is
// stopped and its report saved before the process ends.
//
// A signal handler may do almost nothing, so it only writes one byte into a pipe (the self-pipe
// trick); a QSocketNotifier on the other end emits `quitRequested` from the event loop. The handlers
// are process-wide, so only one QuitSignals can be started at a time.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tovra::app {

class QuitSignals final : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    /// Puts back the handlers that were there before `start`.
    ~QuitSignals() override;

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /// Installs the handlers. False when the pipe cannot be made, a handler cannot be installed or
    /// another QuitSignals is started; nothing is left installed then.
    bool start();

signals:
    /// One or more of the signals arrived since the last emission.
    void quitRequested();

private:
    void drain();
    void stop();
    void closePipe();

    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool started_ = false;
};

}  // namespace tovra::app

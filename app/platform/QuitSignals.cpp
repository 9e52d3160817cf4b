/*
 * Routes the three quit signals into the Qt event loop. `start` claims the process-wide pipe end,
 * saves each previous handler and installs `onQuitSignal`, which only writes one byte. A notifier
 * on the read end calls `drain`, which empties the pipe and emits once. `stop` restores the
 * handlers before closing the pipe.
 */
#include "app/platform/QuitSignals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace tovra::app {
namespace {

constexpr std::array kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// The write end of the started instance's pipe: the one piece of state a signal handler can reach.
std::atomic<int> gWriteEnd{-1};
std::array<struct sigaction, kQuitSignals.size()> gPreviousActions{};

extern "C" void onQuitSignal(int) {
    // write may set errno, and the code the signal interrupted may be about to read it.
    const int savedErrno = errno;
    const int fd = gWriteEnd.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a request; nothing is lost when this write fails.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

/// Puts back the handlers of the first `count` signals.
void restoreActions(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        ::sigaction(kQuitSignals[i], &gPreviousActions[i], nullptr);
    }
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
}

QuitSignals::~QuitSignals() {
    stop();
}

bool QuitSignals::start() {
    if (started_) {
        return true;
    }
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    int expected = -1;
    // The compare-exchange lets only one instance claim the handler's pipe; a second start finds
    // it taken and fails with nothing installed.
    if (!gWriteEnd.compare_exchange_strong(expected, ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    started_ = true;

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    ::sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupts instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        if (::sigaction(kQuitSignals[i], &action, &gPreviousActions[i]) != 0) {
            // Only the first i handlers were replaced, so only those are put back.
            restoreActions(i);
            closePipe();
            return false;
        }
    }
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);
    return true;
}

void QuitSignals::drain() {
    std::array<char, 64> buffer{};
    bool received = false;
    // The read end is non-blocking, so the loop ends once the pipe is empty; several queued bytes
    // give a single emission.
    while (::read(readEnd_, buffer.data(), buffer.size()) > 0) {
        received = true;
    }
    if (received) {
        emit quitRequested();
    }
}

void QuitSignals::stop() {
    if (!started_) {
        return;
    }
    restoreActions(kQuitSignals.size());
    notifier_.reset();
    closePipe();
}

void QuitSignals::closePipe() {
    gWriteEnd.store(-1);
    ::close(readEnd_);
    ::close(writeEnd_);
    readEnd_ = writeEnd_ = -1;
    started_ = false;
}

}  // namespace tovra::app

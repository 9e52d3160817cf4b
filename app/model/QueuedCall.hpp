#pragma once

// Handing a call from a worker thread to the model's thread.

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace tovra::app {

/// Queues `call` to run on `target`'s thread; it is dropped when `target` is gone by then. What the
/// calling thread did before happens before the call. Qt's queue makes that so under a lock of its
/// own, which ThreadSanitizer cannot see (Qt is not built with it); under that tool the hand-over is
/// told to it here.
template <class Call>
void queueCall(QObject* target, Call call) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(target);
#endif
    QMetaObject::invokeMethod(
        target,
        [target, call = std::move(call)]() mutable {
#if defined(__SANITIZE_THREAD__)
            __tsan_acquire(target);
#else
            (void)target;
#endif
            call();
        },
        Qt::QueuedConnection);
}

/// The way a worker thread reaches the model: calls queued to the model's thread for as long as the
/// model lives, and none once it has cut the link (in its destructor), so that a worker left behind
/// (`ModelWorker`), which may end long after the model, never names an object that is gone.
class ModelLink {
public:
    explicit ModelLink(QObject* model) : model_(model) {}

    /// `queueCall` to the model, or nothing once the link is cut.
    template <class Call>
    void queue(Call call) {
        const std::lock_guard lock(mutex_);
        if (model_ != nullptr) {
            queueCall(model_, std::move(call));
        }
    }

    void cut() {
        const std::lock_guard lock(mutex_);
        model_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject* model_;
};

}  // namespace tovra::app

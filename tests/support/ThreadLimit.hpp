#pragma once

// A process that can make no thread or process, as when the system's limit of processes for its user
// is reached: for tests of what the application does when a thread cannot be made.

namespace tovra::test {

/// While it lives (or until `lift`), this process can make no thread or process: its real user is the
/// unprivileged one (the kernel lets root past the limit of processes), the two capabilities that also
/// let a caller past it are not in effect on the calling thread, and that user's limit of processes is
/// 1, which this process alone reaches. Everything else stays: the effective user is still root, so
/// files read and write as before. Needs root; `isInEffect` tells whether it took. Meant for a test that
/// runs in a process of its own (`expectToPassInOwnMountNamespace`), made on the thread that makes the
/// threads under test.
class ThreadLimit {
public:
    ThreadLimit();
    ~ThreadLimit();
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;

    /// Whether a thread cannot be made now (tried).
    [[nodiscard]] bool isInEffect() const;

    /// Puts the real user, the capabilities and the limit back; true when a thread can be made again.
    bool lift();

private:
    bool applied_ = false;
    unsigned long softLimit_ = 0;
};

}  // namespace tovra::test

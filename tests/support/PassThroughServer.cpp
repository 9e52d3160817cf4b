#include "support/PassThroughServer.hpp"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "support/PassThroughFiles.hpp"

namespace tovra::test {
namespace {

using ServerClock = std::chrono::steady_clock;

/// The status with birth times, asked by its own number (newer kernels than the header).
constexpr std::uint32_t kStatusWithBirthTimeRequest = 52;
/// How many threads answer the requests whose delay has passed; the delays themselves hold none.
constexpr std::size_t kAnsweringThreads = 4;
/// The largest write the server takes in one request.
constexpr std::uint32_t kLargestWrite = 128 * 1024;

ShareRequestKind kindOfRequest(std::uint32_t opcode) {
    switch (opcode) {
        case FUSE_LOOKUP:
        case FUSE_GETATTR:
        case FUSE_STATFS:
        case FUSE_ACCESS:
        case kStatusWithBirthTimeRequest: return ShareRequestKind::lookups;
        case FUSE_OPEN:
        case FUSE_CREATE: return ShareRequestKind::opens;
        case FUSE_OPENDIR:
        case FUSE_READDIR:
        case FUSE_READDIRPLUS: return ShareRequestKind::listings;
        case FUSE_READLINK: return ShareRequestKind::linkTexts;
        default: return ShareRequestKind::others;
    }
}

bool isStalled(const StalledRequests& stalled, ShareRequestKind kind) {
    return stalled.everything || (kind == ShareRequestKind::opens && stalled.opens) ||
           (kind == ShareRequestKind::listings && stalled.listings) ||
           (kind == ShareRequestKind::linkTexts && stalled.linkTexts);
}

/// A request read from the kernel, to be answered when its delay has passed.
struct ReadRequest {
    std::uint64_t unique = 0;
    ShareRequestKind kind = ShareRequestKind::others;
    std::vector<char> bytes;
};

/// A request read and left unanswered, since `since`.
struct HeldRequest {
    std::uint64_t unique = 0;
    ServerClock::time_point since;
};

/// The server: a reader that takes every request as the kernel sends it (this process's main thread),
/// and a few threads that answer them once their delay has passed.
class ShareServer {
public:
    ShareServer(const PassThroughMount& mount, ShareControl& control);
    /// Answers every request read and not answered with EIO, detaches the mount and ends the connection.
    ~ShareServer();
    ShareServer(const ShareServer&) = delete;
    ShareServer& operator=(const ShareServer&) = delete;

    [[nodiscard]] bool isMounted() const { return mounted_; }
    /// Reads and answers requests until the control asks it to end (woken through `wake`), the process
    /// that `test` is a pidfd of has ended, or the connection is gone.
    void serve(int wake, int test);

private:
    /// Answers the handshake, holds the request or queues it for its time.
    void take(std::span<const char> request);
    void answerHandshake(std::uint64_t unique, std::span<const char> body);
    /// One of the answering threads: answers the queued requests whose time has come.
    void answerWhenDue();
    /// Answers with EIO the requests left unanswered, all of them or those held longer than the patience.
    void letGo(bool overdueOnly);
    /// How long the reader may wait before a held request is overdue (-1: none is held).
    [[nodiscard]] int untilOverdue() const;
    void reply(std::uint64_t unique, int error, std::span<const char> payload);

    std::string mountPoint_;
    std::chrono::milliseconds patience_;
    ShareControl& control_;
    PassThroughFiles files_;
    FileDescriptor device_;
    bool mounted_ = false;

    mutable std::mutex mutex_;
    std::condition_variable due_;
    bool isEnding_ = false;
    std::multimap<ServerClock::time_point, ReadRequest> waiting_;
    std::vector<HeldRequest> held_;
    std::vector<std::thread> answerers_;
};

ShareServer::ShareServer(const PassThroughMount& mount, ShareControl& control)
    : mountPoint_(mount.mountPoint),
      patience_(mount.patience),
      control_(control),
      files_(mount.source),
      device_(::open("/dev/fuse", O_RDWR | O_CLOEXEC | O_NONBLOCK)) {
    if (!files_.isOpen() || !device_.isOpen()) {
        return;
    }
    // As bindfs mounts: the kernel checks permissions by the statuses the server gives, and lets every
    // user in, so that an unprivileged process sees the share as an ordinary one.
    const std::string options =
        "fd=" + std::to_string(device_.get()) + ",rootmode=40000,user_id=" + std::to_string(::geteuid()) +
        ",group_id=" + std::to_string(::getegid()) + ",default_permissions,allow_other";
    const std::string type = mount.subtype.empty() ? "fuse" : "fuse." + mount.subtype;
    mounted_ = ::mount(mount.source.c_str(), mount.mountPoint.c_str(), type.c_str(), MS_NOSUID | MS_NODEV,
                       options.c_str()) == 0;
    if (!mounted_) {
        return;
    }
    for (std::size_t n = 0; n < kAnsweringThreads; ++n) {
        answerers_.emplace_back([this] { answerWhenDue(); });
    }
}

ShareServer::~ShareServer() {
    {
        const std::lock_guard lock(mutex_);
        isEnding_ = true;
    }
    due_.notify_all();
    for (std::thread& answerer : answerers_) {
        answerer.join();
    }
    // Nothing is left waiting on a request this server read.
    letGo(false);
    for (const auto& [due, request] : waiting_) {
        reply(request.unique, EIO, {});
    }
    if (mounted_) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    // Closing the server's end aborts the connection: a call still using the detached mount (a file
    // left open) fails with ENOTCONN.
    (void)device_.close();
}

void ShareServer::serve(int wake, int test) {
    // Large enough for the largest write this server offers and the request's header.
    std::vector<char> buffer(kLargestWrite + FUSE_MIN_READ_BUFFER);
    for (;;) {
        std::array<pollfd, 3> ready{pollfd{device_.get(), POLLIN, 0}, pollfd{wake, POLLIN, 0},
                                    pollfd{test, POLLIN, 0}};
        if (::poll(ready.data(), ready.size(), untilOverdue()) < 0 && errno != EINTR) {
            return;
        }
        if (ready[2].revents != 0) {
            return;  // the test's process has ended
        }
        if (ready[1].revents != 0) {
            eventfd_t count = 0;
            (void)::eventfd_read(wake, &count);
            if (control_.isEnding) {
                return;
            }
            if (const std::uint64_t asked = control_.letGoAsked; asked != control_.letGoDone) {
                letGo(false);
                control_.letGoDone = asked;
            }
        }
        letGo(true);
        if (ready[0].revents == 0) {
            continue;
        }
        const ssize_t size = ::read(device_.get(), buffer.data(), buffer.size());
        if (size < 0 && (errno == EAGAIN || errno == EINTR || errno == ENOENT)) {
            continue;  // none after all, or one whose caller gave up before it was read
        }
        if (size < static_cast<ssize_t>(sizeof(fuse_in_header))) {
            return;  // the connection is gone
        }
        take(std::span<const char>(buffer.data(), static_cast<std::size_t>(size)));
    }
}

void ShareServer::take(std::span<const char> request) {
    fuse_in_header header{};
    std::memcpy(&header, request.data(), sizeof header);
    switch (header.opcode) {
        case FUSE_INIT: answerHandshake(header.unique, request.subspan(sizeof header)); return;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            // Never answered; a forget is taken at once, as a server does whatever its delay. An interrupt
            // leaves its request as it is: a server that does not answer does not answer an interrupted
            // caller either.
            (void)files_.answer(request, std::chrono::seconds(0));
            return;
        default: break;
    }
    const ShareRequestKind kind = kindOfRequest(header.opcode);
    const std::lock_guard lock(mutex_);
    const auto now = ServerClock::now();
    if (isStalled(control_.stalled(), kind)) {
        held_.push_back({header.unique, now});
        control_.unanswered = held_.size();
        return;
    }
    waiting_.emplace(now + std::chrono::milliseconds(control_.delayMilliseconds),
                     ReadRequest{header.unique, kind, {request.begin(), request.end()}});
    due_.notify_one();
}

void ShareServer::answerHandshake(std::uint64_t unique, std::span<const char> body) {
    fuse_init_in in{};
    std::memcpy(&in, body.data(), std::min(body.size(), sizeof in));
    fuse_init_out out{};
    out.major = FUSE_KERNEL_VERSION;
    out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
    out.max_readahead = in.max_readahead;
    // Lookups go on in a folder whose listing is left unanswered, and side by side: without parallel
    // folder requests the kernel would let one request at a time into a folder.
    out.flags = in.flags & (FUSE_PARALLEL_DIROPS | FUSE_BIG_WRITES);
    out.max_background = 16;
    out.congestion_threshold = 12;
    out.max_write = kLargestWrite;
    out.time_gran = 1;
    reply(unique, 0, std::span<const char>(reinterpret_cast<const char*>(&out), sizeof out));
}

void ShareServer::answerWhenDue() {
    std::unique_lock lock(mutex_);
    while (!isEnding_) {
        if (waiting_.empty()) {
            due_.wait(lock);
            continue;
        }
        // A copy: the request may be taken by another thread while this one waits.
        const ServerClock::time_point first = waiting_.begin()->first;
        if (first > ServerClock::now()) {
            due_.wait_until(lock, first);
            continue;
        }
        const ReadRequest request = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        lock.unlock();
        const std::chrono::seconds keep(control_.keepsAnswers ? 1 : 0);
        if (const auto answer = files_.answer(request.bytes, keep)) {
            // Counted before the answer wakes the caller, who may look at the count next.
            ++control_.answered[static_cast<std::size_t>(request.kind)];
            reply(request.unique, answer->error, answer->payload);
        }
        lock.lock();
    }
}

void ShareServer::letGo(bool overdueOnly) {
    std::vector<HeldRequest> let;
    {
        const std::lock_guard lock(mutex_);
        const auto now = ServerClock::now();
        const auto kept = std::partition(held_.begin(), held_.end(), [&](const HeldRequest& request) {
            return overdueOnly && now < request.since + patience_;
        });
        let.assign(kept, held_.end());
        held_.erase(kept, held_.end());
        control_.unanswered = held_.size();
    }
    if (overdueOnly && !let.empty()) {
        control_.cutOff = true;
    }
    for (const HeldRequest& request : let) {
        reply(request.unique, EIO, {});
    }
}

int ShareServer::untilOverdue() const {
    const std::lock_guard lock(mutex_);
    if (held_.empty()) {
        return -1;
    }
    const auto earliest =
        std::min_element(held_.begin(), held_.end(),
                         [](const auto& one, const auto& other) { return one.since < other.since; });
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(earliest->since + patience_ - ServerClock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
}

void ShareServer::reply(std::uint64_t unique, int error, std::span<const char> payload) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + (error == 0 ? payload.size() : 0));
    header.error = -error;
    header.unique = unique;
    std::array<iovec, 2> parts{iovec{&header, sizeof header},
                               iovec{const_cast<char*>(payload.data()), payload.size()}};
    // Fails only when the caller's request is gone (the connection ended): nobody waits for it then.
    (void)::writev(device_.get(), parts.data(), error == 0 && !payload.empty() ? 2 : 1);
}

}  // namespace

ShareControl::ShareControl(const ShareConduct& conduct)
    : delayMilliseconds(conduct.delay.count()),
      stallsOpens(conduct.stalled.opens),
      stallsListings(conduct.stalled.listings),
      stallsLinkTexts(conduct.stalled.linkTexts),
      stallsEverything(conduct.stalled.everything),
      keepsAnswers(conduct.kernelKeeps == KernelKeeps::answers) {
}

void ShareControl::setStalled(const StalledRequests& stalled) {
    stallsOpens = stalled.opens;
    stallsListings = stalled.listings;
    stallsLinkTexts = stalled.linkTexts;
    stallsEverything = stalled.everything;
}

StalledRequests ShareControl::stalled() const {
    return StalledRequests{stallsOpens, stallsListings, stallsLinkTexts, stallsEverything};
}

void servePassThroughShare(const PassThroughMount& mount, ShareControl& control, int wake, int ready,
                           pid_t test) {
    const FileDescriptor testProcess(static_cast<int>(::syscall(SYS_pidfd_open, test, 0)));
    ShareServer server(mount, control);
    const char mounted = server.isMounted() && testProcess.isOpen() ? 1 : 0;
    (void)::write(ready, &mounted, 1);
    if (mounted == 1) {
        server.serve(wake, testProcess.get());
    }
}

}  // namespace tovra::test

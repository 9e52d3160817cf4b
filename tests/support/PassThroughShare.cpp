#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "support/PassThroughFiles.hpp"
#include "support/Shares.hpp"

namespace tovra::test {
namespace {

using ShareClock = std::chrono::steady_clock;

/// The status with birth times, asked by its own number (newer kernels than the header).
constexpr std::uint32_t kStatusWithBirthTimeRequest = 52;
/// How many threads answer the requests whose delay has passed; the delays themselves hold none.
constexpr std::size_t kAnsweringThreads = 4;
/// The largest write the server takes in one request.
constexpr std::uint32_t kLargestWrite = 128 * 1024;
constexpr std::size_t kRequestKinds = static_cast<std::size_t>(ShareRequestKind::others) + 1;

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

}  // namespace

class PassThroughShare::Server {
public:
    Server(const std::string& source, const std::string& mountPoint, const std::string& subtype,
           const ShareConduct& conduct, std::chrono::milliseconds patience);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    [[nodiscard]] bool isMounted() const { return mounted_; }
    /// Changes the conduct for the requests read from now on.
    void behave(const std::function<void(ShareConduct&)>& change);
    void letGo();
    [[nodiscard]] std::size_t unanswered() const;
    [[nodiscard]] std::size_t answered(ShareRequestKind kind) const {
        return answered_[static_cast<std::size_t>(kind)];
    }
    [[nodiscard]] bool wasCutOff() const { return cutOff_; }

private:
    /// A request read from the kernel, to be answered when its delay has passed.
    struct ReadRequest {
        std::uint64_t unique = 0;
        ShareRequestKind kind = ShareRequestKind::others;
        std::vector<char> bytes;
    };
    /// A request read and left unanswered, since `since`.
    struct HeldRequest {
        std::uint64_t unique = 0;
        std::chrono::steady_clock::time_point since;
    };

    /// Reads every request as the kernel sends it, until the share ends or the connection is gone.
    void read();
    /// Answers the handshake, holds the request or queues it for its time.
    void take(std::span<const char> request);
    void answerHandshake(std::uint64_t unique, std::span<const char> body);
    /// One of the answering threads: answers the queued requests whose time has come.
    void answerWhenDue();
    /// Answers with EIO the requests left unanswered longer than the patience.
    void cutOffOverdue();
    void reply(std::uint64_t unique, int error, std::span<const char> payload);

    std::string mountPoint_;
    std::chrono::milliseconds patience_;
    PassThroughFiles files_;
    FileDescriptor device_;
    /// Tells the reader to end.
    FileDescriptor ending_;
    bool mounted_ = false;

    mutable std::mutex mutex_;
    std::condition_variable due_;
    bool isEnding_ = false;
    ShareConduct conduct_;
    std::multimap<std::chrono::steady_clock::time_point, ReadRequest> waiting_;
    std::vector<HeldRequest> held_;
    std::array<std::atomic<std::size_t>, kRequestKinds> answered_{};
    std::atomic<bool> cutOff_ = false;

    std::thread reader_;
    std::vector<std::thread> answerers_;
};

PassThroughShare::Server::Server(const std::string& source, const std::string& mountPoint,
                                 const std::string& subtype, const ShareConduct& conduct,
                                 std::chrono::milliseconds patience)
    : mountPoint_(mountPoint),
      patience_(patience),
      files_(source),
      device_(::open("/dev/fuse", O_RDWR | O_CLOEXEC | O_NONBLOCK)),
      ending_(::eventfd(0, EFD_CLOEXEC)),
      conduct_(conduct) {
    if (!files_.isOpen() || !device_.isOpen() || !ending_.isOpen()) {
        return;
    }
    // As bindfs mounts: the kernel checks permissions by the statuses the server gives, and lets every
    // user in, so that an unprivileged process sees the share as an ordinary one.
    const std::string options =
        "fd=" + std::to_string(device_.get()) + ",rootmode=40000,user_id=" + std::to_string(::geteuid()) +
        ",group_id=" + std::to_string(::getegid()) + ",default_permissions,allow_other";
    const std::string type = subtype.empty() ? "fuse" : "fuse." + subtype;
    mounted_ =
        ::mount(source.c_str(), mountPoint.c_str(), type.c_str(), MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) {
        return;
    }
    reader_ = std::thread([this] { read(); });
    for (std::size_t n = 0; n < kAnsweringThreads; ++n) {
        answerers_.emplace_back([this] { answerWhenDue(); });
    }
}

PassThroughShare::Server::~Server() {
    {
        const std::lock_guard lock(mutex_);
        isEnding_ = true;
    }
    due_.notify_all();
    if (reader_.joinable()) {
        (void)::eventfd_write(ending_.get(), 1);
        reader_.join();
    }
    for (std::thread& answerer : answerers_) {
        answerer.join();
    }
    // Nothing is left waiting on a request this server read.
    letGo();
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

void PassThroughShare::Server::behave(const std::function<void(ShareConduct&)>& change) {
    {
        const std::lock_guard lock(mutex_);
        change(conduct_);
    }
    due_.notify_all();
}

void PassThroughShare::Server::letGo() {
    std::vector<HeldRequest> held;
    {
        const std::lock_guard lock(mutex_);
        held.swap(held_);
    }
    for (const HeldRequest& request : held) {
        reply(request.unique, EIO, {});
    }
}

std::size_t PassThroughShare::Server::unanswered() const {
    const std::lock_guard lock(mutex_);
    return held_.size();
}

void PassThroughShare::Server::read() {
    // Large enough for the largest write this server offers and the request's header.
    std::vector<char> buffer(kLargestWrite + FUSE_MIN_READ_BUFFER);
    for (;;) {
        int wait = -1;
        {
            const std::lock_guard lock(mutex_);
            if (!held_.empty()) {
                const auto earliest =
                    std::min_element(held_.begin(), held_.end(),
                                     [](const auto& a, const auto& b) { return a.since < b.since; });
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest->since + patience_ -
                                                                               ShareClock::now());
                wait = static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
            }
        }
        std::array<pollfd, 2> ready{pollfd{device_.get(), POLLIN, 0}, pollfd{ending_.get(), POLLIN, 0}};
        if (::poll(ready.data(), ready.size(), wait) < 0 && errno != EINTR) {
            return;
        }
        if (ready[1].revents != 0) {
            return;
        }
        cutOffOverdue();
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

void PassThroughShare::Server::take(std::span<const char> request) {
    fuse_in_header header{};
    std::memcpy(&header, request.data(), sizeof header);
    switch (header.opcode) {
        case FUSE_INIT: answerHandshake(header.unique, request.subspan(sizeof header)); return;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            // Never answered; a forget is taken at once, as a server does whatever its delay.
            (void)files_.answer(request, std::chrono::seconds(0));
            return;
        default: break;
    }
    const ShareRequestKind kind = kindOfRequest(header.opcode);
    const std::lock_guard lock(mutex_);
    const auto now = ShareClock::now();
    if (isStalled(conduct_.stalled, kind)) {
        held_.push_back({header.unique, now});
        return;
    }
    waiting_.emplace(now + conduct_.delay,
                     ReadRequest{header.unique, kind, {request.begin(), request.end()}});
    due_.notify_one();
}

void PassThroughShare::Server::answerHandshake(std::uint64_t unique, std::span<const char> body) {
    fuse_init_in in{};
    std::memcpy(&in, body.data(), std::min(body.size(), sizeof in));
    fuse_init_out out{};
    out.major = FUSE_KERNEL_VERSION;
    out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
    out.max_readahead = in.max_readahead;
    // Lookups go on in a folder whose listing is left unanswered: without parallel folder requests the
    // kernel would let one request at a time into a folder.
    out.flags = in.flags & (FUSE_PARALLEL_DIROPS | FUSE_BIG_WRITES);
    out.max_background = 16;
    out.congestion_threshold = 12;
    out.max_write = kLargestWrite;
    out.time_gran = 1;
    reply(unique, 0, std::span<const char>(reinterpret_cast<const char*>(&out), sizeof out));
}

void PassThroughShare::Server::answerWhenDue() {
    std::unique_lock lock(mutex_);
    while (!isEnding_) {
        if (waiting_.empty()) {
            due_.wait(lock);
            continue;
        }
        const auto first = waiting_.begin();
        if (first->first > ShareClock::now()) {
            due_.wait_until(lock, first->first);
            continue;
        }
        const ReadRequest request = std::move(first->second);
        waiting_.erase(first);
        const std::chrono::seconds keep(conduct_.kernelKeeps == KernelKeeps::answers ? 1 : 0);
        lock.unlock();
        if (const auto answer = files_.answer(request.bytes, keep)) {
            // Counted before the answer wakes the caller, who may look at the count next.
            ++answered_[static_cast<std::size_t>(request.kind)];
            reply(request.unique, answer->error, answer->payload);
        }
        lock.lock();
    }
}

void PassThroughShare::Server::cutOffOverdue() {
    std::vector<HeldRequest> overdue;
    {
        const std::lock_guard lock(mutex_);
        const auto now = ShareClock::now();
        const auto kept = std::partition(held_.begin(), held_.end(), [&](const HeldRequest& request) {
            return now < request.since + patience_;
        });
        overdue.assign(kept, held_.end());
        held_.erase(kept, held_.end());
    }
    if (!overdue.empty()) {
        cutOff_ = true;
    }
    for (const HeldRequest& request : overdue) {
        reply(request.unique, EIO, {});
    }
}

void PassThroughShare::Server::reply(std::uint64_t unique, int error, std::span<const char> payload) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + (error == 0 ? payload.size() : 0));
    header.error = -error;
    header.unique = unique;
    std::array<iovec, 2> parts{iovec{&header, sizeof header},
                               iovec{const_cast<char*>(payload.data()), payload.size()}};
    // Fails only when the caller's request is gone (the connection ended): nobody waits for it then.
    (void)::writev(device_.get(), parts.data(), error == 0 && !payload.empty() ? 2 : 1);
}

PassThroughShare::PassThroughShare(const std::string& source, const std::string& mountPoint,
                                   const std::string& subtype, const ShareConduct& conduct,
                                   std::chrono::milliseconds patience)
    : server_(std::make_unique<Server>(source, mountPoint, subtype, conduct, patience)) {
}

PassThroughShare::~PassThroughShare() = default;

bool PassThroughShare::isMounted() const {
    return server_->isMounted();
}

void PassThroughShare::setDelay(std::chrono::milliseconds delay) {
    server_->behave([&](ShareConduct& conduct) { conduct.delay = delay; });
}

void PassThroughShare::stall(const StalledRequests& stalled) {
    server_->behave([&](ShareConduct& conduct) { conduct.stalled = stalled; });
}

void PassThroughShare::keep(KernelKeeps kernelKeeps) {
    server_->behave([&](ShareConduct& conduct) { conduct.kernelKeeps = kernelKeeps; });
}

void PassThroughShare::letGo() {
    server_->letGo();
}

std::size_t PassThroughShare::unanswered() const {
    return server_->unanswered();
}

std::size_t PassThroughShare::answered(ShareRequestKind kind) const {
    return server_->answered(kind);
}

bool PassThroughShare::wasCutOff() const {
    return server_->wasCutOff();
}

}  // namespace tovra::test

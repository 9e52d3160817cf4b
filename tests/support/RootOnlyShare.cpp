#include "support/Shares.hpp"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tovra::test {
namespace {

/// The status of the whole file system asked by its own number (newer kernels than the header): told
/// it is not known, the kernel asks for GETATTR instead.
constexpr std::uint32_t kStatx = 52;

}  // namespace

RootOnlyShare::RootOnlyShare(const std::string& mountPoint, std::chrono::milliseconds patience)
    : mountPoint_(mountPoint),
      device_(::open("/dev/fuse", O_RDWR | O_CLOEXEC | O_NONBLOCK)),
      ending_(::eventfd(0, EFD_CLOEXEC)) {
    if (!device_.isOpen() || !ending_.isOpen()) {
        return;
    }
    const std::string options =
        "fd=" + std::to_string(device_.get()) + ",rootmode=40000,user_id=0,group_id=0";
    mounted_ = ::mount("tovra-root-only", mountPoint.c_str(), "fuse.tovra-root-only", MS_NOSUID | MS_NODEV,
                       options.c_str()) == 0;
    if (!mounted_) {
        (void)device_.close();
        return;
    }
    server_ = std::thread([this, patience] { serve(patience); });
}

RootOnlyShare::~RootOnlyShare() {
    if (server_.joinable()) {
        (void)::eventfd_write(ending_.get(), 1);
        server_.join();
    }
    (void)device_.close();
    if (mounted_) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
}

void RootOnlyShare::serve(std::chrono::milliseconds patience) {
    const auto cutOffAt = std::chrono::steady_clock::now() + patience;
    // Large enough for any request the kernel sends with the write size this server offers.
    std::vector<char> request(FUSE_MIN_READ_BUFFER + 128 * 1024);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(cutOffAt - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            cutOff_ = true;
            break;
        }
        std::array<pollfd, 2> ready{pollfd{device_.get(), POLLIN, 0}, pollfd{ending_.get(), POLLIN, 0}};
        if (::poll(ready.data(), ready.size(), static_cast<int>(std::min<long long>(left.count(), 1000))) < 0 &&
            errno != EINTR) {
            break;
        }
        if (ready[1].revents != 0) {
            break;
        }
        if (ready[0].revents == 0) {
            continue;
        }
        const ssize_t size = ::read(device_.get(), request.data(), request.size());
        if (size < 0 && (errno == EAGAIN || errno == EINTR || errno == ENOENT)) {
            continue;  // none after all, or one whose caller gave up before it was read
        }
        if (size < static_cast<ssize_t>(sizeof(fuse_in_header))) {
            break;  // the connection is gone
        }
        answer(request.data(), static_cast<std::size_t>(size));
    }
    // Closing the server's end aborts the connection: every call waiting on the share returns with
    // ENOTCONN, and so does every later one.
    (void)device_.close();
}

void RootOnlyShare::answer(const char* request, std::size_t size) {
    fuse_in_header header{};
    std::memcpy(&header, request, sizeof header);
    const char* body = request + sizeof header;
    const std::size_t bodySize = size - sizeof header;
    switch (header.opcode) {
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
        return;  // never answered by any server
    default:
        break;
    }
    if (isSilent_) {
        ++unanswered_;
        return;
    }
    if (header.opcode == FUSE_INIT && bodySize >= 2 * sizeof(std::uint32_t)) {
        fuse_init_in in{};
        std::memcpy(&in, body, std::min(bodySize, sizeof in));
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = in.max_readahead;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.max_write = 4096;
        out.time_gran = 1;
        reply(header.unique, 0, &out, sizeof out);
        return;
    }
    if (header.opcode == FUSE_STATFS) {
        fuse_statfs_out out{};
        out.st.blocks = out.st.bfree = out.st.bavail = 1 << 20;
        out.st.files = out.st.ffree = 1 << 16;
        out.st.bsize = out.st.frsize = 4096;
        out.st.namelen = 255;
        reply(header.unique, 0, &out, sizeof out);
        return;
    }
    if (header.opcode == FUSE_GETATTR && header.nodeid == FUSE_ROOT_ID) {
        fuse_attr_out out{};
        out.attr.ino = FUSE_ROOT_ID;
        out.attr.mode = S_IFDIR | 0755;
        out.attr.nlink = 2;
        out.attr.blksize = 4096;
        reply(header.unique, 0, &out, sizeof out);
        return;
    }
    if (header.opcode == kStatx) {
        reply(header.unique, -ENOSYS, nullptr, 0);
        return;
    }
    // A lookup, a listing, anything else: read, and never answered.
    ++unanswered_;
}

void RootOnlyShare::reply(std::uint64_t unique, int error, const void* payload, std::size_t size) {
    std::vector<char> message(sizeof(fuse_out_header) + size);
    const fuse_out_header header{static_cast<std::uint32_t>(message.size()), error, unique};
    std::memcpy(message.data(), &header, sizeof header);
    if (size > 0) {
        std::memcpy(message.data() + sizeof header, payload, size);
    }
    (void)::write(device_.get(), message.data(), message.size());
}

}  // namespace tovra::test

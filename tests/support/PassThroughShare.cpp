#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <thread>

#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/Requesters.hpp"
#include "support/PassThroughServer.hpp"
#include "support/Shares.hpp"

namespace tovra::test {
namespace {

/// Closes every descriptor of this process from 3 on but `kept`, so that the server process holds
/// no pipe of the test's (whose reader would wait for it) and nothing else of the test's.
void closeAllDescriptorsBut(std::vector<int> kept) {
    std::sort(kept.begin(), kept.end());
    unsigned from = 3;
    for (const int fd : kept) {
        if (fd >= static_cast<int>(from)) {
            if (fd > static_cast<int>(from)) {
                (void)::close_range(from, static_cast<unsigned>(fd) - 1, 0);
            }
            from = static_cast<unsigned>(fd) + 1;
        }
    }
    (void)::close_range(from, ~0U, 0);
}

}  // namespace

/// The test's side of a pass-through share: the server process, and the control both map.
class PassThroughShare::Server {
public:
    Server(const PassThroughMount& mount, const ShareConduct& conduct) {
        void* memory =
            ::mmap(nullptr, sizeof(ShareControl), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        wake_ = FileDescriptor(::eventfd(0, EFD_CLOEXEC));
        int ready[2];
        if (memory == MAP_FAILED || !wake_.isOpen() || ::pipe2(ready, O_CLOEXEC) != 0) {
            if (memory != MAP_FAILED) {
                ::munmap(memory, sizeof(ShareControl));
            }
            return;
        }
        control_ = new (memory) ShareControl(conduct);
        const pid_t test = ::getpid();
        process_ = ::fork();
        if (process_ == 0) {
            closeAllDescriptorsBut({wake_.get(), ready[1]});
            (void)::prctl(PR_SET_NAME, "share-server");
            try {
                servePassThroughShare(mount, *control_, wake_.get(), ready[1], test);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char mounted = 0;
        while (process_ > 0 && ::read(ready[0], &mounted, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        mounted_ = mounted == 1;
        // From the mount table, which asks the share nothing (it may stall from the start).
        if (const auto entry = mounted_
                                   ? MountTable::entryHolding(mount.mountPoint, MountTable::readMountInfo())
                                   : std::nullopt) {
            device_ = makedev(entry->major, entry->minor);
        }
    }

    /// Asks the server to end, and waits until it has.
    ~Server() {
        if (process_ > 0) {
            control_->isEnding = true;
            (void)::eventfd_write(wake_.get(), 1);
            while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (control_ != nullptr) {
            control_->~ShareControl();
            ::munmap(control_, sizeof(ShareControl));
        }
    }

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    [[nodiscard]] bool isMounted() const { return mounted_; }
    [[nodiscard]] ShareControl* control() const { return control_; }

    /// Asks the server to let go, and waits until it has (or has ended).
    void letGo() {
        if (!mounted_) {
            return;
        }
        const std::uint64_t asked = ++control_->letGoAsked;
        (void)::eventfd_write(wake_.get(), 1);
        for (int tries = 0; tries < 10'000 && control_->letGoDone < asked; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // And until this process's requester there has taken the answer it was let go with: a job
        // that asks the share next finds it answering, not still held by the request before.
        for (int tries = 0;
             tries < 5'000 && device_ && Requesters::isHeld(*device_, std::chrono::milliseconds(0));
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    ShareControl* control_ = nullptr;
    FileDescriptor wake_;
    pid_t process_ = -1;
    bool mounted_ = false;
    std::optional<dev_t> device_;
};

PassThroughShare::PassThroughShare(const std::string& source, const std::string& mountPoint,
                                   const std::string& subtype, const ShareConduct& conduct,
                                   std::chrono::milliseconds patience)
    : server_(std::make_unique<Server>(PassThroughMount{source, mountPoint, subtype, patience}, conduct)) {
}

PassThroughShare::~PassThroughShare() = default;

bool PassThroughShare::isMounted() const {
    return server_->isMounted();
}

void PassThroughShare::setDelay(std::chrono::milliseconds delay) {
    if (ShareControl* control = server_->control()) {
        control->delayMilliseconds = delay.count();
    }
}

void PassThroughShare::stall(const StalledRequests& stalled) {
    if (ShareControl* control = server_->control()) {
        control->setStalled(stalled);
    }
}

void PassThroughShare::keep(KernelKeeps kernelKeeps) {
    if (ShareControl* control = server_->control()) {
        control->keepsAnswers = kernelKeeps == KernelKeeps::answers;
    }
}

void PassThroughShare::letGo() {
    server_->letGo();
}

std::size_t PassThroughShare::unanswered() const {
    const ShareControl* control = server_->control();
    return control != nullptr ? control->unanswered.load() : 0;
}

std::size_t PassThroughShare::answered(ShareRequestKind kind) const {
    const ShareControl* control = server_->control();
    return control != nullptr ? control->answered[static_cast<std::size_t>(kind)].load() : 0;
}

bool PassThroughShare::wasCutOff() const {
    const ShareControl* control = server_->control();
    return control != nullptr && control->cutOff;
}

}  // namespace tovra::test

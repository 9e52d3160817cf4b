/*
 * Makes ext4 image files and mounts them through loop devices inside a forked child's private
 * mount namespace. makeExt4Image sizes the file with ftruncate, then runs mkfs.ext4 in a child
 * process. runWithImageMounted hands runInChild a preparation step (new mount namespace, private
 * propagation, mountImage), which must succeed before the body runs. mountImage takes a free loop
 * device from /dev/loop-control and attaches the image with autoclear, so the device detaches once
 * the mount and its descriptors are gone and needs no explicit cleanup.
 */
#include "support/LoopImage.hpp"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "TovraCore/platform/FolderWalk.hpp"
#include "support/TestSupport.hpp"

namespace tovra::test {
namespace {

/// The loop devices' major number.
constexpr unsigned kLoopMajor = 7;

// The first executable of three usual locations; absent makes makeExt4Image return false.
std::optional<std::string> mkfsPath() {
    for (const char* path : {"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4", "/usr/bin/mkfs.ext4"}) {
        if (::access(path, X_OK) == 0) {
            return std::string(path);
        }
    }
    return std::nullopt;
}

/// Runs `arguments` (the program's path first) with its output dropped; true when it exited with 0.
bool runQuietly(const std::vector<std::string>& arguments) {
    // A failed fork counts as a failed run.
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // The child's input and both outputs go to /dev/null.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            // execv takes char* const[], so the strings are passed by pointer; they stay alive
            // because the child execs or exits right after.
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exec failure exits with 127, which counts as false like any nonzero status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The loop device `number` opened, its node made first where the system has not made it.
FileDescriptor openLoopDevice(int number) {
    const std::string device = "/dev/loop" + std::to_string(number);
    FileDescriptor loop(::open(device.c_str(), O_RDWR | O_CLOEXEC));
    // The node is made only when opening failed with ENOENT; its minor number is the device
    // number, so loop 3 becomes block device 7:3.
    if (!loop.isOpen() && errno == ENOENT &&
        ::mknod(device.c_str(), S_IFBLK | 0600, makedev(kLoopMajor, static_cast<unsigned>(number))) == 0) {
        loop = FileDescriptor(::open(device.c_str(), O_RDWR | O_CLOEXEC));
    }
    return loop;
}

/// Attaches `backing` to `loop`, detached again once nothing uses it (the mount gone, the last
/// descriptor closed).
bool attach(const FileDescriptor& loop, const FileDescriptor& backing) {
    loop_config config{};
    // LOOP_CONFIGURE attaches the file and sets autoclear in one call.
    config.fd = static_cast<std::uint32_t>(backing.get());
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (::ioctl(loop.get(), LOOP_CONFIGURE, &config) == 0) {
        return true;
    }
    // EINVAL or ENOTTY means the kernel lacks LOOP_CONFIGURE, so the two-step path follows; any
    // other error, EBUSY included, returns false with errno kept for the caller.
    if (errno != EINVAL && errno != ENOTTY) {
        return false;
    }
    // Before Linux 5.8.
    if (::ioctl(loop.get(), LOOP_SET_FD, backing.get()) != 0) {
        return false;
    }
    loop_info64 info{};
    info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (::ioctl(loop.get(), LOOP_SET_STATUS64, &info) != 0) {
        (void)::ioctl(loop.get(), LOOP_CLR_FD, 0);
        return false;
    }
    return true;
}

bool mountImage(const std::string& image, const std::string& mountPoint) {
    // Both descriptors close when this returns; the autoclear device stays attached while the
    // mount holds it.
    const FileDescriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    const FileDescriptor backing(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    if (!control.isOpen() || !backing.isOpen()) {
        return false;
    }
    // Other tests may take the free device first: then the next one.
    for (int tries = 0; tries < 20; ++tries) {
        const int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (number < 0) {
            return false;
        }
        const FileDescriptor loop = openLoopDevice(number);
        if (!loop.isOpen()) {
            return false;
        }
        if (!attach(loop, backing)) {
            // EBUSY means another process attached that device first; the next free one is asked
            // for, up to 20 times.
            if (errno == EBUSY) {
                continue;
            }
            return false;
        }
        const std::string device = "/dev/loop" + std::to_string(number);
        return ::mount(device.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) == 0;
    }
    return false;
}

}  // namespace

bool makeExt4Image(const std::string& image, int megabytes, const std::vector<std::string>& options) {
    const auto mkfs = mkfsPath();
    if (!mkfs) {
        return false;
    }
    {
        const FileDescriptor file(::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        // The off_t cast comes before the multiplication: 4096 MB is 4,294,967,296 bytes, past the
        // range of int.
        if (!file.isOpen() || ::ftruncate(file.get(), static_cast<off_t>(megabytes) * 1024 * 1024) != 0) {
            return false;
        }
    }
    // -q silences mkfs and -F lets it format a regular file; the caller's options go before the
    // image path, which comes last.
    std::vector<std::string> arguments{*mkfs, "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(image);
    return runQuietly(arguments);
}

std::optional<std::string> runWithImageMounted(const std::string& image, const std::string& mountPoint,
                                               const std::function<std::string()>& body) {
    // This runs in the child before `body`; if it fails, the body does not run.
    const auto prepare = [&] {
        // Private propagation keeps the mount out of the parent's namespace.
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mountImage(image, mountPoint);
    };
    return runInChild(prepare, body);
}

bool copyFile(const std::string& from, const std::string& to) {
    const FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!source.isOpen() || !target.isOpen()) {
        return false;
    }
    // A 1 MiB buffer.
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
        // A read of 0 bytes is end of file: the copy is complete.
        if (n == 0) {
            return true;
        }
        // A read error or a short write ends the copy with false.
        if (n < 0 || ::write(target.get(), buffer.data(), static_cast<std::size_t>(n)) != n) {
            return false;
        }
    }
}

}  // namespace tovra::test

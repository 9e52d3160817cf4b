#pragma once

// A FUSE file system that answers, for the benchmarks that time work on one: Debian's bindfs showing a
// folder at a mount point, served by a child process in the foreground. Mounting needs root,
// /dev/fuse and /usr/bin/bindfs; mount it in a mount namespace of the program's own, so that nothing
// outside ever sees it.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tovra::bench {

/// bindfs showing one folder at a mount point (the same folder shows it over itself), while it lives.
class BindfsMount {
public:
    BindfsMount() = default;
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;

    /// Mounts bindfs showing `source` at the existing folder `mountPoint` and waits (up to 10 s) until
    /// it shows there; false when it did not. Once only.
    bool mount(const std::string& source, const std::string& mountPoint) {
        mountPoint_ = mountPoint;
        struct stat before {};
        if (::stat(mountPoint.c_str(), &before) != 0) {
            return false;
        }
        std::string program = "/usr/bin/bindfs";
        std::string foreground = "-f";
        std::string shown = source;
        std::string at = mountPoint;
        char* argv[] = {program.data(), foreground.data(), shown.data(), at.data(), nullptr};
        server_ = ::fork();
        if (server_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
        for (int waited = 0; server_ > 0 && waited < 2000; ++waited) {
            struct stat now {};
            if (::stat(mountPoint.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
                return true;
            }
            int status = 0;
            if (::waitpid(server_, &status, WNOHANG) == server_) {
                server_ = -1;
                break;
            }
            ::usleep(5000);
        }
        return false;
    }

    /// Unmounts it and ends its server (also one that never mounted), and waits for the server.
    ~BindfsMount() {
        if (server_ > 0) {
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
            ::kill(server_, SIGTERM);
            int status = 0;
            ::waitpid(server_, &status, 0);
        }
    }

private:
    std::string mountPoint_;
    pid_t server_ = -1;
};

}  // namespace tovra::bench

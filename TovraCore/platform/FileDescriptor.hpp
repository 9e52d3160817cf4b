#pragma once

// An owned file descriptor.

#include <sys/types.h>

#include <optional>
#include <utility>

namespace tovra {

/// Owns one file descriptor and closes it when destroyed. Move-only.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    /// One whose file system the opener knows (a walk knows each folder's): its close need not look.
    FileDescriptor(int fd, dev_t device) : fd_(fd), device_(device) {}
    ~FileDescriptor() { (void)close(); }

    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), device_(std::exchange(other.device_, std::nullopt)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

    /// Gives up the descriptor without closing it: the caller owns it now.
    [[nodiscard]] int release() noexcept {
        device_.reset();
        return std::exchange(fd_, -1);
    }

    /// Closes the descriptor now: 0, or the errno that close(2) reported. A closed one gives 0.
    int close() noexcept;

private:
    int fd_ = -1;
    std::optional<dev_t> device_;
};

}  // namespace tovra

#include "TovraCore/platform/FolderChanges.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tovra {
namespace {

/// What can change which object a name of the folder stands for.
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

std::optional<int> FolderChanges::watch(const FileDescriptor& folder) {
    if (!instance_.isOpen()) {
        instance_ = FileDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!instance_.isOpen()) {
            return std::nullopt;
        }
    }
    // The descriptor's own link leads to the folder it is open on, even if a path to it changed.
    const std::string self = "/proc/self/fd/" + std::to_string(folder.get());
    const int key = ::inotify_add_watch(instance_.get(), self.c_str(), kEntryEvents);
    return key >= 0 ? std::optional(key) : std::nullopt;
}

FolderChanges::Changes FolderChanges::read() {
    Changes changes;
    if (!instance_.isOpen()) {
        return changes;
    }
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
        const ssize_t size = ::read(instance_.get(), buffer, sizeof buffer);
        if (size < 0 && errno == EINTR) {
            continue;
        }
        if (size <= 0) {
            changes.lostTrack = changes.lostTrack || (size < 0 && errno != EAGAIN);
            return changes;
        }
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(size);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                changes.lostTrack = true;
            } else if ((event->mask & IN_IGNORED) != 0) {
                changes.forgotten.push_back(event->wd);
            } else if (event->len > 0) {
                // The name is padded with NUL bytes to its length.
                changes.touched.emplace_back(event->wd, std::string(event->name));
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
}

}  // namespace tovra

#pragma once

// This process's mount table kept over many looks, such as the moves of one cleanup run: read when
// first asked, and again only once the kernel has reported a change in the mounts of the namespace.
// The kernel reports it through poll on an open /proc/self/mountinfo (POLLPRI and POLLERR), so an
// unchanged table costs one poll per look instead of a read and parse of every mount line.

#include <memory>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/MountTable.hpp"

namespace tovra {

/// Used from one thread at a time.
class MountTableWatch {
public:
    /// Opens the table for watching; nothing is read yet.
    MountTableWatch();

    /// The entries as the namespace has them now: the table read before when the kernel has reported
    /// no change since, else read again, so that a mount made or removed by any process of the
    /// namespace is seen at the next call. When the table cannot be watched (it could not be opened),
    /// each call reads it. Null, with the errno of the failure in `error`, when it cannot be read.
    /// A table handed out stays as it was, whatever later calls read.
    [[nodiscard]] std::shared_ptr<const std::vector<MountTable::MountEntry>> entries(int& error);

    /// How many times the table has been read.
    [[nodiscard]] int reads() const { return reads_; }

private:
    FileDescriptor watched_;
    std::shared_ptr<const std::vector<MountTable::MountEntry>> entries_;
    int reads_ = 0;
};

}  // namespace tovra

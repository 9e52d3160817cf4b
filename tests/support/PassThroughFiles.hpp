#pragma once

// The answers of a pass-through share's server (Shares.hpp): the kernel's FUSE requests answered from
// a folder of the local disk.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"

namespace tovra::test {

/// The answer to one FUSE request: an errno (0 for success) and, on success, what follows the reply's
/// header.
struct FuseAnswer {
    int error = 0;
    std::vector<char> payload;
};

/// Shows one local folder as bindfs does: the names, statuses, contents and link texts in it are those
/// of the folder, and what is made, written, renamed or removed through the share is done to it. Every
/// request the folder needs is answered (lookups, statuses, listings, opening, reading and writing
/// files, link texts, making files, folders, links and special files, renames, removals, fsync,
/// statfs), but for the newer rename with flags (RENAME2), answered as not implemented, so that the
/// kernel refuses RENAME_NOREPLACE with EINVAL, as it does on bindfs; and for extended attributes and
/// locks, which the kernel then keeps to itself. Gives no birth times. Answers from several threads at
/// once.
class PassThroughFiles {
public:
    /// For the existing folder `source`, opened now (so it may be covered by the share's own mount
    /// afterwards); check `isOpen`.
    explicit PassThroughFiles(const std::string& source);
    ~PassThroughFiles();
    PassThroughFiles(const PassThroughFiles&) = delete;
    PassThroughFiles& operator=(const PassThroughFiles&) = delete;

    [[nodiscard]] bool isOpen() const;

    /// The answer to `request` (its fuse_in_header, then its body), whose names and statuses the kernel
    /// may keep for `keep` (0: it asks again for every look). Absent for the requests no server answers
    /// (FORGET, BATCH_FORGET, INTERRUPT).
    [[nodiscard]] std::optional<FuseAnswer> answer(std::span<const char> request, std::chrono::seconds keep);

private:
    /// What the kernel knows by a node id: an entry of the folder, held open (O_PATH) so that its inode
    /// cannot be reused while the kernel may still ask for it.
    struct Node {
        FileDescriptor path;
        dev_t device = 0;
        ino_t inode = 0;
        /// The lookups answered with this node and not yet forgotten by the kernel.
        std::uint64_t lookups = 0;
    };
    struct ListedEntry {
        std::string name;
        ino_t inode = 0;
        unsigned char type = 0;
    };
    /// An open folder: its descriptor, and its entries as read when the listing started from the top.
    struct Listing {
        FileDescriptor folder;
        std::mutex mutex;
        std::vector<ListedEntry> entries;
    };

    [[nodiscard]] std::shared_ptr<Node> node(std::uint64_t id) const;
    /// The entry `name` in `parent`, counted as one more lookup of its node.
    [[nodiscard]] FuseAnswer lookUp(const Node& parent, const char* name, std::chrono::seconds keep);
    void forget(std::uint64_t id, std::uint64_t lookups);
    [[nodiscard]] int fileOf(std::uint64_t handle) const;
    [[nodiscard]] std::uint64_t keepFile(FileDescriptor file);
    [[nodiscard]] FuseAnswer setAttributes(const Node& node, std::span<const char> body,
                                           std::chrono::seconds keep);
    [[nodiscard]] FuseAnswer openListing(const Node& node);
    [[nodiscard]] FuseAnswer list(std::span<const char> body);

    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Node>> nodes_;
    std::map<std::pair<dev_t, ino_t>, std::uint64_t> nodeOfInode_;
    std::uint64_t nextNode_;
    std::unordered_map<std::uint64_t, FileDescriptor> files_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Listing>> listings_;
    std::uint64_t nextHandle_ = 1;
};

}  // namespace tovra::test

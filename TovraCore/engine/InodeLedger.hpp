#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "TovraCore/model/Target.hpp"

namespace tovra {

/// The file identities already counted in one scan, so that a hard-linked file counts once however many
/// measurements meet it. Shared by every measurement of the scan; thread-safe. It only grows.
class InodeLedger {
public:
    InodeLedger() = default;
    InodeLedger(const InodeLedger&) = delete;
    InodeLedger& operator=(const InodeLedger&) = delete;

    /// Adds the identity and returns true when it was not in the ledger yet; false when it was. The test
    /// and the insertion happen under one holding of the lock. Device and inode identify the object; the
    /// kind is not compared.
    [[nodiscard]] bool insert(const FileIdentity& identity);

private:
    struct Key {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

    // Open addressing with linear probing over a power-of-two table: one flat allocation instead of a
    // node per identity, since a large tree can hold many hard-linked files. The all-zero key marks a
    // free slot, so that key itself is remembered apart.
    [[nodiscard]] bool insertLocked(Key key);
    void grow();

    std::mutex lock_;
    std::vector<Key> slots_;
    std::size_t count_ = 0;
    bool holdsZeroKey_ = false;
};

}  // namespace tovra

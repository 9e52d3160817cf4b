/*
 * Keeps the ledger's set of (device, inode) pairs in an open-addressed hash table with linear
 * probing. insert takes the mutex and insertLocked does the test and the addition together,
 * growing the table first when needed. The table starts at 1024 slots, doubles on each growth and
 * reinserts every occupied slot.
 */
#include "TovraCore/engine/InodeLedger.hpp"

namespace tovra {
namespace {

constexpr std::size_t kInitialSlots = 1024;

// The table size is a power of two, so `& mask` with size minus one is the remainder by the size.
std::size_t slotFor(std::uint64_t device, std::uint64_t inode, std::size_t mask) {
    // Inode numbers are often dense; multiplying spreads them over the table.
    std::uint64_t h = inode * 0x9E3779B97F4A7C15ULL;
    h ^= (device + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & mask;
}

}  // namespace

bool InodeLedger::insert(const FileIdentity& identity) {
    const std::lock_guard guard(lock_);
    return insertLocked(Key{identity.device, identity.inode});
}

bool InodeLedger::insertLocked(Key key) {
    // The all-zero key cannot be stored in a slot because it marks a free one, so a flag records
    // it; only the first insertion of it returns true.
    if (key.device == 0 && key.inode == 0) {
        const bool isNew = !holdsZeroKey_;
        holdsZeroKey_ = true;
        return isNew;
    }
    // Keep the load below three quarters, so probe runs stay short.
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        grow();
    }
    const std::size_t mask = slots_.size() - 1;
    // The load stays below three quarters, so a free slot always ends the probe.
    for (std::size_t i = slotFor(key.device, key.inode, mask);; i = (i + 1) & mask) {
        Key& slot = slots_[i];
        if (slot.device == key.device && slot.inode == key.inode) {
            return false;
        }
        if (slot.device == 0 && slot.inode == 0) {
            slot = key;
            ++count_;
            return true;
        }
    }
}

void InodeLedger::grow() {
    std::vector<Key> old = std::move(slots_);
    slots_.assign(old.empty() ? kInitialSlots : old.size() * 2, Key{});
    const std::size_t mask = slots_.size() - 1;
    for (const Key& key : old) {
        if (key.device == 0 && key.inode == 0) {
            continue;
        }
        std::size_t i = slotFor(key.device, key.inode, mask);
        while (slots_[i].device != 0 || slots_[i].inode != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = key;
    }
}

}  // namespace tovra

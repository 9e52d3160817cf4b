#pragma once

// What one run learns of the names in the Trash folders it moves items into, so that choosing a free
// name costs a few claims however many items of that name a Trash already holds: the suffix to try
// next for each name, and, read once per Trash on its first taken name, the highest suffix of each
// name its "info" folder already holds (a suffix beyond what a Trash can hold, which only another
// program can have left, is not counted from). Only a hint: a name is still claimed exclusively, and
// a taken one still moves on to the next.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "TovraCore/platform/FileDescriptor.hpp"

namespace tovra {

class TrashNames {
public:
    /// The first attempt to make for `name` in the Trash at `trashPath`: 1 for "NAME" itself, n for
    /// "NAME.n".
    [[nodiscard]] std::int64_t firstAttempt(const std::string& trashPath, const std::string& name) const;

    /// Whether the "info" folder of the Trash at `trashPath` has been read in this run.
    [[nodiscard]] bool hasRead(const std::string& trashPath) const { return read_.contains(trashPath); }

    /// Reads the names of the Trash's `info` folder (at `trashPath`); a folder that cannot be listed
    /// teaches nothing and is not read again.
    void read(const std::string& trashPath, const FileDescriptor& info);

    /// Notes that attempt `attempt` of `name` is taken now (by this run or another).
    void taken(const std::string& trashPath, const std::string& name, std::int64_t attempt);

    /// Notes one exclusive claim of an info file; `claims()` is how many were made in all.
    void countClaim() { ++claims_; }
    [[nodiscard]] std::int64_t claims() const { return claims_; }

private:
    /// Per Trash: each name stem and the highest attempt found for it ("NAME" counts as attempt 1).
    std::unordered_map<std::string, std::unordered_map<std::string, std::int64_t>> read_;
    /// Per Trash and name: the next attempt to make.
    std::map<std::pair<std::string, std::string>, std::int64_t> next_;
    std::int64_t claims_ = 0;
};

/// The name that attempt `attempt` of `name` claims in a Trash: "NAME", "NAME.2", "NAME.3", ...;
/// NAME is shortened (never inside a UTF-8 sequence) so that "<name>.trashinfo" stays within the
/// file system's 255-byte limit.
[[nodiscard]] std::string trashCandidateName(const std::string& name, std::int64_t attempt);

}  // namespace tovra

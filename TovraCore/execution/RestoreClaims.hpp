#pragma once

// The claims that put backs make on file systems without the no-replace rename (an empty file or
// folder at the place the item goes back to, made right before the item is moved over it), each
// recorded in a file of its own in the data folder from right after it is made until its put back has
// ended. A process killed in between leaves the claim, which would refuse every later put back to that
// place as "already there": the next start knows it by its record and takes it away. Only the very
// entry that was made is ever removed (its device, inode, kind, birth time where kept and status
// change time), and only while it is still empty; the place an item came from is no proof, since the
// user or a tool may have made an empty entry there since.
//
// What remains: a kill between the claim's making and the sync of its record (a statx and one atomic
// write of a small file) leaves a claim that nothing proves ours; it stays, and the put back to that
// place asks for another one, as for anything else there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"
#include "TovraCore/platform/NoReplaceRename.hpp"

namespace tovra {

class FileSystemAnswers;

/// One put back's claim: where it was made, and the entry as it was made.
struct RestoreClaim {
    std::string path;
    NameClaim claim;

    friend bool operator==(const RestoreClaim&, const RestoreClaim&) = default;
};

/// The record of one put back's claim, for as long as the put back runs. For one thread.
class RestoreClaimRecord {
public:
    /// A record in the folder `dataFolder` under a name of its own ("restore-claim-<UUID>.json");
    /// nothing is written until a claim is made.
    explicit RestoreClaimRecord(std::string dataFolder);
    /// The put back has ended, its claim moved over or taken away: the record goes.
    ~RestoreClaimRecord();
    RestoreClaimRecord(const RestoreClaimRecord&) = delete;
    RestoreClaimRecord& operator=(const RestoreClaimRecord&) = delete;

    /// Writes the claim at `path` (atomically, synced): `TrashRestorer::restore`'s `recordClaim`. A
    /// record that cannot be written does not hold up the put back; only a kill right then would leave
    /// its claim behind unproven.
    void record(const std::string& path, const NameClaim& claim);

private:
    std::string path_;
    bool written_ = false;
};

/// A record left in the data folder by a put back that did not end: its file, and its claim when the
/// file reads.
struct LeftRestoreClaim {
    std::string file;
    std::optional<RestoreClaim> claim;

    friend bool operator==(const LeftRestoreClaim&, const LeftRestoreClaim&) = default;
};

namespace restore_claims {

/// The records' file names begin with this.
inline constexpr std::string_view kFilePrefix = "restore-claim-";

/// The records left in the folder `dataFolder`, sorted by file.
[[nodiscard]] std::vector<LeftRestoreClaim> left(const std::string& dataFolder);

/// Takes the claim of `left` away when it is still there as made and still empty (`removeLeftClaim`,
/// its folder walked without following a link); then, or when nothing or something else is at its
/// place, or when its record does not read, the record goes: true. False, the record kept for a later
/// start, when the place cannot be looked at: its way crosses a file system that has not answered
/// `answers` (which asks nothing here: ask first), or the look failed.
bool settle(const LeftRestoreClaim& left, FileSystemAnswers& answers,
            const FileSystemCalls& calls = FileSystemCalls::system());

}  // namespace restore_claims

namespace json {
/// {"changed": {"nanoseconds", "seconds"}, "identity": FileIdentity, "path"}, all required.
template <>
struct Codec<RestoreClaim> {
    static Json encode(const RestoreClaim& value);
    static RestoreClaim decode(const Json& j);
};
}  // namespace json

}  // namespace tovra

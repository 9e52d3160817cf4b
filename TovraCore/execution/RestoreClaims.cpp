/*
 * Keeps, for each put back, a JSON record of the empty entry it claims, so that a later start can
 * take away a claim left by a killed process. `RestoreClaimRecord` names its file once, writes it
 * when `record` is called and unlinks it when destroyed. At start, `restore_claims::left` collects
 * every leftover record, and `settle` removes each claim still found as made and then drops its
 * record. `settle` relies on `answers` having been asked beforehand about the claim's path.
 */
#include "TovraCore/execution/RestoreClaims.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/Target.hpp"
#include "TovraCore/model/Uuid.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/FolderWalk.hpp"

namespace tovra {
namespace {

constexpr std::string_view kFileSuffix = ".json";

}  // namespace

// The random UUID keeps records of put backs that run at the same time apart:
// "<dataFolder>/restore-claim-<uuid>.json".
RestoreClaimRecord::RestoreClaimRecord(std::string dataFolder)
    : path_(std::move(dataFolder) + "/" + std::string(restore_claims::kFilePrefix) + Uuid::random().text() +
            std::string(kFileSuffix)) {
}

RestoreClaimRecord::~RestoreClaimRecord() {
    // Only a file this object wrote is unlinked, and the folder is synced only when the unlink
    // succeeded.
    if (written_ && ::unlink(path_.c_str()) == 0) {
        store_file::syncFolder(store_file::folderOf(path_));
    }
}

void RestoreClaimRecord::record(const std::string& path, const NameClaim& claim) {
    const auto text = json::encodeDocument(RestoreClaim{path, claim});
    // `written_` stays true once any write succeeded, so a later failed encoding or write still
    // leaves the earlier file to be removed.
    written_ = (text && store_file::writeFileAtomically(path_, *text)) || written_;
}

namespace restore_claims {

std::vector<LeftRestoreClaim> left(const std::string& dataFolder) {
    std::vector<LeftRestoreClaim> records;
    for (const std::string& name : FS::contentsOfDirectory(dataFolder)) {
        if (!name.starts_with(kFilePrefix) || !name.ends_with(kFileSuffix)) {
            continue;
        }
        const std::string file = dataFolder + "/" + name;
        const auto read = store_file::readWholeFile(file);
        // A record that does not read is kept with no claim, which `settle` then drops.
        records.push_back({file, read.status == store_file::ReadStatus::ok
                                     ? json::decodeDocument<RestoreClaim>(read.bytes)
                                     : std::nullopt});
    }
    // Sorting by path gives a fixed order whatever order the folder listing returns.
    std::sort(records.begin(), records.end(),
              [](const LeftRestoreClaim& a, const LeftRestoreClaim& b) { return a.file < b.file; });
    return records;
}

bool settle(const LeftRestoreClaim& left, FileSystemAnswers& answers, const FileSystemCalls& calls) {
    // Counts as settled even when the unlink fails; the record may then show up again at a later
    // start.
    const auto settled = [&left] {
        if (::unlink(left.file.c_str()) == 0) {
            store_file::syncFolder(store_file::folderOf(left.file));
        }
        return true;
    };
    // A record that does not read proves nothing of any entry.
    if (!left.claim || !isPlainAbsolutePath(left.claim->path)) {
        return settled();
    }
    const std::string& path = left.claim->path;
    if (!answers.hasAnsweredOnTheWay(path)) {
        return false;
    }
    // The claim was made in the folder walked without links; a way that leads elsewhere now holds it
    // no more.
    const FolderDescent descent = FolderDescent::walk(FS::parentPath(path));
    if (!descent.isComplete()) {
        // A missing or non-folder parent cannot hold the claim, so the record goes; any other
        // error keeps it.
        return descent.error() == ENOENT || descent.error() == ENOTDIR ? settled() : false;
    }
    switch (removeLeftClaim(descent.folder(), FS::lastPathComponent(path), left.claim->claim, calls)) {
        case LeftClaim::removed:
        case LeftClaim::gone:
        case LeftClaim::notTheClaim: return settled();
        case LeftClaim::unreadable: break;
    }
    return false;
}

}  // namespace restore_claims

namespace json {

Json Codec<RestoreClaim>::encode(const RestoreClaim& value) {
    return ObjectWriter{}
        .put("path", value.path)
        .put("identity", value.claim.identity)
        .put("changed", BirthTime{value.claim.changed.seconds, value.claim.changed.nanoseconds})
        .release();
}

RestoreClaim Codec<RestoreClaim>::decode(const Json& j) {
    const ObjectReader r{j};
    // A status change time has the form of a birth time.
    const auto changed = r.required<BirthTime>("changed");
    return RestoreClaim{
        r.required<std::string>("path"),
        NameClaim{r.required<FileIdentity>("identity"), FileTime{changed.seconds, changed.nanoseconds}}};
}

}  // namespace json
}  // namespace tovra

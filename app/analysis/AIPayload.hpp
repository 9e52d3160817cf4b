#pragma once

// The request body that tells the analysis service about one finding, how it is built, and which
// findings are offered an analysis at all.
//
// Building a payload reads the file system under the finding's path (one listing and one walk of at
// most 5,000 files) and nothing else, and may wait on a file system that may not answer (within its
// deadline); it uses no Qt object, so it runs on a worker thread.

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/engine/FTSWalker.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/platform/ProcessTable.hpp"

namespace tovra {
class FileSystemAnswers;
}

namespace tovra::app {

struct AIPayload {
    /// "en" or "tr".
    std::string language;
    /// The finding's title in English. Here, in the path, the technical name, the owner and the known
    /// facts every form of the home folder is written as "~" wherever it stands as a whole path (see
    /// `PathText::abbreviatingHomeInText`), so that neither leaves the machine.
    std::string title;
    std::string technicalName;
    /// The primary path from the home folder ("~/..."); a path elsewhere in full; or empty.
    std::string path;
    std::string category;
    std::string owner;
    std::string dataClass;
    std::string protection;
    /// Allocated bytes, else estimated reclaimable bytes, else logical bytes.
    std::optional<std::int64_t> sizeBytes;
    std::optional<std::int64_t> logicalBytes;
    /// ISO 8601, or empty.
    std::string lastModified;
    /// Regular files under a folder, at most `kMaxWalkedFiles`; absent for anything but a folder.
    std::optional<std::int64_t> fileCount;
    /// Names directly inside the folder, at most 40, only for folders whose children may be listed.
    std::vector<std::string> childNames;
    /// "ext: count" for the 12 most frequent extensions under a folder, or the bare extension of a file.
    std::vector<std::string> extensions;
    /// What the scan knows, in English, at most 12.
    std::vector<std::string> knownFacts;
    /// Application ids of running processes that match the owner's first word.
    std::vector<std::string> runningApps;

    static constexpr std::int64_t kMaxWalkedFiles = 5000;
    static constexpr std::size_t kMaxChildNames = 40;
    static constexpr std::size_t kMaxExtensions = 12;
    static constexpr std::size_t kMaxKnownFacts = 12;

    /// Builds the payload of `finding`. `language` is "en" or "tr"; `homes` is the user's home folder in
    /// each of its forms (`AppModel::homeForms`); `processes` is a fresh process listing. The walk ends after
    /// the 5,000th regular file or when `stopToken` asks. Never fails: what cannot be read only leaves
    /// members empty or absent. Bytes that are not UTF-8 become U+FFFD, so the payload it makes can always be
    /// encoded.
    ///
    /// Nothing on the finding's path is looked at before every file system that may not answer on its
    /// way has answered `answers` (the look's own, whose deadline it keeps; else answers of this payload's
    /// own with the default deadline, ended by `stopToken`): a path whose file system did not answer is
    /// unreadable, as one whose status cannot be read. Below the folder, the walk never looks at a mount
    /// point of a file system that may not answer.
    [[nodiscard]] static AIPayload make(const Finding& finding, const std::string& language,
                                        const std::vector<std::string>& homes, const ProcessTable& processes,
                                        std::stop_token stopToken = {}, FileSystemAnswers* answers = nullptr);

    /// Whether the names inside the folder `path` may be sent: anything inside the home folder's
    /// "Library" or a hidden folder of it (the home in any of its forms `homes`), and folders named like
    /// build outputs.
    [[nodiscard]] static bool shouldListChildren(std::string_view path,
                                                 const std::vector<std::string>& homes);

    /// The body as sent: compact JSON; absent when a text is not UTF-8 (which `make` never produces).
    [[nodiscard]] std::optional<std::string> compactJSON() const;
    /// The bytes of `compactJSON` indented for reading: one member per line, names sorted, slashes as
    /// they are, and each bidirectional control and each control character the JSON writer leaves as
    /// it is (DEL, C1, U+2028, U+2029) written as its escape ("\u202e"), so that no text turns the
    /// members after it around or breaks its line; it reads as the same JSON. Empty when there is no
    /// body.
    [[nodiscard]] std::string previewJSON() const;

    friend bool operator==(const AIPayload&, const AIPayload&) = default;
};

/// The per-entry step of the payload's walk: counts regular files and their extensions.
struct ExtensionTally {
    std::int64_t fileCount = 0;
    std::map<std::string, std::int64_t> counts;

    /// Counts a regular file under its lower-case extension ("(none)" without one), then stops the walk
    /// once `AIPayload::kMaxWalkedFiles` files are counted.
    FTSWalker::Decision visit(const FTSWalker::Entry& entry);

    /// "ext: count", most frequent first, at most `limit`.
    [[nodiscard]] std::vector<std::string> mostFrequent(std::size_t limit) const;
};

/// The extension of the path's last component the way `FS::deletingPathExtension` sees it ("" for
/// "Makefile", ".bashrc" and "file."), in lower case, cut as a name (`boundedName`).
[[nodiscard]] std::string lowerCaseExtension(std::string_view path);

/// Splits a text into words at every character that is neither a letter nor a number (Unicode);
/// empty words are dropped.
[[nodiscard]] std::vector<std::string> ownerWords(std::string_view text);

/// Whether a finding is offered the analysis card: its data class is unknown, its usage uncertain, it
/// has uncertainty notes, or it can only be analysed. (The card also needs a configured service.)
[[nodiscard]] bool offersAnalysis(const Finding& finding);

}  // namespace tovra::app

namespace tovra::json {

/// Lists and texts are always written; the three numbers only when present (missing or null reads as
/// absent).
template <>
struct Codec<app::AIPayload> {
    static Json encode(const app::AIPayload& value);
    static app::AIPayload decode(const Json& j);
};

}  // namespace tovra::json

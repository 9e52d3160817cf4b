#include "app/analysis/AIPayload.hpp"

#include <sys/stat.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <utility>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/AskRule.hpp"
#include "TovraCore/platform/DirectoryWalk.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/PathWalk.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/PathText.hpp"

namespace tovra::app {
namespace {

/// Folder names whose children may be listed wherever they are (compared exactly).
constexpr std::array<std::string_view, 9> kChildListingFolders{
    "node_modules", "Library", "obj", "bin", "Builds", "DerivedData", ".next", ".nuxt", ".turbo",
};

constexpr std::string_view kNoExtension = "(none)";

/// A text of the finding as it may leave the machine: each form of the home folder as "~", UTF-8, and
/// cut as the views cut a name or a line (the preview lays out every member it shows, and a name read
/// from a scanned file can be one word of a megabyte), before anything of it is copied.
std::string outgoing(std::string_view text, const std::vector<std::string>& homes, std::size_t limit) {
    return boundedText(FS::replacingInvalidUtf8(PathText::abbreviatingHomeInText(text, homes, limit)), limit);
}

/// A core text in English (facts and titles go to the service in English, whatever the user's language),
/// its arguments written from the home and cut before they are put in; then as `outgoing`.
std::string outgoingText(const LocalizedText& text, const std::vector<std::string>& homes,
                         std::size_t limit) {
    const LocalizedText shown = withPartsCut(text, limit, [&homes](std::string_view arg, std::size_t part) {
        return PathText::abbreviatingHomeInText(arg, homes, part);
    });
    return outgoing(Localizer::shared().stringInLanguage(shown, "en"), homes, limit);
}

/// Unicode-aware lower case of a text from the file system; malformed bytes become U+FFFD first.
QString lowerCased(std::string_view text) {
    return QString::fromStdString(FS::replacingInvalidUtf8(text)).toLower();
}

std::vector<std::string> knownFactsOf(const Finding& finding, const std::vector<std::string>& homes) {
    // Each part cut far enough past a line that the fact, cut as a line, reads as the whole fact cut.
    constexpr std::size_t kPart = kLineCharacters + kPartLookahead;
    const auto part = [&](const LocalizedText& text) { return outgoingText(text, homes, kPart); };
    std::vector<std::string> facts;
    for (const auto& evidence : finding.evidence) {
        if (facts.size() == AIPayload::kMaxKnownFacts) {
            break;
        }
        facts.push_back(part(evidence));
    }
    for (const auto& uncertainty : finding.uncertainty) {
        if (facts.size() == AIPayload::kMaxKnownFacts) {
            break;
        }
        facts.push_back("Uncertain: " + part(uncertainty));
    }
    for (const auto& row : finding.details) {
        if (facts.size() == AIPayload::kMaxKnownFacts) {
            break;
        }
        facts.push_back(part(row.label) + ": " + outgoing(row.value, homes, kPart));
    }
    if (finding.protectionReason && facts.size() < AIPayload::kMaxKnownFacts) {
        facts.push_back("Usage: " + part(*finding.protectionReason));
    }
    for (auto& fact : facts) {
        fact = outgoing(fact, homes, kLineCharacters);
    }
    return facts;
}

/// Application ids (as they are written) whose lower-case form contains the owner's first word, once
/// each and sorted; none when that word is shorter than three characters.
std::vector<std::string> runningAppsOf(const std::optional<std::string>& owner,
                                       const ProcessTable& processes) {
    // The first word of a name cut as names are.
    const auto words = ownerWords(lowerCased(boundedText(owner.value_or(""), kNameCharacters)).toStdString());
    if (words.empty()) {
        return {};
    }
    const QString word = QString::fromStdString(words.front());
    if (word.toUcs4().size() < 3) {
        return {};
    }
    std::set<std::string> matching;
    for (const auto& process : processes.processes) {
        if (!process.bundleID) {
            continue;
        }
        const std::string bundleID = FS::replacingInvalidUtf8(*process.bundleID);
        if (QString::fromStdString(bundleID).toLower().contains(word)) {
            // Cut as a name, but sent as it is written (a view shows its bidirectional controls).
            matching.insert(boundedText(bundleID, kNameCharacters));
        }
    }
    return {matching.begin(), matching.end()};
}

/// The mount points below `folder` of file systems that may not answer, which the walk does not even
/// look at: it stays on the folder's device, and the status of such a mount point is its file system's
/// root, which one that stopped answering never gives.
MountPointsNeverTouched mountsNeverLookedAt(const std::string& folder, const FileSystemAnswers::Table& table) {
    if (!table) {
        return {};
    }
    return std::make_shared<const MountsThatMayNotAnswer>(
        MountsThatMayNotAnswer{MountTable::mountPointsThatMayNotAnswerBelow(folder, *table), nullptr, {}});
}

}  // namespace

AIPayload AIPayload::make(const Finding& finding, const std::string& language,
                          const std::vector<std::string>& homes, const ProcessTable& processes,
                          std::stop_token stopToken, FileSystemAnswers* answers) {
    AIPayload payload;
    payload.language = language;
    payload.title = outgoingText(finding.title, homes, kNameCharacters);
    payload.technicalName = outgoing(finding.technicalName, homes, kNameCharacters);
    payload.category = std::string(storedText(finding.category));
    payload.owner = outgoing(finding.owner.value_or(""), homes, kNameCharacters);
    payload.dataClass = std::string(storedText(finding.dataClass));
    payload.protection = std::string(storedText(finding.protection));
    const auto& size = finding.size;
    payload.sizeBytes = size.allocatedBytes              ? size.allocatedBytes
                        : size.estimatedReclaimableBytes ? size.estimatedReclaimableBytes
                                                         : size.logicalBytes;
    payload.logicalBytes = size.logicalBytes;
    payload.lastModified = finding.lastModified ? formatIso8601(*finding.lastModified) : std::string();

    const std::string path = finding.primaryPath().value_or("");
    // A path from a stored session can be any length: cut as a value, its extension below as a name.
    payload.path =
        boundedText(FS::replacingInvalidUtf8(PathText::abbreviatingHome(path, homes, kValueCharacters)),
                    kValueCharacters);
    if (!path.empty()) {
        std::shared_ptr<FileSystemAnswers> ownAnswers;
        if (answers == nullptr) {
            ownAnswers = FileSystemAnswers::forThisProcess(AnswerDeadlines{}, stopToken);
            answers = ownAnswers.get();
        }
        // The status as lstat reads it (a link to a folder is not walked, and a FIFO or device is never
        // opened), by a walk that asks each file system that may not answer on the way before it looks
        // there: one that did not answer leaves the way unread.
        WalkRules asLstat;
        asLstat.lookup = NameLookup::inHeldFolder;
        asLstat.finalLink = FinalLink::kept;
        const auto reached = walkPath(path, AskRule(*answers, stopToken), asLstat);
        if (reached && !reached->reached.isUnread && reached->status && S_ISDIR(reached->status->st_mode)) {
            // Looked at where the way led, which the walk's mount points are named by.
            const std::string& folder = reached->reached.path;
            if (shouldListChildren(path, homes)) {
                auto names = FS::contentsOfDirectory(folder);
                if (names.size() > kMaxChildNames) {
                    names.resize(kMaxChildNames);
                }
                for (auto& name : names) {
                    name = FS::replacingInvalidUtf8(name);
                }
                payload.childNames = std::move(names);
            }
            ExtensionTally tally;
            FTSWalker::walk(
                folder, false,
                [&](const FTSWalker::Entry& entry) {
                    return stopToken.stop_requested() ? FTSWalker::Decision::stop : tally.visit(entry);
                },
                mountsNeverLookedAt(folder, answers->table()));
            payload.fileCount = tally.fileCount;
            payload.extensions = tally.mostFrequent(kMaxExtensions);
        } else if (auto extension = lowerCaseExtension(path); !extension.empty()) {
            payload.extensions = {std::move(extension)};
        }
    }

    payload.knownFacts = knownFactsOf(finding, homes);
    payload.runningApps = runningAppsOf(finding.owner, processes);
    return payload;
}

bool AIPayload::shouldListChildren(std::string_view path, const std::vector<std::string>& homes) {
    std::string_view relative = path;
    if (const auto rest = PathText::restAfterHome(path, homes); rest && !rest->empty()) {
        relative = rest->substr(1);
    }
    if (relative.starts_with("Library/") || relative.starts_with(".")) {
        return true;
    }
    const std::string name = FS::lastPathComponent(path);
    return std::find(kChildListingFolders.begin(), kChildListingFolders.end(), name) !=
           kChildListingFolders.end();
}

std::optional<std::string> AIPayload::compactJSON() const {
    try {
        return json::encode(*this).dump(-1, ' ', false, json::Json::error_handler_t::strict);
    } catch (const json::Json::exception&) {
        return std::nullopt;
    }
}

namespace {

/// How many bytes of `text` at `at` make a character that the preview writes as its escape, 0 for any
/// other: a bidirectional control (U+202A-U+202E, U+2066-U+2069, U+200E, U+200F, U+061C), which turns
/// the members after it around, or a control character that the JSON writer leaves as it is (DEL, C1,
/// the line and paragraph separators), which breaks or hides a line. `text` is valid UTF-8.
std::size_t escapedLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t n) {
        return at + n < text.size() ? static_cast<unsigned char>(text[at + n]) : 0U;
    };
    const unsigned lead = byte(0);
    if (lead == 0x7F) {
        return 1;
    }
    if ((lead == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) || (lead == 0xD8 && byte(1) == 0x9C)) {
        return 2;
    }
    if (lead == 0xE2 && byte(1) == 0x80) {
        const unsigned last = byte(2);
        return last == 0x8E || last == 0x8F || (last >= 0xA8 && last <= 0xAE) ? 3 : 0;
    }
    if (lead == 0xE2 && byte(1) == 0x81) {
        return byte(2) >= 0xA6 && byte(2) <= 0xA9 ? 3 : 0;
    }
    return 0;
}

/// `json` with each character of `escapedLength` written as its JSON escape ("\u202e"). Such characters
/// stand only inside strings, where the escape is the same text: the document reads as the same JSON.
std::string withInvisibleCharactersEscaped(std::string_view json) {
    std::string shown;
    shown.reserve(json.size());
    for (std::size_t at = 0; at < json.size();) {
        const std::size_t length = escapedLength(json, at);
        if (length == 0) {
            shown.push_back(json[at++]);
            continue;
        }
        // One, two or three bytes of UTF-8: seven, eleven or sixteen bits.
        const auto bits = [&](std::size_t n) { return static_cast<unsigned char>(json[at + n]) & 0x3FU; };
        const auto lead = static_cast<unsigned char>(json[at]);
        const unsigned code = length == 1   ? lead
                              : length == 2 ? ((lead & 0x1FU) << 6) | bits(1)
                                            : ((lead & 0x0FU) << 12) | (bits(1) << 6) | bits(2);
        constexpr std::string_view kHex = "0123456789abcdef";
        shown += "\\u";
        for (const int shift : {12, 8, 4, 0}) {
            shown.push_back(kHex[(code >> shift) & 0xFU]);
        }
        at += length;
    }
    return shown;
}

}  // namespace

std::string AIPayload::previewJSON() const {
    // Read back from the very bytes that are sent, so the preview can never show another body; a
    // character that would turn its line around or break it shows as its escape.
    const std::optional<std::string> body = compactJSON();
    return body ? withInvisibleCharactersEscaped(json::Json::parse(*body).dump(2)) : std::string();
}

FTSWalker::Decision ExtensionTally::visit(const FTSWalker::Entry& entry) {
    if (entry.info == FTSWalker::Info::file) {
        ++fileCount;
        const std::string extension = lowerCaseExtension(entry.name);
        ++counts[extension.empty() ? std::string(kNoExtension) : extension];
    }
    return fileCount >= AIPayload::kMaxWalkedFiles ? FTSWalker::Decision::stop
                                                   : FTSWalker::Decision::continueWalk;
}

std::vector<std::string> ExtensionTally::mostFrequent(std::size_t limit) const {
    std::vector<std::pair<std::string, std::int64_t>> ranked(counts.begin(), counts.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (ranked.size() > limit) {
        ranked.resize(limit);
    }
    std::vector<std::string> texts;
    texts.reserve(ranked.size());
    for (const auto& [extension, count] : ranked) {
        texts.push_back(extension + ": " + std::to_string(count));
    }
    return texts;
}

std::string lowerCaseExtension(std::string_view path) {
    // Split as `FS::deletingPathExtension` splits, without copying a name of any length.
    const auto slash = path.find_last_of('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot <= start) {
        return {};
    }
    // Cut before it is converted; lower case may lengthen a letter ("İ"), so it is cut once more.
    const std::string cut = boundedText(path.substr(dot + 1), kNameCharacters);
    return boundedText(lowerCased(cut).toStdString(), kNameCharacters);
}

std::vector<std::string> ownerWords(std::string_view text) {
    std::vector<std::string> words;
    QString word;
    for (const char32_t c : QString::fromStdString(FS::replacingInvalidUtf8(text)).toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            word.append(QString::fromUcs4(&c, 1));
        } else if (!word.isEmpty()) {
            words.push_back(word.toStdString());
            word.clear();
        }
    }
    if (!word.isEmpty()) {
        words.push_back(word.toStdString());
    }
    return words;
}

bool offersAnalysis(const Finding& finding) {
    return finding.dataClass == DataClass::unknown || finding.protection == ProtectionState::usageUncertain ||
           !finding.uncertainty.empty() || finding.operation == OperationKind::analyzeOnly;
}

}  // namespace tovra::app

namespace tovra::json {

Json Codec<app::AIPayload>::encode(const app::AIPayload& value) {
    return ObjectWriter()
        .put("language", value.language)
        .put("title", value.title)
        .put("technicalName", value.technicalName)
        .put("path", value.path)
        .put("category", value.category)
        .put("owner", value.owner)
        .put("dataClass", value.dataClass)
        .put("protection", value.protection)
        .put("sizeBytes", value.sizeBytes)
        .put("logicalBytes", value.logicalBytes)
        .put("lastModified", value.lastModified)
        .put("fileCount", value.fileCount)
        .put("childNames", value.childNames)
        .put("extensions", value.extensions)
        .put("knownFacts", value.knownFacts)
        .put("runningApps", value.runningApps)
        .release();
}

app::AIPayload Codec<app::AIPayload>::decode(const Json& j) {
    const ObjectReader reader(j);
    using Texts = std::vector<std::string>;
    return app::AIPayload{
        .language = reader.required<std::string>("language"),
        .title = reader.required<std::string>("title"),
        .technicalName = reader.required<std::string>("technicalName"),
        .path = reader.required<std::string>("path"),
        .category = reader.required<std::string>("category"),
        .owner = reader.required<std::string>("owner"),
        .dataClass = reader.required<std::string>("dataClass"),
        .protection = reader.required<std::string>("protection"),
        .sizeBytes = reader.optional<std::int64_t>("sizeBytes"),
        .logicalBytes = reader.optional<std::int64_t>("logicalBytes"),
        .lastModified = reader.required<std::string>("lastModified"),
        .fileCount = reader.optional<std::int64_t>("fileCount"),
        .childNames = reader.required<Texts>("childNames"),
        .extensions = reader.required<Texts>("extensions"),
        .knownFacts = reader.required<Texts>("knownFacts"),
        .runningApps = reader.required<Texts>("runningApps"),
    };
}

}  // namespace tovra::json

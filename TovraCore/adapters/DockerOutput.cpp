// The pure reading functions of DockerClient: the tool's JSON lines, size texts and prune summaries,
// the image-id check and build detection from the process list.

#include "TovraCore/adapters/DockerOutput.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "TovraCore/adapters/DockerClient.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {
namespace {

using json::Json;

// The executable names whose processes buildActivity looks at; only these are checked for the
// build words in kBuildArguments.
constexpr std::array<std::string_view, 5> kBuildProcessNames{"docker", "docker-buildx", "com.docker.cli",
                                                             "buildctl", "docker-compose"};
constexpr std::array<std::string_view, 4> kBuildArguments{"build", "bake", "builder", "buildx"};
// parseSize takes the first unit that the text ends with, so the order matters: "B" must come
// last, or "12MB" would match "B" and "12M" would fail as a number. The factors are decimal, so
// "1.5GB" gives 1.5 × 1e9 = 1500000000 bytes, and "kB" and "KB" both mean 1000.
constexpr std::array<std::pair<std::string_view, double>, 6> kSizeUnits{{
    {"TB", 1e12},
    {"GB", 1e9},
    {"MB", 1e6},
    {"kB", 1e3},
    {"KB", 1e3},
    {"B", 1.0},
}};

/// The value at `key` when it is a JSON string; every other type counts as missing.
std::optional<std::string> stringValue(const Json& object, const char* key) {
    // A key that is present but holds a number, null, array or object gives nullopt, the same as a
    // missing key, so callers never see a type error.
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

/// Length of the line break at `pos` (\n, \r, \v, \f, U+0085, U+2028, U+2029), or 0.
std::size_t lineBreakLength(std::string_view text, std::size_t pos) {
    // Callers keep pos below text.size(), so indexing here is in range; the single-byte breaks are
    // settled before any multi-byte prefix is tested.
    switch (text[pos]) {
        case '\n':
        case '\r':
        case '\v':
        case '\f': return 1;
        default: break;
    }
    // These are the two-byte and three-byte UTF-8 forms of the non-ASCII breaks listed above; each
    // returned length lets splitLines step over the whole sequence.
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("\xC2\x85")) {
        return 2;
    }
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
        return 3;
    }
    return 0;
}

/// The whole text as a finite, unsigned floating-point number. A sign is refused: no size the tool
/// prints has one, and a negative size would make a finding's figures lie.
std::optional<double> parseNumber(std::string_view text) {
    // std::from_chars accepts a leading '-' but not '+'; this check refuses both the same way.
    if (text.starts_with('+') || text.starts_with('-')) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "1.5x", and isfinite refuses the "inf" and "nan"
    // that from_chars would accept.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Empty lines are dropped because a piece is pushed only when pos > start, so "a\r\n\nb" gives
// {"a", "b"}. The returned views point into `text`, which must outlive them.
std::vector<std::string_view> DockerClient::splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (const std::size_t length = lineBreakLength(text, pos)) {
            if (pos > start) {
                lines.push_back(text.substr(start, pos - start));
            }
            pos += length;
            start = pos;
        } else {
            ++pos;
        }
    }
    // Text after the last break, or the whole text if it has no break, becomes the final line.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// With exceptions off, a line that is not valid JSON yields a discarded value, which is not an
// object. Such lines, and arrays or scalars, are skipped without error.
std::vector<Json> DockerClient::parseJSONLines(std::string_view text) {
    std::vector<Json> objects;
    for (const auto line : splitLines(text)) {
        Json value = Json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (value.is_object()) {
            objects.push_back(std::move(value));
        }
    }
    return objects;
}

// Only "Type" is required. Every other field is left unset (nullopt) when it is missing, is not a
// string, or does not parse.
std::optional<DockerDiskUsage> DockerClient::parseDiskUsageRecord(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto type = stringValue(object, "Type");
    if (!type) {
        return std::nullopt;
    }
    DockerDiskUsage record;
    record.type = std::move(*type);
    record.sizeBytes = parseSize(stringValue(object, "Size"));
    if (const auto reclaimable = stringValue(object, "Reclaimable")) {
        const std::string_view words = trimmed(*reclaimable, " ");
        // Only the first space-separated word is read, so a text such as "1.2GB (45%)" gives
        // 1200000000.
        record.reclaimableBytes = parseSize(words.substr(0, words.find(' ')));
    }
    // Each pair points at the field it fills, so both counts go through the same digits-only
    // parse.
    for (auto [key, field] :
         {std::pair{"TotalCount", &record.totalCount}, std::pair{"Active", &record.active}}) {
        if (const auto value = stringValue(object, key)) {
            *field = parseDecimalInteger(*value);
        }
    }
    return record;
}

std::optional<DockerImageInfo> DockerClient::parseImageRecord(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto id = stringValue(object, "ID");
    if (!id || !isValidImageID(*id)) {
        return std::nullopt;
    }
    DockerImageInfo image;
    image.id = std::move(*id);
    image.repository = stringValue(object, "Repository").value_or("<none>");
    image.tag = stringValue(object, "Tag").value_or("<none>");
    image.digest = stringValue(object, "Digest").value_or("<none>");
    image.sizeBytes = parseSize(stringValue(object, "Size"));
    image.createdAt = stringValue(object, "CreatedAt").value_or("");
    if (image.repository != "<none>" && image.tag != "<none>") {
        image.names.push_back(image.repository + ":" + image.tag);
    }
    return image;
}

// Lines that are not objects or lack a "Type" string are skipped, so the result may be shorter
// than the output.
std::vector<DockerDiskUsage> DockerClient::parseDiskUsageReport(std::string_view text) {
    std::vector<DockerDiskUsage> records;
    for (const auto& object : parseJSONLines(text)) {
        if (auto record = parseDiskUsageRecord(object)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

// positions maps each id to its index in images, so the result keeps the order of first
// appearance. Later lines for that id add only names not already present; their size, digest and
// date are ignored. For example, lines for one id with tags a:1 and b:2 give one record with names
// {a:1, b:2}.
std::vector<DockerImageInfo> DockerClient::parseImageList(std::string_view text) {
    std::vector<DockerImageInfo> images;
    // The tool prints one line per name of an image; the first line makes the record.
    std::map<std::string, std::size_t> positions;
    for (const auto& object : parseJSONLines(text)) {
        auto image = parseImageRecord(object);
        if (!image) {
            continue;
        }
        const auto [position, added] = positions.try_emplace(image->id, images.size());
        if (added) {
            images.push_back(std::move(*image));
            continue;
        }
        auto& names = images[position->second].names;
        for (auto& name : image->names) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(std::move(name));
            }
        }
    }
    return images;
}

// Blank means spaces and tabs only. The result is true as soon as any line is an object, even
// after lines that are not, and true for empty or all-blank text. It is false only when non-blank
// lines exist and none of them is an object.
bool DockerClient::isJSONListing(std::string_view text) {
    bool blank = true;
    for (const auto line : splitLines(text)) {
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            continue;
        }
        if (Json::parse(line, nullptr, /*allow_exceptions=*/false).is_object()) {
            return true;
        }
        blank = false;
    }
    return blank;
}

// The whole text must be one object. A missing or null RepoTags or RepoDigests counts as empty,
// but a non-array, or any entry that is not a valid name, rejects the whole result instead of
// dropping that entry.
std::optional<DockerImageReferences> DockerClient::parseImageReferences(std::string_view text) {
    // The parser itself skips JSON's white space (the line break after the object) at either end.
    const Json object = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    DockerImageReferences references;
    const auto id = stringValue(object, "Id");
    if (!id || !isValidImageID(*id)) {
        return std::nullopt;
    }
    references.id = *id;
    for (auto [key, names] :
         {std::pair{"RepoTags", &references.tags}, std::pair{"RepoDigests", &references.digests}}) {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null()) {
            continue;
        }
        if (!found->is_array()) {
            return std::nullopt;
        }
        for (const auto& name : *found) {
            if (!name.is_string() || !isValidImageName(name.get_ref<const std::string&>())) {
                return std::nullopt;
            }
            names->push_back(name.get<std::string>());
        }
    }
    return references;
}

// The id must be exactly "sha256:" plus 64 lowercase hex digits, 71 characters in all. Uppercase
// hex or a short digest is refused.
bool DockerClient::isValidImageID(std::string_view id) {
    constexpr std::string_view prefix = "sha256:";
    if (!id.starts_with(prefix) || id.size() != prefix.size() + 64) {
        return false;
    }
    return id.substr(prefix.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The name must be 1 to 512 bytes and start with a letter, a digit or '['. Every byte must be an
// ASCII letter or digit or one of "._-/:@[]", so any byte at or above 0x80 fails.
bool DockerClient::isValidImageName(std::string_view name) {
    constexpr std::string_view kAlphanumerics =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // An IPv6 registry host begins with "[".
    return !name.empty() && name.size() <= 512 &&
           (kAlphanumerics.find(name.front()) != std::string_view::npos || name.front() == '[') &&
           std::all_of(name.begin(), name.end(), [&](char c) {
               return kAlphanumerics.find(c) != std::string_view::npos ||
                      std::string_view("._-/:@[]").find(c) != std::string_view::npos;
           });
}

// The digit check refuses signs, spaces and empty text before from_chars runs. A value past the
// int64 maximum, such as "9223372036854775808", fails with result_out_of_range.
std::optional<std::int64_t> DockerClient::parseDecimalInteger(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Text with no unit falls through to the integer parse: "512" gives 512, but "1.5" fails on the
// '.'. "N/A" and blank text give nullopt.
std::optional<std::int64_t> DockerClient::parseSize(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view value = trimmed(*text, " \t");
    if (value.empty() || value == "N/A") {
        return std::nullopt;
    }
    for (const auto& [unit, factor] : kSizeUnits) {
        if (!value.ends_with(unit)) {
            continue;
        }
        const auto number = parseNumber(value.substr(0, value.size() - unit.size()));
        if (!number) {
            return std::nullopt;
        }
        // The fraction of a byte is cut off: "1.0005kB" gives 1000.5, which becomes 1000.
        const double bytes = std::trunc(*number * factor);
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        constexpr double kLimit = 9223372036854775808.0;
        if (!std::isfinite(bytes) || bytes >= kLimit) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(bytes);
    }
    return parseDecimalInteger(value);
}

// Only the first line whose first five characters are "total" in any case is used. For "Total
// reclaimed space: 1.2GB", the last piece "1.2GB" gives 1200000000. If that piece does not parse,
// the result is nullopt and later lines are not tried.
std::optional<std::int64_t> DockerClient::parsePrunedTotal(std::string_view text) {
    for (const auto line : splitLines(text)) {
        std::string head(line.substr(0, 5));
        for (char& c : head) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (head != "total") {
            continue;
        }
        // Trimming the separators first keeps a trailing colon or space from leaving an empty last
        // piece.
        const std::string_view pieces = trimmed(line, ": \t");
        if (pieces.empty()) {
            return std::nullopt;
        }
        const auto lastSeparator = pieces.find_last_of(": \t");
        return parseSize(lastSeparator == std::string_view::npos ? pieces : pieces.substr(lastSeparator + 1));
    }
    return std::nullopt;
}

std::string DockerClient::failureText(std::string_view standardError) {
    std::string_view text = trimmed(standardError, blanks);
    // A notice such as the legacy builder's deprecation paragraph says nothing about this failure.
    if (text.starts_with("DEPRECATED:")) {
        // Everything up to the first blank line is dropped. If the notice has no blank line,
        // nothing is left.
        const auto end = text.find("\n\n");
        text = end == std::string_view::npos ? std::string_view() : trimmed(text.substr(end), blanks);
    }
    const auto lines = splitLines(text);
    // When a usage hint appears on any line, only the first line is kept, since the lines after it
    // are the tool's help text rather than the cause.
    const bool usageFollows = std::any_of(lines.begin(), lines.end(), [](std::string_view line) {
        line = trimmed(line, blanks);
        return line.starts_with("Usage:") || line.starts_with("See 'docker") ||
               line.starts_with("Run 'docker");
    });
    if (usageFollows && !lines.empty()) {
        text = lines.front();
    }
    return std::string(trimmed(text, blanks));
}

// The results are appended to `removal` and never cleared, so repeated calls add up. After the
// first "Deleted:" line, further deletions are ignored until the next "Untagged:" line, so only
// the first deletion shows which image the untagged names belonged to.
void DockerClient::readRemoval(std::string_view output, const std::vector<std::string>& names,
                               const std::string& id, DockerImageRemoval& removal) {
    constexpr std::string_view untagged = "Untagged: ";
    constexpr std::string_view deleted = "Deleted: ";
    // The last of `names` untagged since the last deletion, and whether the lines since it are
    // deletions (of one image and what went with it).
    std::optional<std::string> lastName;
    bool deleting = false;
    for (const auto raw : splitLines(output)) {
        const std::string_view line = trimmed(raw, blanks);
        if (line.starts_with(untagged)) {
            deleting = false;
            const std::string name(trimmed(line.substr(untagged.size()), blanks));
            if (std::find(names.begin(), names.end(), name) != names.end() &&
                std::find(removal.namesRemoved.begin(), removal.namesRemoved.end(), name) ==
                    removal.namesRemoved.end()) {
                removal.namesRemoved.push_back(name);
                // lastName moves only when a name is newly recorded, so a name untagged twice does
                // not become the name attached to a later deletion.
                lastName = name;
            }
        } else if (line.starts_with(deleted) && !deleting) {
            const std::string_view image = trimmed(line.substr(deleted.size()), blanks);
            // Only the most recent name moves. For example, "Untagged: a:1" followed by "Deleted:
            // sha256:X", where X is not `id`, leaves a:1 out of namesRemoved and adds {a:1, X} to
            // othersDeleted.
            if (lastName && image != id) {
                // The name stood for this other image when it went, not for `id`.
                std::erase(removal.namesRemoved, *lastName);
                removal.othersDeleted.push_back({*lastName, std::string(image)});
            }
            lastName.reset();
            deleting = true;
        }
    }
}

std::string DockerClient::namesText(const std::vector<std::string>& names) {
    // Joined only as far as can be shown: an image may have any number of names.
    constexpr std::size_t kJoinedBytes = namesTextLength * 8;
    std::string joined;
    bool whole = true;
    for (const auto& name : names) {
        // The size is checked before each append, so joined can pass the cap by at most one name
        // and its separator before the loop stops.
        if (joined.size() > kJoinedBytes) {
            whole = false;
            break;
        }
        joined += (joined.empty() ? "" : ", ") + name;
    }
    if (!whole) {
        // Names left out end in "…" too: the cut leaves it out with the rest, unless the marks it drops
        // from a name made room for it.
        joined += "\u2026";
    }
    return boundedText(FS::replacingInvalidUtf8(joined), namesTextLength);
}

// With "host:5000/app:1", the last colon comes after the last slash, so the result is
// "host:5000/app". With "host:5000/app", the colon comes before the slash, so the name is returned
// whole. With "app@sha256:…", the result is the part before '@'.
std::string_view DockerImageReferences::repositoryOf(std::string_view name) {
    if (const auto at = name.find('@'); at != std::string_view::npos) {
        return name.substr(0, at);
    }
    // A tag follows the last colon after the last slash; a colon before it belongs to a registry port.
    const auto slash = name.rfind('/');
    const auto colon = name.rfind(':');
    return colon != std::string_view::npos && (slash == std::string_view::npos || colon > slash)
               ? name.substr(0, colon)
               : name;
}

// kept is the repository of the first tag, or of the first digest when there are no tags. The
// result holds every tag but the first, plus each digest whose repository is neither kept nor that
// of any tag. For example, tags {a:1, a:2, b:1} with digests {a@…, c@…} give {a:2, b:1, c@…}.
std::vector<std::string> DockerImageReferences::namesBeforeID() const {
    const std::string_view kept = !tags.empty()      ? repositoryOf(tags.front())
                                  : !digests.empty() ? repositoryOf(digests.front())
                                                     : std::string_view();
    std::vector<std::string> names(tags.empty() ? tags.end() : tags.begin() + 1, tags.end());
    for (const auto& digest : digests) {
        const std::string_view repository = repositoryOf(digest);
        // A repository's digest names go with its last tag.
        const bool goesWithATag = std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
            return repositoryOf(tag) == repository;
        });
        if (repository != kept && !goesWithATag) {
            names.push_back(digest);
        }
    }
    return names;
}

// Tags come first, then digests, each in stored order and without removing duplicates.
std::vector<std::string> DockerImageReferences::allNames() const {
    std::vector<std::string> names = tags;
    names.insert(names.end(), digests.begin(), digests.end());
    return names;
}

// Processes with no executable name, or a name not in the list, are skipped. Unknown arguments set
// uncertain, and an argument found in kBuildArguments sets building. Both flags can end up true.
DockerBuildActivity DockerClient::buildActivity(const std::vector<ProcessInfoSnapshot>& processes) {
    DockerBuildActivity activity;
    for (const auto& process : processes) {
        const auto name = process.executableName();
        if (!name || !contains(kBuildProcessNames, *name)) {
            continue;
        }
        if (!process.arguments) {
            activity.uncertain = true;
        } else if (std::any_of(
                       process.arguments->begin(), process.arguments->end(),
                       [](const std::string& argument) { return contains(kBuildArguments, argument); })) {
            activity.building = true;
        }
    }
    return activity;
}

}  // namespace tovra

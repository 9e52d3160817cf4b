/*
 * Lists the numeric entries of a procfs tree and turns each process's exe link,
 * root/.flatpak-info, cmdline and cwd link into a snapshot. readTable gathers every pid first and
 * then calls snapshotOf for each one. snapshotOf reads the exe link, and the app id if asked for,
 * before it decides whether to read the rest, because the interest is matched against the
 * executable path. The text parsers are public functions that take plain bytes.
 */
#include "TovraCore/platform/ProcFS.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <memory>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra::ProcFS {
namespace {

// Caps handed to FS::readDataFile, which refuses larger files, so an oversized cmdline or info
// file yields nothing instead of an unbounded read.
constexpr std::size_t kMaxCommandLineBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxFlatpakInfoBytes = 64 * 1024;
constexpr std::string_view kDeletedSuffix = " (deleted)";

// Only a whole name that parses as an int32 of at least 1 counts: "self", "12a", "0", "-5" and
// numbers too big for int32 are skipped.
std::optional<std::int32_t> parsePid(std::string_view name) {
    std::int32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc{} || end != name.data() + name.size() || pid < 1) {
        return std::nullopt;
    }
    return pid;
}

// readlink neither NUL-terminates nor reports truncation, so a result that fills the whole buffer
// may be cut short. The buffer therefore doubles (4096, 8192, …) until the text fits with room to
// spare.
std::optional<std::string> readLink(const std::string& path) {
    std::string buffer(4096, '\0');
    while (true) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool isAppIDCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

/// One process read as `interest` asks (everything when there is none).
ProcessInfoSnapshot snapshotOf(const std::string& procRoot, std::int32_t pid,
                               const ProcessInterest* interest) {
    ProcessInfoSnapshot snapshot;
    snapshot.pid = pid;
    // An empty interest reads nothing, not even the exe link, so the snapshot holds only the pid.
    if (interest != nullptr && interest->isEmpty()) {
        return snapshot;
    }
    const std::string base = procRoot + "/" + std::to_string(pid);
    if (const auto exe = readLink(base + "/exe")) {
        snapshot.executablePath = FS::replacingInvalidUtf8(executablePathFromLink(*exe));
    }
    // The file lies in the process's own root; the reader refuses links, FIFOs and oversized files.
    if (interest == nullptr || interest->applicationIDs) {
        if (const auto info = FS::readDataFile(base + "/root/.flatpak-info", kMaxFlatpakInfoBytes)) {
            snapshot.bundleID = parseFlatpakAppID(*info);
        }
    }
    // A process is read whole when there is no interest, when it proved to have an app id, or when
    // its executable matches the interest. An unreadable exe link with no app id stops the reading
    // here.
    const bool wanted = interest == nullptr || snapshot.bundleID ||
                        (snapshot.executablePath && interest->wantsExecutable(*snapshot.executablePath));
    if (!wanted) {
        return snapshot;
    }
    if (const auto cmdline = FS::readDataFile(base + "/cmdline", kMaxCommandLineBytes)) {
        snapshot.arguments = parseCommandLine(*cmdline);
    }
    if (const auto cwd = readLink(base + "/cwd")) {
        snapshot.workingDirectory = FS::replacingInvalidUtf8(*cwd);
    }
    return snapshot;
}

ProcessTable readTable(const std::string& procRoot, const ProcessInterest* interest) {
    ProcessTable table;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(procRoot.c_str()), &::closedir);
    if (!dir) {
        table.listed = false;
        return table;
    }
    std::vector<std::int32_t> pids;
    while (true) {
        // errno is cleared before each readdir because a null entry alone does not tell the end of
        // the listing from an error.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            // A table read only in part would hide running processes: it counts as not listed.
            if (errno != 0) {
                table.listed = false;
                return table;
            }
            break;
        }
        if (const auto pid = parsePid(entry->d_name)) {
            pids.push_back(*pid);
        }
    }
    if (pids.empty()) {
        table.listed = false;
        return table;
    }
    table.processes.reserve(pids.size());
    // A process that ended after it was listed still gets a snapshot: its reads fail, so it holds
    // only its pid.
    for (const std::int32_t pid : pids) {
        table.processes.push_back(snapshotOf(procRoot, pid, interest));
    }
    return table;
}

}  // namespace

ProcessTable readProcessTable(const std::string& procRoot) {
    return readTable(procRoot, nullptr);
}

ProcessTable readProcessTable(const std::string& procRoot, const ProcessInterest& interest) {
    return readTable(procRoot, &interest);
}

// Each NUL ends one argument, and empty strings between NULs are kept. For example, "a\0b\0" gives
// "a","b", "a\0\0" gives "a","", and "a\0b" keeps the unterminated "b".
std::vector<std::string> parseCommandLine(std::string_view bytes) {
    std::vector<std::string> arguments;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        arguments.push_back(FS::replacingInvalidUtf8(bytes.substr(0, end)));
        if (end == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(end + 1);
    }
    return arguments;
}

std::optional<std::string> ownExecutablePath() {
    const auto target = readLink("/proc/self/exe");
    return target ? std::optional<std::string>(executablePathFromLink(*target)) : std::nullopt;
}

std::string executablePathFromLink(std::string_view target) {
    // Only one trailing " (deleted)" is removed; a path that contains it anywhere else is left as
    // it is.
    if (target.ends_with(kDeletedSuffix)) {
        target.remove_suffix(kDeletedSuffix.size());
    }
    return std::string(target);
}

std::optional<std::string> parseFlatpakAppID(std::string_view info) {
    bool inApplication = false;
    while (!info.empty()) {
        const auto end = info.find('\n');
        const std::string_view line = trimmed(info.substr(0, end));
        // The last line may lack a newline; npos then empties the input and ends the loop after
        // that line.
        info = end == std::string_view::npos ? std::string_view{} : info.substr(end + 1);
        // Each group header decides whether the following keys belong to [Application], so a
        // "name" key in any other group is ignored.
        if (line.starts_with('[')) {
            inApplication = line == "[Application]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inApplication || eq == std::string_view::npos || trimmed(line.substr(0, eq)) != "name") {
            continue;
        }
        const std::string_view value = trimmed(line.substr(eq + 1));
        // The first "name" key of the group decides: an empty, over-255-byte or badly formed value
        // gives no id, and no later key is tried.
        if (value.empty() || value.size() > 255 ||
            !std::all_of(value.begin(), value.end(), isAppIDCharacter)) {
            return std::nullopt;
        }
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace tovra::ProcFS

/*
 * Runs one of a small set of allowed tools as a child process and gathers its output under a byte
 * limit and a time limit. An executable is used only if its resolved path is a regular, executable
 * file owned by root or the current user and not writable by group or others, with every folder up
 * to "/" passing a similar check. The child gets a small environment: a few passed variables and a
 * fixed PATH. run polls the child, moves from SIGTERM to SIGKILL on timeout or cancellation, and
 * decodes both streams as UTF-8 with replacement characters.
 */
#include "TovraCore/adapters/ProcessCommandRunner.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "TovraCore/platform/ChildProcess.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

using Clock = std::chrono::steady_clock;

// Passed to each readAvailable call in the run loop, so stop requests and the deadline are looked
// at once per pass.
constexpr std::chrono::milliseconds kPollInterval{50};
/// How long a stopped child gets before SIGKILL, and how long the pipes are read after it ended.
constexpr std::chrono::seconds kGracePeriod{2};
/// Longer limits are treated as this one; it keeps the deadline arithmetic finite.
constexpr double kLongestTimeoutSeconds = 1e7;

// Only these are copied from the parent, and only when set; everything else in the parent's
// environment is dropped.
constexpr std::array<const char*, 5> kPassedVariables{"HOME", "USER", "LOGNAME", "TMPDIR", "LANG"};
constexpr const char* kFixedPath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin";
constexpr const char* kDockerHints = "DOCKER_CLI_HINTS=false";

bool ownedByRootOrUser(const struct stat& st) {
    return st.st_uid == 0 || st.st_uid == ::getuid();
}

bool writableByGroupOrOthers(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A group- or world-writable folder passes only with the sticky bit, under which others cannot
// rename or remove entries they do not own.
bool isTrustedFolder(const std::string& path) {
    const auto st = FS::lstat(path);
    return st && S_ISDIR(st->st_mode) && ownedByRootOrUser(*st) &&
           (!writableByGroupOrOthers(*st) || (st->st_mode & S_ISVTX));
}

/// UTF-8 with every maximal ill-formed subpart replaced by one U+FFFD.
std::string decodeLossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // For E0 the second byte must be at least A0 and for ED at most 9F, which excludes
            // overlong forms and surrogates; F0 and F4 bound the four-byte range the same way.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // Consume the longest valid prefix of the sequence; it is either complete or one bad subpart.
        std::size_t consumed = 1;
        // Example: "\xE0\x80" stops at 80, which is below A0, so E0 becomes one U+FFFD; 80 then
        // fits no lead range and gets its own, two in all. A truncated "\xE2\x82" at the end
        // consumes both bytes and gives one.
        for (int k = 1; k < length && i + consumed < bytes.size(); ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + consumed]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                break;
            }
            ++consumed;
        }
        if (length > 0 && consumed == static_cast<std::size_t>(length)) {
            text.append(bytes.substr(i, consumed));
        } else {
            text.append(kReplacement);
        }
        i += consumed;
    }
    return text;
}

/// The output of one run: the first `limit` bytes of each stream, and whether anything was dropped.
class OutputCollector {
public:
    // A negative limit is treated as 0, so any output at all sets the truncated flag.
    explicit OutputCollector(std::int64_t limit)
        : limit_(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0))) {}

    void append(ChildProcess::Stream stream, std::string_view data) {
        std::string& kept = stream == ChildProcess::Stream::standardOutput ? out_ : err_;
        // With a limit of 10, 8 bytes kept and 5 arriving, room is 2: two bytes are kept and the
        // result is marked truncated. Each stream has its own limit; the flag is shared.
        const std::size_t room = limit_ > kept.size() ? limit_ - kept.size() : 0;
        if (data.size() > room) {
            truncated_ = true;
        }
        kept.append(data.substr(0, std::min(room, data.size())));
    }

    [[nodiscard]] CommandResult result(std::int32_t exitStatus, bool timedOut,
                                       std::optional<int> endingSignal) const {
        // Decoding runs once, on the cut bytes, so a multi-byte character split by the limit
        // becomes one replacement character.
        CommandResult result{exitStatus, decodeLossy(out_), decodeLossy(err_), truncated_, timedOut};
        result.endingSignal = endingSignal;
        return result;
    }

private:
    std::size_t limit_;
    std::string out_;
    std::string err_;
    bool truncated_ = false;
};

Clock::duration clampedTimeout(CommandTimeout timeout) {
    // Zero, negative and NaN timeouts all become 0, so the deadline has passed by the first check;
    // very long or infinite ones stop at the cap.
    const double seconds =
        std::clamp(timeout.count() > 0 ? timeout.count() : 0.0, 0.0, kLongestTimeoutSeconds);
    return std::chrono::duration_cast<Clock::duration>(CommandTimeout(seconds));
}

}  // namespace

const ProcessCommandRunner::CandidateTable& ProcessCommandRunner::vettedLocations() {
    // With this table tmutil has no candidate paths, so executablePath never finds it.
    static const CandidateTable table{
        {AllowedTool::docker, {"/usr/bin/docker", "/usr/local/bin/docker"}},
        {AllowedTool::tmutil, {}},
    };
    return table;
}

ProcessCommandRunner::ProcessCommandRunner(std::int64_t outputLimit)
    : ProcessCommandRunner(outputLimit, vettedLocations()) {
}

ProcessCommandRunner::ProcessCommandRunner(std::int64_t outputLimit, CandidateTable candidates)
    : outputLimit_(outputLimit), candidates_(std::move(candidates)) {
}

std::optional<std::string> ProcessCommandRunner::trustedExecutable(const std::string& candidate) {
    // Links are resolved first so the checks apply to the file that would run; argv[0] later gets
    // this resolved path too.
    const auto resolved = FS::canonicalPath(candidate);
    if (!resolved) {
        return std::nullopt;
    }
    const auto st = FS::lstat(*resolved);
    if (!st || !S_ISREG(st->st_mode) || !ownedByRootOrUser(*st) || writableByGroupOrOthers(*st) ||
        ::access(resolved->c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    // Whoever can change a folder on the way can swap the executable.
    for (std::string folder = FS::parentPath(*resolved);; folder = FS::parentPath(folder)) {
        if (!isTrustedFolder(folder)) {
            return std::nullopt;
        }
        if (folder == "/") {
            break;
        }
    }
    return resolved;
}

std::optional<std::string> ProcessCommandRunner::executablePath(AllowedTool tool) const {
    const auto found = candidates_.find(tool);
    if (found == candidates_.end()) {
        return std::nullopt;
    }
    for (const auto& candidate : found->second) {
        if (auto path = trustedExecutable(candidate)) {
            return path;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ProcessCommandRunner::childEnvironment() {
    std::vector<std::string> environment;
    for (const char* name : kPassedVariables) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    environment.emplace_back(kFixedPath);
    environment.emplace_back(kDockerHints);
    return environment;
}

CommandOutcome<CommandResult> ProcessCommandRunner::run(AllowedTool tool,
                                                        const std::vector<std::string>& arguments,
                                                        CommandTimeout timeout, std::stop_token stop) const {
    const auto path = executablePath(tool);
    if (!path) {
        // The tool lookup comes before the cancellation check, so a missing tool is reported even
        // for a cancelled run.
        return CommandError::toolNotFound(std::string(storedText(tool)));
    }
    if (stop.stop_requested()) {
        return CommandError::cancelled();
    }
    std::vector<std::string> argv{*path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto spawned = ChildProcess::spawn(*path, argv, childEnvironment());
    if (const auto* error = std::get_if<std::error_code>(&spawned)) {
        return CommandError::launchFailed(error->message());
    }
    ChildProcess& child = std::get<ChildProcess>(spawned);

    OutputCollector output(outputLimit_);
    const ChildProcess::OutputSink sink = [&output](ChildProcess::Stream stream, std::string_view data) {
        output.append(stream, data);
    };
    const auto deadline = Clock::now() + clampedTimeout(timeout);
    bool timedOut = false;
    std::optional<Clock::time_point> stoppedAt;
    bool killed = false;
    std::optional<Clock::time_point> endedAt;
    // Before the child ends, cancellation or the deadline sends SIGTERM once and SIGKILL follows
    // if the child still runs after the grace period; after it ends, reading goes on until the
    // pipes close.
    while (true) {
        child.readAvailable(kPollInterval, sink);
        const auto now = Clock::now();
        if (!endedAt && child.hasEnded()) {
            endedAt = now;
        }
        if (endedAt) {
            if (!child.isOutputOpen()) {
                break;
            }
            // Something the child started still holds the pipes: give it a bounded time, then end it.
            if (stop.stop_requested() || now - *endedAt >= kGracePeriod) {
                child.signalGroup(SIGKILL);
                // A last read with no wait collects what was already buffered before the loop
                // ends.
                child.readAvailable(std::chrono::milliseconds(0), sink);
                break;
            }
            continue;
        }
        if (!stoppedAt) {
            const bool cancelled = stop.stop_requested();
            if (cancelled || now >= deadline) {
                // When cancellation and the deadline coincide, the run counts as cancelled, not
                // timed out.
                timedOut = !cancelled;
                child.signalGroup(SIGTERM);
                stoppedAt = now;
            }
        } else if (!killed && now - *stoppedAt >= kGracePeriod) {
            child.signalGroup(SIGKILL);
            killed = true;
        }
    }
    const int status = child.reap();
    // A stop request seen here makes the run cancelled even if the child finished on its own; a
    // timed-out run still returns its partial output.
    if (!timedOut && stop.stop_requested()) {
        return CommandError::cancelled();
    }
    return output.result(status, timedOut, child.endingSignal());
}

}  // namespace tovra

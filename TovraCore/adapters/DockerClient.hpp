#pragma once

// The only code that talks to Docker. It never opens the engine's socket itself: every request is one
// run of the `docker` tool through a CommandRunning, pointed explicitly ("-H unix://...") at the local
// engine socket, whatever Docker context the user has selected.

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "TovraCore/adapters/DockerOutput.hpp"
#include "TovraCore/engine/CommandRunning.hpp"
#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/model/JsonFwd.hpp"

namespace tovra {

/// The outcome of the engine probe.
struct DockerState {
    enum class Kind {
        /// The engine answered with a supported server version.
        available,
        /// The engine answered, but its major version is below 23 or cannot be read.
        unsupportedVersion,
        /// No trusted `docker` executable.
        toolMissing,
        /// No socket, or the engine did not answer.
        engineNotRunning,
        /// The socket path holds something other than a socket owned by this user or by root.
        socketUntrusted,
    };

    Kind kind = Kind::engineNotRunning;
    /// The server version as read, for `available` and `unsupportedVersion`; empty otherwise.
    std::string version;

    [[nodiscard]] static DockerState available(std::string version) {
        return {Kind::available, std::move(version)};
    }
    [[nodiscard]] static DockerState unsupportedVersion(std::string version) {
        return {Kind::unsupportedVersion, std::move(version)};
    }
    [[nodiscard]] static DockerState toolMissing() { return {Kind::toolMissing, {}}; }
    [[nodiscard]] static DockerState engineNotRunning() { return {Kind::engineNotRunning, {}}; }
    [[nodiscard]] static DockerState socketUntrusted() { return {Kind::socketUntrusted, {}}; }

    friend bool operator==(const DockerState&, const DockerState&) = default;
};

/// A Docker client over a runner and a home folder. It holds no lock and no cache and may be copied
/// and used from any thread; the runner must outlive it. Every operation runs its commands one after
/// the other, once each. Cancellation reaches it through the runner: an operation whose run was
/// cancelled always fails with `CommandError::cancelled()`, never with another outcome.
class DockerClient {
public:
    static constexpr int minimumServerMajorVersion = 23;

    /// The texts of the failures the client reports itself.
    static constexpr std::string_view invalidImageIDText = "invalid image id";
    static constexpr std::string_view timedOutText = "timed out";
    static constexpr std::string_view truncatedText = "output truncated";
    static constexpr std::string_view unexpectedContainerIDText = "unexpected container id";

    /// A client over the engine sockets of `defaultSocketCandidates(home, getuid())`.
    DockerClient(const CommandRunning& runner, std::string home);
    /// A client over other socket locations (tests); `rootlessSocket` is the one among them that a
    /// rootless engine of this user listens on, if any.
    DockerClient(const CommandRunning& runner, std::string home, std::vector<std::string> socketCandidates,
                 std::optional<std::string> rootlessSocket = std::nullopt);

    /// The desktop engine's socket under `home`, the rootless engine's (`rootlessSocketPath`), and the
    /// system engine's, in that order.
    [[nodiscard]] static std::vector<std::string> defaultSocketCandidates(const std::string& home, uid_t uid);
    /// Where the user's rootless engine listens: /run/user/<uid>/docker.sock.
    [[nodiscard]] static std::string rootlessSocketPath(uid_t uid);

    [[nodiscard]] const std::string& home() const { return home_; }

    /// The first socket candidate that exists (without following a final link), else the first one.
    [[nodiscard]] std::string socketPath() const;
    /// Whether `socketPath()` is the user's own rootless engine (the engine Docker's "rootless"
    /// context names).
    [[nodiscard]] bool usesRootlessEngine() const;
    /// "-H" and "unix://" + `socketPath()`; they stand first in every command.
    [[nodiscard]] std::vector<std::string> hostArguments() const;
    /// The desktop engine's virtual disk image (the client never touches it).
    [[nodiscard]] std::string dockerRawPath() const;

    /// "currentContext" of ~/.docker/config.json when it is a string; absent when the file is missing,
    /// unreadable, not a regular file or not a JSON object. Nothing else of the file is kept.
    [[nodiscard]] std::optional<std::string> currentContext() const;

    /// Probes the engine. Fails only when cancelled.
    [[nodiscard]] CommandOutcome<DockerState> detectState(std::stop_token stop) const;

    /// The disk-usage report, in output order. A failed, timed-out or truncated listing is an error
    /// (`launchFailed` with the standard error text, `timedOutText` or `truncatedText`), never a part.
    [[nodiscard]] CommandOutcome<std::vector<DockerDiskUsage>> diskUsage(std::stop_token stop) const;

    /// The images, in output order; failures as for `diskUsage`.
    [[nodiscard]] CommandOutcome<std::vector<DockerImageInfo>> listImages(std::stop_token stop) const;

    /// The full image ids ("sha256:..."), of all containers, running or stopped. Failures as for
    /// `diskUsage`, for either of its two commands; a container id of unexpected form fails the whole
    /// call with `unexpectedContainerIDText` (an image in use must never look unused).
    [[nodiscard]] CommandOutcome<std::set<std::string>> imagesInUse(std::stop_token stop) const;

    /// Whether the image with this full id exists. False for an invalid id (nothing is run) and for any
    /// failure; fails only when cancelled.
    [[nodiscard]] CommandOutcome<bool> imageExists(const std::string& id, std::stop_token stop) const;

    /// Removes the image (never forced). An invalid id fails with `toolUntrusted(invalidImageIDText)`
    /// and nothing is run; otherwise the result is returned unchanged for the caller to judge (exit
    /// status, standard error and `timedOut`).
    [[nodiscard]] CommandOutcome<CommandResult> removeImage(const std::string& id,
                                                            std::stop_token stop) const;

    /// Prunes the whole build cache; the result is returned unchanged (see `parsePrunedTotal`).
    [[nodiscard]] CommandOutcome<CommandResult> pruneBuildCache(std::stop_token stop) const;

    // Reading the tool's output. Pure, never failing.

    /// The JSON objects among the lines of `text`, in order; other lines are skipped.
    [[nodiscard]] static std::vector<json::Json> parseJSONLines(std::string_view text);
    [[nodiscard]] static std::optional<DockerDiskUsage> parseDiskUsageRecord(const json::Json& object);
    /// Adds the id to `taken`; an id already taken yields nothing.
    [[nodiscard]] static std::optional<DockerImageInfo> parseImageRecord(const json::Json& object,
                                                                         std::set<std::string>& taken);
    [[nodiscard]] static std::vector<DockerDiskUsage> parseDiskUsageReport(std::string_view text);
    [[nodiscard]] static std::vector<DockerImageInfo> parseImageList(std::string_view text);
    /// "sha256:" followed by exactly 64 of "0"-"9" and "a"-"f".
    [[nodiscard]] static bool isValidImageID(std::string_view id);
    /// ASCII digits only, within 64 bits. A sign is refused: counts and sizes are never negative.
    [[nodiscard]] static std::optional<std::int64_t> parseDecimalInteger(std::string_view text);
    /// "1.2GB", "12kB", "512B", "2048": decimal units (TB, GB, MB, kB, KB, B), truncated toward zero.
    /// Nothing for "N/A", empty text, binary units, a sign ("-5GB"), or a value beyond 64 bits.
    [[nodiscard]] static std::optional<std::int64_t> parseSize(std::optional<std::string_view> text);
    /// The size at the end of the first line beginning with "total" (any letter case).
    [[nodiscard]] static std::optional<std::int64_t> parsePrunedTotal(std::string_view text);
    [[nodiscard]] static DockerBuildActivity buildActivity(const std::vector<ProcessInfoSnapshot>& processes);

private:
    /// `text` split at line breaks, empty lines dropped.
    [[nodiscard]] static std::vector<std::string_view> splitLines(std::string_view text);
    /// `text` without any of `characters` at either end.
    [[nodiscard]] static std::string_view trimmed(std::string_view text, std::string_view characters);

    [[nodiscard]] CommandOutcome<CommandResult> runDocker(std::vector<std::string> arguments, double seconds,
                                                          std::stop_token stop) const;
    /// A listing run whose result must be whole: errors, time-outs, truncation and failure statuses
    /// become errors.
    [[nodiscard]] CommandOutcome<CommandResult> runListing(std::vector<std::string> arguments, double seconds,
                                                           std::stop_token stop) const;

    const CommandRunning* runner_;
    std::string home_;
    std::vector<std::string> socketCandidates_;
    std::optional<std::string> rootlessSocket_;
};

}  // namespace tovra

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

/// The kinds of local engine, told apart by the socket they listen on.
enum class DockerEngineKind {
    /// The desktop application's engine, in a virtual machine of the user's.
    desktop,
    /// An engine the user runs under their own account.
    rootless,
    /// The machine's engine, run by root.
    system,
};

/// One place where a local engine's socket may be.
struct DockerSocketLocation {
    std::string path;
    DockerEngineKind engine = DockerEngineKind::system;

    friend bool operator==(const DockerSocketLocation&, const DockerSocketLocation&) = default;
};

/// Where this user's local engines listen and keep their data.
struct DockerLocations {
    /// Tried in this order; the first that exists is the engine asked.
    std::vector<DockerSocketLocation> sockets;
    /// Folders an installed engine keeps its data in; one that exists shows that Docker is installed
    /// here, even while no engine runs.
    std::vector<std::string> dataRoots;

    /// Sockets: the desktop engine's "~/.docker/desktop/docker.sock", the rootless engine's
    /// "docker.sock" in `runtimeFolder` (else in "/run/user/<uid>"), the system engine's
    /// "/var/run/docker.sock". Data roots: "~/.docker/desktop", `dataHome` + "/docker" (the rootless
    /// engine's) and "/var/lib/docker".
    [[nodiscard]] static DockerLocations forUser(const std::string& home, const std::string& dataHome,
                                                 const std::optional<std::string>& runtimeFolder, uid_t uid);
    /// `forUser` with this process's $XDG_RUNTIME_DIR and real user id.
    [[nodiscard]] static DockerLocations ofThisProcess(const std::string& home, const std::string& dataHome);

    friend bool operator==(const DockerLocations&, const DockerLocations&) = default;
};

/// The outcome of the engine probe.
struct DockerState {
    enum class Kind {
        /// The engine answered with a supported server version.
        available,
        /// The engine answered, but its major version is below 23 or cannot be read.
        unsupportedVersion,
        /// No trusted `docker` executable. `socket` names the engine's socket when one accepts this
        /// user's connection all the same (an engine runs, but its tool is elsewhere).
        toolMissing,
        /// No socket, or the engine did not answer (it timed out, refused the connection or failed).
        engineNotRunning,
        /// The socket path holds something other than a socket owned by this user or by root.
        socketUntrusted,
        /// The socket is there, but this user may not connect to it.
        accessDenied,
    };

    Kind kind = Kind::engineNotRunning;
    /// The server version as read, for `available` and `unsupportedVersion`; empty otherwise.
    std::string version;
    /// The socket asked, for every kind after `toolMissing`, and for `toolMissing` the one an engine
    /// listens on; empty when no socket exists (or, without the tool, none listens).
    std::string socket;

    [[nodiscard]] static DockerState available(std::string version, std::string socket = {}) {
        return {Kind::available, std::move(version), std::move(socket)};
    }
    [[nodiscard]] static DockerState unsupportedVersion(std::string version, std::string socket = {}) {
        return {Kind::unsupportedVersion, std::move(version), std::move(socket)};
    }
    [[nodiscard]] static DockerState toolMissing(std::string socket = {}) {
        return {Kind::toolMissing, {}, std::move(socket)};
    }
    [[nodiscard]] static DockerState engineNotRunning(std::string socket = {}) {
        return {Kind::engineNotRunning, {}, std::move(socket)};
    }
    [[nodiscard]] static DockerState socketUntrusted(std::string socket = {}) {
        return {Kind::socketUntrusted, {}, std::move(socket)};
    }
    [[nodiscard]] static DockerState accessDenied(std::string socket) {
        return {Kind::accessDenied, {}, std::move(socket)};
    }

    friend bool operator==(const DockerState&, const DockerState&) = default;
};

/// Another image that a removal deleted: a name removed had been given to it after the look-up, and
/// was its last name.
struct DockerImageDeletedWithName {
    /// The name removed.
    std::string name;
    /// The id of the image deleted with it.
    std::string id;

    friend bool operator==(const DockerImageDeletedWithName&, const DockerImageDeletedWithName&) = default;
};

/// What one image removal did.
struct DockerImageRemoval {
    /// The names the engine took off this image before it came to the id, in order.
    std::vector<std::string> namesRemoved;
    /// The other images deleted with a name the removal named, in order.
    std::vector<DockerImageDeletedWithName> othersDeleted;
    /// How it ended: the removal's run (its exit status fails when any name or the id failed), or
    /// the look-up or check that ended it before that run.
    CommandOutcome<CommandResult> last = CommandError::cancelled();
    /// The image as last looked up before the run: its look-up right before the run when it has names
    /// to name, else the image as given. The run named its `namesBeforeID()`; its other names go with
    /// the id, and when the engine refuses after it took them off (a tag, a container or a child came
    /// meanwhile), they stay off without a line of output.
    DockerImageReferences lookedUp;

    friend bool operator==(const DockerImageRemoval&, const DockerImageRemoval&) = default;
};

/// What putting names back on an image did.
struct DockerNamesPutBack {
    /// The names the image has again.
    std::vector<std::string> putBack;
    /// The names it has not: digest names (only a pull makes them), names that stand for another image
    /// now, names the engine refused, and those not tried after a failure.
    std::vector<std::string> left;
    /// A command ran into its time limit; nothing more was asked.
    bool timedOut = false;

    friend bool operator==(const DockerNamesPutBack&, const DockerNamesPutBack&) = default;
};

/// The two commands that prune the build cache: the buildx plugin's, and the tool's own, which every
/// version has.
enum class DockerPruneCommand { buildx, builder };

/// A Docker client of one engine: the socket it addresses is chosen when it is made. It holds no lock
/// and no cache and may be copied and used from any thread; the runner must outlive it. Every
/// operation runs its commands one after the other, once each. Cancellation reaches it through the
/// runner: an operation whose run was cancelled always fails with `CommandError::cancelled()`, never
/// with another outcome (the removal and the putting back of names say so in their records).
class DockerClient {
public:
    static constexpr int minimumServerMajorVersion = 23;

    /// The texts of the failures the client reports itself.
    static constexpr std::string_view invalidImageIDText = "invalid image id";
    static constexpr std::string_view invalidImageNameText = "invalid image name";
    static constexpr std::string_view timedOutText = "timed out";
    static constexpr std::string_view truncatedText = "output truncated";
    static constexpr std::string_view unexpectedContainerIDText = "unexpected container id";
    /// A listing or inspection whose answer holds nothing of the form asked for.
    static constexpr std::string_view unexpectedOutputText = "unexpected output";

    /// A client over `DockerLocations::ofThisProcess(home, dataHome)`.
    DockerClient(const CommandRunning& runner, std::string home, const std::string& dataHome);
    /// A client over other locations (tests).
    DockerClient(const CommandRunning& runner, std::string home, DockerLocations locations);

    [[nodiscard]] const std::string& home() const { return home_; }

    /// The socket every command addresses: the first location that existed (without following a
    /// final link) when the client was made, else the first location (never another engine's).
    [[nodiscard]] const DockerSocketLocation& socket() const { return socket_; }
    /// The first of the data roots that exists (without following a final link); absent when none
    /// does.
    [[nodiscard]] std::optional<std::string> dataRoot() const;
    /// "-H" and "unix://" + `socket().path`; they stand first in every command.
    [[nodiscard]] std::vector<std::string> hostArguments() const;
    /// The desktop engine's virtual disk image (the client never touches it).
    [[nodiscard]] std::string dockerRawPath() const;

    /// "currentContext" of ~/.docker/config.json when it is a string; absent when the file is missing,
    /// unreadable, not a regular file or not a JSON object. Nothing else of the file is kept.
    [[nodiscard]] std::optional<std::string> currentContext() const;

    /// Probes the engine. Without the tool nothing is run; the socket is then only connected to and
    /// left at once, to learn whether an engine listens. Fails only when cancelled.
    [[nodiscard]] CommandOutcome<DockerState> detectState(std::stop_token stop) const;

    /// The disk-usage report, in output order. A failed, timed-out or truncated listing is an error
    /// (`launchFailed` with the standard error text, `timedOutText` or `truncatedText`), never a part,
    /// and so is one whose lines hold no JSON object at all (`unexpectedOutputText`).
    [[nodiscard]] CommandOutcome<std::vector<DockerDiskUsage>> diskUsage(std::stop_token stop) const;

    /// The images, in output order; failures as for `diskUsage`.
    [[nodiscard]] CommandOutcome<std::vector<DockerImageInfo>> listImages(std::stop_token stop) const;

    /// The full image ids ("sha256:..."), of all containers, running or stopped. Failures as for
    /// `diskUsage`, for either of its two commands; a container id of unexpected form fails the whole
    /// call with `unexpectedContainerIDText` (an image in use must never look unused).
    [[nodiscard]] CommandOutcome<std::set<std::string>> imagesInUse(std::stop_token stop) const;

    /// The names of the image with this full id; absent when the engine does not know the id (the
    /// inspection exits with a failure status) or the id is invalid (nothing is run). Fails when
    /// timed out, truncated or cancelled, and with `unexpectedOutputText` for an answer that is not
    /// one JSON object of this id whose names all pass `isValidImageName`.
    [[nodiscard]] CommandOutcome<std::optional<DockerImageReferences>> imageNames(const std::string& id,
                                                                                  std::stop_token stop) const;

    /// Removes the image `image.id` by its id, never forced: the engine then checks first and refuses
    /// with nothing changed while a child image or a container needs it (and once more after it took
    /// the image's names off, refusing with them off when one came meanwhile). The names it would not take
    /// along (`namesBeforeID`) go first, in the same run: when `image` has such names, the image is
    /// looked up again right before, and only the names it has then are named. The tool has no
    /// "remove this name only while it names this id", so a name given to another image between the
    /// look-up and its removal (the tool's start, and the removals of the names before it in the run)
    /// goes from that image; when that takes the other image
    /// along (its last name), the run's output shows it and the removal says so in `othersDeleted`.
    /// An invalid id or name (`isValidImageName`) ends it before anything runs, with
    /// `toolUntrusted(invalidImageIDText or invalidImageNameText)`. The run's result is handed back
    /// unchanged for the caller to judge (exit status, standard error and `timedOut`).
    [[nodiscard]] DockerImageRemoval removeImage(const DockerImageReferences& image,
                                                 std::stop_token stop) const;

    /// Gives the image `id` back each tag of `names` that stands for no image now (`image tag`); a
    /// tag found on the image already counts as put back. Stops at the first error or time-out. Each
    /// tag is looked up right before it is given: one given to another image in between (the tool's
    /// start) moves back to `id`, as the tool has no "tag only where the name stands for nothing".
    [[nodiscard]] DockerNamesPutBack putBackNames(const std::string& id,
                                                  const std::vector<std::string>& names,
                                                  std::stop_token stop) const;

    /// `buildx` when the buildx plugin answers ("buildx version" exits with 0 in time), else `builder`.
    /// Fails only when cancelled.
    [[nodiscard]] CommandOutcome<DockerPruneCommand> pruneCommand(std::stop_token stop) const;

    /// Prunes the whole build cache with `command`; the result is returned unchanged (see
    /// `parsePrunedTotal`).
    [[nodiscard]] CommandOutcome<CommandResult> pruneBuildCache(DockerPruneCommand command,
                                                                std::stop_token stop) const;

    /// The command line a prune runs, as a finding names it: "docker buildx prune --all" or
    /// "docker builder prune --all".
    [[nodiscard]] static std::string pruneCommandLine(DockerPruneCommand command);

    // Reading the tool's output. Pure, never failing.

    /// The JSON objects among the lines of `text`, in order; other lines are skipped.
    [[nodiscard]] static std::vector<json::Json> parseJSONLines(std::string_view text);
    /// Whether `text` is a listing: it holds a JSON object on some line, or no line but blank ones.
    /// Output in another form (an old tool that prints the word "json" for every record) is not.
    [[nodiscard]] static bool isJSONListing(std::string_view text);
    [[nodiscard]] static std::optional<DockerDiskUsage> parseDiskUsageRecord(const json::Json& object);
    /// One line of the image list; its `names` hold its own "repository:tag" when it has both.
    [[nodiscard]] static std::optional<DockerImageInfo> parseImageRecord(const json::Json& object);
    [[nodiscard]] static std::vector<DockerDiskUsage> parseDiskUsageReport(std::string_view text);
    /// One record per image id, from its first line, with the names of all its lines.
    [[nodiscard]] static std::vector<DockerImageInfo> parseImageList(std::string_view text);
    /// The answer of the image inspection: one JSON object with "Id", "RepoTags" and "RepoDigests"
    /// (lists of texts, or null for none). Nothing for any other answer, an invalid id, or a name that
    /// fails `isValidImageName`.
    [[nodiscard]] static std::optional<DockerImageReferences> parseImageReferences(std::string_view text);
    /// "sha256:" followed by exactly 64 of "0"-"9" and "a"-"f".
    [[nodiscard]] static bool isValidImageID(std::string_view id);
    /// A name that may stand on a command line: 1 to 512 of the characters of image references
    /// (letters, digits, "._-/:@[]"), beginning with a letter, a digit or "[" (an IPv6 registry host).
    [[nodiscard]] static bool isValidImageName(std::string_view name);
    /// ASCII digits only, within 64 bits. A sign is refused: counts and sizes are never negative.
    [[nodiscard]] static std::optional<std::int64_t> parseDecimalInteger(std::string_view text);
    /// "1.2GB", "12kB", "512B", "2048": decimal units (TB, GB, MB, kB, KB, B), truncated toward zero.
    /// Nothing for "N/A", empty text, binary units, a sign ("-5GB"), or a value beyond 64 bits.
    [[nodiscard]] static std::optional<std::int64_t> parseSize(std::optional<std::string_view> text);
    /// The size at the end of the first line beginning with "total" (any letter case).
    [[nodiscard]] static std::optional<std::int64_t> parsePrunedTotal(std::string_view text);
    /// What of the tool's standard error a user is shown: without a leading "DEPRECATED:" notice (up
    /// to its blank line), only the first line when the tool's usage text follows (a "Usage:" line or
    /// a "See 'docker ..." or "Run 'docker ..." hint), and without white space and line breaks at
    /// either end.
    [[nodiscard]] static std::string failureText(std::string_view standardError);
    /// Image names as a detail row or a reason shows them: "a:1, b:2", cut like every outside text to
    /// at most `namesTextLength` characters, the last of them "…" when cut (an image may have any
    /// number of names of up to 512 characters each).
    [[nodiscard]] static std::string namesText(const std::vector<std::string>& names);
    static constexpr std::size_t namesTextLength = 1000;
    [[nodiscard]] static DockerBuildActivity buildActivity(const std::vector<ProcessInfoSnapshot>& processes);

private:
    /// The white space trimmed off the tool's answers.
    static constexpr std::string_view blanks = " \t\n\r\v\f";

    /// `text` split at line breaks, empty lines dropped.
    [[nodiscard]] static std::vector<std::string_view> splitLines(std::string_view text);

    [[nodiscard]] CommandOutcome<CommandResult> runDocker(std::vector<std::string> arguments, double seconds,
                                                          std::stop_token stop) const;
    /// A listing run whose result must be whole: errors, time-outs, truncation and failure statuses
    /// become errors.
    [[nodiscard]] CommandOutcome<CommandResult> runListing(std::vector<std::string> arguments, double seconds,
                                                           std::stop_token stop) const;
    /// `runListing` of a JSON listing, which is also an error when `isJSONListing` says it is not one.
    [[nodiscard]] CommandOutcome<CommandResult> runJSONListing(std::vector<std::string> arguments,
                                                               std::stop_token stop) const;
    /// The image `reference` (an id or a name) stands for now: its id and names; absent when it stands
    /// for none. Fails when timed out, truncated or cancelled, and with `unexpectedOutputText` for an
    /// answer that is not one JSON object whose names all pass `isValidImageName`.
    [[nodiscard]] CommandOutcome<std::optional<DockerImageReferences>> inspectImage(
        const std::string& reference, std::stop_token stop) const;

    /// Reads what a removal of the image `id` with `names` before it printed ("Untagged: NAME",
    /// "Deleted: ID", a line each) into `removal`: the names of `names` taken off this image, and the
    /// other images deleted. Each deletion prints the image first, then the layers and unnamed parents
    /// that went with it; so the first id after "Untagged:" lines that is not `id` is an image that
    /// the last of `names` among those lines took along.
    static void readRemoval(std::string_view output, const std::vector<std::string>& names,
                            const std::string& id, DockerImageRemoval& removal);

    const CommandRunning* runner_;
    std::string home_;
    DockerLocations locations_;
    DockerSocketLocation socket_;
};

}  // namespace tovra

#include "TovraCore/adapters/DockerClient.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include <nlohmann/json.hpp>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/UserFolders.hpp"

namespace tovra {
namespace {

/// The server's version and the build plugin's.
constexpr double kVersionSeconds = 15;
// Time limits in seconds: this one serves the JSON listings and the container inspection, the
// others their single command each.
constexpr double kListingSeconds = 60;
constexpr double kContainerListSeconds = 30;
constexpr double kImageInspectSeconds = 20;
constexpr double kImageRemoveSeconds = 120;
constexpr double kImageTagSeconds = 20;
constexpr double kPruneSeconds = 600;

/// Each record as one JSON object, a line each: every tool version reads this template alike (older
/// ones print the word "json" for the shorthand "--format json").
constexpr const char* kJSONLinesFormat = "{{json .}}";
/// The id and names of one image as one JSON object.
constexpr const char* kImageNamesFormat =
    R"({"Id":{{json .Id}},"RepoTags":{{json .RepoTags}},"RepoDigests":{{json .RepoDigests}}})";

/// Container ids are 64 lower-case hexadecimal digits, with or without the "sha256:" prefix.
bool isValidContainerID(std::string_view id) {
    // The bare 64-digit form passes only once "sha256:" is put in front, so both spellings are
    // checked by the one image-id rule.
    return DockerClient::isValidImageID(id) || DockerClient::isValidImageID("sha256:" + std::string(id));
}

// The stat comes from lstat, so a link at the socket path is never a socket here; the owner must
// be the real user or root.
bool isTrustedSocket(const struct stat& st) {
    return S_ISSOCK(st.st_mode) && (st.st_uid == ::getuid() || st.st_uid == 0);
}

/// Connecting to a socket needs write permission on it, judged for the real user.
bool mayConnect(const std::string& socket) {
    // Only EACCES or EPERM counts as denied; any other failure of access lets the probe go on, and
    // the version run then decides.
    return ::access(socket.c_str(), W_OK) == 0 || (errno != EACCES && errno != EPERM);
}

/// Whether something listens on the socket for this user: it accepts a connection, which is closed
/// again at once without a word sent.
bool acceptsConnection(const std::string& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL; `address` was zero-initialised, so the copy
    // below leaves one in place.
    if (socket.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::copy(socket.begin(), socket.end(), address.sun_path);
    // Non-blocking, so the probe never waits on a slow listener; EINPROGRESS is then taken as
    // someone listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // A listener with a full backlog answers EAGAIN: it is there all the same.
    const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
                          errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return accepted;
}

/// The socket a client addresses: the first location that exists, else the first location.
DockerSocketLocation addressedSocket(const DockerLocations& locations) {
    // FS::exists is used here; the header says a final link is not followed. With no candidate
    // existing, the first location is returned; an empty list gives an empty path of the system
    // kind.
    for (const auto& candidate : locations.sockets) {
        if (FS::exists(candidate.path)) {
            return candidate;
        }
    }
    return locations.sockets.empty() ? DockerSocketLocation{} : locations.sockets.front();
}

}  // namespace

DockerLocations DockerLocations::forUser(const std::string& home, const std::string& dataHome,
                                         const std::optional<std::string>& runtimeFolder, uid_t uid) {
    // For example, with no runtime folder and uid 1000 the rootless socket is
    // "/run/user/1000/docker.sock".
    const std::string rootless = runtimeFolder.value_or("/run/user/" + std::to_string(uid)) + "/docker.sock";
    return {{{home + "/.docker/desktop/docker.sock", DockerEngineKind::desktop},
             {rootless, DockerEngineKind::rootless},
             {"/var/run/docker.sock", DockerEngineKind::system}},
            {home + "/.docker/desktop", dataHome + "/docker", "/var/lib/docker"}};
}

DockerLocations DockerLocations::ofThisProcess(const std::string& home, const std::string& dataHome) {
    return forUser(home, dataHome, runtimeFolderFromEnvironment(), ::getuid());
}

DockerClient::DockerClient(const CommandRunning& runner, std::string home, const std::string& dataHome)
    : DockerClient(runner, home, DockerLocations::ofThisProcess(home, dataHome)) {
}

DockerClient::DockerClient(const CommandRunning& runner, std::string home, DockerLocations locations)
    : runner_(&runner),
      home_(std::move(home)),
      locations_(std::move(locations)),
      socket_(addressedSocket(locations_)) {
}

// The data roots are tried in their listed order, so "~/.docker/desktop" wins over
// "/var/lib/docker" when both exist.
std::optional<std::string> DockerClient::dataRoot() const {
    const auto found = std::find_if(locations_.dataRoots.begin(), locations_.dataRoots.end(),
                                    [](const std::string& folder) { return FS::exists(folder); });
    return found == locations_.dataRoots.end() ? std::nullopt : std::optional(*found);
}

std::vector<std::string> DockerClient::hostArguments() const {
    return {"-H", "unix://" + socket_.path};
}

std::string DockerClient::dockerRawPath() const {
    return home_ + "/.docker/desktop/vms/0/data/Docker.raw";
}

std::optional<std::string> DockerClient::currentContext() const {
    const auto text = FS::readDataFile(home_ + "/.docker/config.json");
    if (!text) {
        return std::nullopt;
    }
    // Parsing without exceptions: text that is not JSON yields a discarded value, which fails the
    // object check below, so it yields nothing rather than throwing.
    const auto config = json::Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!config.is_object()) {
        return std::nullopt;
    }
    const auto context = config.find("currentContext");
    if (context == config.end() || !context->is_string()) {
        return std::nullopt;
    }
    return context->get<std::string>();
}

CommandOutcome<CommandResult> DockerClient::runDocker(std::vector<std::string> arguments, double seconds,
                                                      std::stop_token stop) const {
    // The host arguments come first, so the caller's arguments can never stand before the socket
    // choice.
    std::vector<std::string> commandLine = hostArguments();
    commandLine.insert(commandLine.end(), std::make_move_iterator(arguments.begin()),
                       std::make_move_iterator(arguments.end()));
    return runner_->run(AllowedTool::docker, commandLine, CommandTimeout(seconds), std::move(stop));
}

CommandOutcome<CommandResult> DockerClient::runListing(std::vector<std::string> arguments, double seconds,
                                                       std::stop_token stop) const {
    auto outcome = runDocker(std::move(arguments), seconds, std::move(stop));
    if (!outcome.hasValue()) {
        return outcome;
    }
    // The checks run in this order: a run that timed out is reported as timed out even when it
    // also was cut short or failed.
    if (outcome->timedOut) {
        return CommandError::launchFailed(std::string(timedOutText));
    }
    if (outcome->truncated) {
        return CommandError::launchFailed(std::string(truncatedText));
    }
    if (outcome->exitStatus != 0) {
        // The error carries the tool's raw standard error; callers may shorten it with
        // failureText.
        return CommandError::launchFailed(outcome->stderr);
    }
    return outcome;
}

CommandOutcome<CommandResult> DockerClient::runJSONListing(std::vector<std::string> arguments,
                                                           std::stop_token stop) const {
    auto outcome = runListing(std::move(arguments), kListingSeconds, std::move(stop));
    // Only a run that succeeded is checked for its form; an earlier error is passed on unchanged.
    if (outcome.hasValue() && !isJSONListing(outcome->stdout)) {
        return CommandError::launchFailed(std::string(unexpectedOutputText));
    }
    return outcome;
}

CommandOutcome<DockerState> DockerClient::detectState(std::stop_token stop) const {
    const std::string& socket = socket_.path;
    // lstat, so a link at the socket path is judged as a link and fails the trust check.
    const auto st = FS::lstat(socket);
    const bool trusted = st && isTrustedSocket(*st);
    if (!runner_->executablePath(AllowedTool::docker)) {
        // Without the tool, a socket is reported only when it is trusted and accepts a connection;
        // otherwise the state carries an empty socket.
        return DockerState::toolMissing(trusted && acceptsConnection(socket) ? socket : std::string());
    }
    if (!st) {
        // No socket at all: the state names none, unlike the refusals below.
        return DockerState::engineNotRunning();
    }
    if (!trusted) {
        return DockerState::socketUntrusted(socket);
    }
    if (!mayConnect(socket)) {
        return DockerState::accessDenied(socket);
    }
    const auto run =
        runDocker({"version", "--format", "{{json .Server.Version}}"}, kVersionSeconds, std::move(stop));
    if (!run.hasValue()) {
        // Cancellation is the only failure handed on; every other failure of the run means the
        // engine did not answer on this socket.
        return run.isCancelled() ? CommandOutcome<DockerState>(run.error())
                                 : DockerState::engineNotRunning(socket);
    }
    if (run->exitStatus != 0 || run->timedOut || run->truncated) {
        return DockerState::engineNotRunning(socket);
    }
    // The tool prints the version as a JSON string: between double quotes, then a line break.
    const std::string version(trimmed(trimmed(run->stdout, blanks), "\""));
    const std::string_view majorPart = trimmed(version, ".");
    const auto major = parseDecimalInteger(majorPart.substr(0, majorPart.find('.')));
    if (!major || *major < minimumServerMajorVersion) {
        return DockerState::unsupportedVersion(version, socket);
    }
    return DockerState::available(version, socket);
}

CommandOutcome<std::vector<DockerDiskUsage>> DockerClient::diskUsage(std::stop_token stop) const {
    const auto run = runJSONListing({"system", "df", "--format", kJSONLinesFormat}, std::move(stop));
    if (!run.hasValue()) {
        return run.error();
    }
    return parseDiskUsageReport(run->stdout);
}

CommandOutcome<std::vector<DockerImageInfo>> DockerClient::listImages(std::stop_token stop) const {
    const auto run = runJSONListing({"image", "ls", "--format", kJSONLinesFormat, "--no-trunc", "--digests"},
                                    std::move(stop));
    if (!run.hasValue()) {
        return run.error();
    }
    return parseImageList(run->stdout);
}

CommandOutcome<std::set<std::string>> DockerClient::imagesInUse(std::stop_token stop) const {
    // The stop token is copied, not moved, because the inspection below needs it again.
    const auto containers =
        runListing({"container", "ls", "-a", "-q", "--no-trunc"}, kContainerListSeconds, stop);
    if (!containers.hasValue()) {
        return containers.error();
    }
    std::vector<std::string> inspect{"container", "inspect", "--format", "{{json .Image}}", "--"};
    // When no container id was appended, there are no containers, and the empty set is returned
    // without a second command.
    const std::size_t fixedArguments = inspect.size();
    for (const auto id : splitLines(containers->stdout)) {
        // Only a well-formed id reaches a command line; any other line means the list cannot be trusted.
        if (!isValidContainerID(id)) {
            return CommandError::launchFailed(std::string(unexpectedContainerIDText));
        }
        inspect.emplace_back(id);
    }
    if (inspect.size() == fixedArguments) {
        return std::set<std::string>{};
    }
    const auto images = runListing(std::move(inspect), kListingSeconds, std::move(stop));
    if (!images.hasValue()) {
        return images.error();
    }
    std::set<std::string> inUse;
    for (const auto line : splitLines(images->stdout)) {
        // Each line is the image id printed as a JSON string, so quotes and spaces are trimmed
        // off; lines without the "sha256:" prefix are skipped.
        const auto id = trimmed(line, "\" ");
        if (id.starts_with("sha256:")) {
            inUse.emplace(id);
        }
    }
    return inUse;
}

CommandOutcome<std::optional<DockerImageReferences>> DockerClient::inspectImage(const std::string& reference,
                                                                                std::stop_token stop) const {
    using Outcome = CommandOutcome<std::optional<DockerImageReferences>>;
    // "--" keeps a reference beginning with "-" from being read as an option.
    const auto run = runDocker({"image", "inspect", "--format", kImageNamesFormat, "--", reference},
                               kImageInspectSeconds, std::move(stop));
    if (!run.hasValue()) {
        return run.error();
    }
    if (run->timedOut) {
        return Outcome(CommandError::launchFailed(std::string(timedOutText)));
    }
    if (run->truncated) {
        return Outcome(CommandError::launchFailed(std::string(truncatedText)));
    }
    if (run->exitStatus != 0) {
        // A failure status means the engine does not know the reference; that is an answer, not an
        // error, unlike a time-out or truncation above.
        return std::optional<DockerImageReferences>{};  // no such image
    }
    auto references = parseImageReferences(run->stdout);
    if (!references) {
        return Outcome(CommandError::launchFailed(std::string(unexpectedOutputText)));
    }
    return references;
}

CommandOutcome<std::optional<DockerImageReferences>> DockerClient::imageNames(const std::string& id,
                                                                              std::stop_token stop) const {
    if (!isValidImageID(id)) {
        return std::optional<DockerImageReferences>{};
    }
    auto references = inspectImage(id, std::move(stop));
    // An answer for another id than the one asked is treated as unexpected output, so a found
    // image is always the asked one.
    if (references.hasValue() && *references && (*references)->id != id) {
        return CommandError::launchFailed(std::string(unexpectedOutputText));
    }
    return references;
}

DockerImageRemoval DockerClient::removeImage(const DockerImageReferences& image, std::stop_token stop) const {
    DockerImageRemoval removal;
    removal.lookedUp = image;
    // The given names are checked before anything runs; after the fresh look-up below, the names
    // come from the engine's answer instead.
    std::vector<std::string> names = image.namesBeforeID();
    if (!isValidImageID(image.id)) {
        removal.last = CommandError::toolUntrusted(std::string(invalidImageIDText));
        return removal;
    }
    if (!std::all_of(names.begin(), names.end(), isValidImageName)) {
        removal.last = CommandError::toolUntrusted(std::string(invalidImageNameText));
        return removal;
    }
    if (!names.empty()) {
        // Looked up right before the removal, which follows in one run: a name that went to another
        // image until now is not named, and the moment in which one still can is as short as it gets.
        const auto current = imageNames(image.id, stop);
        if (!current.hasValue()) {
            removal.last = current.error();
            return removal;
        }
        // When the image is gone by now, only its id is kept, so the run names no name and only
        // the id is removed.
        removal.lookedUp = *current ? **current : DockerImageReferences{image.id, {}, {}};
        names = removal.lookedUp.namesBeforeID();
    }
    // The names stand before the id, so the engine takes them off first, in the same run; "--"
    // keeps any of them from being read as an option.
    std::vector<std::string> arguments{"image", "rm", "--"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    arguments.push_back(image.id);
    removal.last = runDocker(std::move(arguments), kImageRemoveSeconds, std::move(stop));
    if (removal.last.hasValue()) {
        // Only a run that produced output is read; an error stays in `last` with namesRemoved and
        // othersDeleted empty.
        readRemoval(removal.last->stdout, names, image.id, removal);
    }
    return removal;
}

DockerNamesPutBack DockerClient::putBackNames(const std::string& id, const std::vector<std::string>& names,
                                              std::stop_token stop) const {
    DockerNamesPutBack outcome;
    // An iterator rather than a range loop, so that after a failure the current name and every
    // later one can be moved to `left` at once.
    for (auto name = names.begin(); name != names.end(); ++name) {
        // Only a pull makes a digest name again.
        if (!isValidImageID(id) || !isValidImageName(*name) || name->find('@') != std::string::npos) {
            outcome.left.push_back(*name);
            continue;
        }
        // A name given to another image meanwhile stays with it.
        const auto current = inspectImage(*name, stop);
        if (current.hasValue() && *current) {
            ((*current)->id == id ? outcome.putBack : outcome.left).push_back(*name);
            continue;
        }
        if (current.hasValue()) {
            // Tagging is tried only when the look-up succeeded and found the name free.
            const auto run = runDocker({"image", "tag", "--", id, *name}, kImageTagSeconds, stop);
            if (run.hasValue() && !run->timedOut) {
                (run->exitStatus == 0 ? outcome.putBack : outcome.left).push_back(*name);
                continue;
            }
            // Reaching here with a result means the tag command timed out; a failed run, including
            // a cancelled one, leaves timedOut false.
            outcome.timedOut = run.hasValue();
        } else {
            // Only a look-up that failed on its time limit sets timedOut; truncation, unexpected
            // output or cancellation does not.
            outcome.timedOut = current.error() == CommandError::launchFailed(std::string(timedOutText));
        }
        // The engine does not answer, or the run was stopped: nothing more is asked.
        outcome.left.insert(outcome.left.end(), name, names.end());
        break;
    }
    return outcome;
}

CommandOutcome<DockerPruneCommand> DockerClient::pruneCommand(std::stop_token stop) const {
    // Any answer other than a clean, timely exit of "buildx version", including a failed launch,
    // falls back to the builder command; only cancellation is passed on.
    const auto run = runDocker({"buildx", "version"}, kVersionSeconds, std::move(stop));
    if (run.isCancelled()) {
        return run.error();
    }
    const bool answered = run.hasValue() && run->exitStatus == 0 && !run->timedOut;
    return answered ? DockerPruneCommand::buildx : DockerPruneCommand::builder;
}

CommandOutcome<CommandResult> DockerClient::pruneBuildCache(DockerPruneCommand command,
                                                            std::stop_token stop) const {
    const char* group = command == DockerPruneCommand::buildx ? "buildx" : "builder";
    return runDocker({group, "prune", "--all", "--force"}, kPruneSeconds, std::move(stop));
}

// Static and runs nothing: it only names the prune for display, without the "--force" the actual
// run adds.
std::string DockerClient::pruneCommandLine(DockerPruneCommand command) {
    return command == DockerPruneCommand::buildx ? "docker buildx prune --all" : "docker builder prune --all";
}

}  // namespace tovra

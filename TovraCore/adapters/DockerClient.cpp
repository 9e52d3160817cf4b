#include "TovraCore/adapters/DockerClient.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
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
constexpr double kListingSeconds = 60;
constexpr double kContainerListSeconds = 30;
constexpr double kImageInspectSeconds = 20;
constexpr double kImageRemoveSeconds = 120;
constexpr double kPruneSeconds = 600;

/// Each record as one JSON object, a line each: every tool version reads this template alike (older
/// ones print the word "json" for the shorthand "--format json").
constexpr const char* kJSONLinesFormat = "{{json .}}";
/// The id and names of one image as one JSON object.
constexpr const char* kImageNamesFormat =
    R"({"Id":{{json .Id}},"RepoTags":{{json .RepoTags}},"RepoDigests":{{json .RepoDigests}}})";

/// Container ids are 64 lower-case hexadecimal digits, with or without the "sha256:" prefix.
bool isValidContainerID(std::string_view id) {
    return DockerClient::isValidImageID(id) || DockerClient::isValidImageID("sha256:" + std::string(id));
}

bool isTrustedSocket(const struct stat& st) {
    return S_ISSOCK(st.st_mode) && (st.st_uid == ::getuid() || st.st_uid == 0);
}

/// Connecting to a socket needs write permission on it, judged for the real user.
bool mayConnect(const std::string& socket) {
    return ::access(socket.c_str(), W_OK) == 0 || (errno != EACCES && errno != EPERM);
}

}  // namespace

DockerLocations DockerLocations::forUser(const std::string& home, const std::string& dataHome,
                                         const std::optional<std::string>& runtimeFolder, uid_t uid) {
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
    : runner_(&runner), home_(std::move(home)), locations_(std::move(locations)) {
}

std::optional<DockerSocketLocation> DockerClient::existingSocket() const {
    for (const auto& candidate : locations_.sockets) {
        if (FS::exists(candidate.path)) {
            return candidate;
        }
    }
    return std::nullopt;
}

DockerSocketLocation DockerClient::socket() const {
    if (auto found = existingSocket()) {
        return std::move(*found);
    }
    return locations_.sockets.empty() ? DockerSocketLocation{} : locations_.sockets.front();
}

std::string DockerClient::socketPath() const {
    return socket().path;
}

bool DockerClient::hasDataRoot() const {
    return std::any_of(locations_.dataRoots.begin(), locations_.dataRoots.end(),
                       [](const std::string& folder) { return FS::exists(folder); });
}

std::vector<std::string> DockerClient::hostArguments() const {
    return {"-H", "unix://" + socketPath()};
}

std::string DockerClient::dockerRawPath() const {
    return home_ + "/.docker/desktop/vms/0/data/Docker.raw";
}

std::optional<std::string> DockerClient::currentContext() const {
    const auto text = FS::readDataFile(home_ + "/.docker/config.json");
    if (!text) {
        return std::nullopt;
    }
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
    if (outcome->timedOut) {
        return CommandError::launchFailed(std::string(timedOutText));
    }
    if (outcome->truncated) {
        return CommandError::launchFailed(std::string(truncatedText));
    }
    if (outcome->exitStatus != 0) {
        return CommandError::launchFailed(outcome->stderr);
    }
    return outcome;
}

CommandOutcome<CommandResult> DockerClient::runJSONListing(std::vector<std::string> arguments,
                                                           std::stop_token stop) const {
    auto outcome = runListing(std::move(arguments), kListingSeconds, std::move(stop));
    if (outcome.hasValue() && !isJSONListing(outcome->stdout)) {
        return CommandError::launchFailed(std::string(unexpectedOutputText));
    }
    return outcome;
}

CommandOutcome<DockerState> DockerClient::detectState(std::stop_token stop) const {
    if (!runner_->executablePath(AllowedTool::docker)) {
        return DockerState::toolMissing();
    }
    const auto socket = existingSocket();
    if (!socket) {
        return DockerState::engineNotRunning();
    }
    const auto st = FS::lstat(socket->path);
    if (!st || !isTrustedSocket(*st)) {
        return DockerState::socketUntrusted(socket->path);
    }
    if (!mayConnect(socket->path)) {
        return DockerState::accessDenied(socket->path);
    }
    const auto run =
        runDocker({"version", "--format", "{{json .Server.Version}}"}, kVersionSeconds, std::move(stop));
    if (!run.hasValue()) {
        return run.isCancelled() ? CommandOutcome<DockerState>(run.error())
                                 : DockerState::engineNotRunning(socket->path);
    }
    if (run->exitStatus != 0 || run->timedOut || run->truncated) {
        return DockerState::engineNotRunning(socket->path);
    }
    // The tool prints the version as a JSON string: between double quotes, then a line break.
    const std::string version(trimmed(trimmed(run->stdout, blanks), "\""));
    const std::string_view majorPart = trimmed(version, ".");
    const auto major = parseDecimalInteger(majorPart.substr(0, majorPart.find('.')));
    if (!major || *major < minimumServerMajorVersion) {
        return DockerState::unsupportedVersion(version, socket->path);
    }
    return DockerState::available(version, socket->path);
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
    const auto containers =
        runListing({"container", "ls", "-a", "-q", "--no-trunc"}, kContainerListSeconds, stop);
    if (!containers.hasValue()) {
        return containers.error();
    }
    std::vector<std::string> inspect{"container", "inspect", "--format", "{{json .Image}}", "--"};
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
        const auto id = trimmed(line, "\" ");
        if (id.starts_with("sha256:")) {
            inUse.emplace(id);
        }
    }
    return inUse;
}

CommandOutcome<std::optional<DockerImageReferences>> DockerClient::imageNames(const std::string& id,
                                                                              std::stop_token stop) const {
    using Outcome = CommandOutcome<std::optional<DockerImageReferences>>;
    if (!isValidImageID(id)) {
        return std::optional<DockerImageReferences>{};
    }
    const auto run = runDocker({"image", "inspect", "--format", kImageNamesFormat, "--", id},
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
        return std::optional<DockerImageReferences>{};  // no such image
    }
    auto references = parseImageReferences(run->stdout);
    if (!references || references->id != id) {
        return Outcome(CommandError::launchFailed(std::string(unexpectedOutputText)));
    }
    return references;
}

CommandOutcome<CommandResult> DockerClient::removeImage(const std::string& id,
                                                        const std::vector<std::string>& names,
                                                        std::stop_token stop) const {
    if (!isValidImageID(id)) {
        return CommandError::toolUntrusted(std::string(invalidImageIDText));
    }
    if (!std::all_of(names.begin(), names.end(), isValidImageName)) {
        return CommandError::toolUntrusted(std::string(invalidImageNameText));
    }
    std::vector<std::string> arguments{"image", "rm", "--"};
    if (names.empty()) {
        arguments.push_back(id);
    } else {
        arguments.insert(arguments.end(), names.begin(), names.end());
    }
    return runDocker(std::move(arguments), kImageRemoveSeconds, std::move(stop));
}

CommandOutcome<DockerPruneCommand> DockerClient::pruneCommand(std::stop_token stop) const {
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

std::string DockerClient::pruneCommandLine(DockerPruneCommand command) {
    return command == DockerPruneCommand::buildx ? "docker buildx prune --all" : "docker builder prune --all";
}

}  // namespace tovra

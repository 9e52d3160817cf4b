#include "TovraCore/adapters/DockerClient.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <nlohmann/json.hpp>

#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

constexpr double kVersionSeconds = 15;
constexpr double kListingSeconds = 60;
constexpr double kContainerListSeconds = 30;
constexpr double kImageInspectSeconds = 20;
constexpr double kImageRemoveSeconds = 120;
constexpr double kPruneSeconds = 600;

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

/// Container ids are 64 lower-case hexadecimal digits, with or without the "sha256:" prefix.
bool isValidContainerID(std::string_view id) {
    return DockerClient::isValidImageID(id) || DockerClient::isValidImageID("sha256:" + std::string(id));
}

bool isTrustedSocket(const struct stat& st) {
    return S_ISSOCK(st.st_mode) && (st.st_uid == ::getuid() || st.st_uid == 0);
}

}  // namespace

DockerClient::DockerClient(const CommandRunning& runner, std::string home)
    : DockerClient(runner, home, defaultSocketCandidates(home, ::getuid()), rootlessSocketPath(::getuid())) {
}

DockerClient::DockerClient(const CommandRunning& runner, std::string home,
                           std::vector<std::string> socketCandidates,
                           std::optional<std::string> rootlessSocket)
    : runner_(&runner),
      home_(std::move(home)),
      socketCandidates_(std::move(socketCandidates)),
      rootlessSocket_(std::move(rootlessSocket)) {
}

std::vector<std::string> DockerClient::defaultSocketCandidates(const std::string& home, uid_t uid) {
    return {home + "/.docker/desktop/docker.sock", rootlessSocketPath(uid), "/var/run/docker.sock"};
}

std::string DockerClient::rootlessSocketPath(uid_t uid) {
    return "/run/user/" + std::to_string(uid) + "/docker.sock";
}

bool DockerClient::usesRootlessEngine() const {
    return rootlessSocket_ && socketPath() == *rootlessSocket_;
}

std::string DockerClient::socketPath() const {
    for (const auto& candidate : socketCandidates_) {
        if (FS::exists(candidate)) {
            return candidate;
        }
    }
    return socketCandidates_.empty() ? std::string() : socketCandidates_.front();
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

CommandOutcome<DockerState> DockerClient::detectState(std::stop_token stop) const {
    if (!runner_->executablePath(AllowedTool::docker)) {
        return DockerState::toolMissing();
    }
    const auto socket = FS::lstat(socketPath());
    if (!socket) {
        return DockerState::engineNotRunning();
    }
    if (!isTrustedSocket(*socket)) {
        return DockerState::socketUntrusted();
    }
    const auto run =
        runDocker({"version", "--format", "{{json .Server.Version}}"}, kVersionSeconds, std::move(stop));
    if (!run.hasValue()) {
        return run.isCancelled() ? CommandOutcome<DockerState>(run.error()) : DockerState::engineNotRunning();
    }
    if (run->exitStatus != 0 || run->timedOut || run->truncated) {
        return DockerState::engineNotRunning();
    }
    // The tool prints the version as a JSON string: between double quotes, then a line break.
    const std::string version(trimmed(trimmed(run->stdout, kWhiteSpace), "\""));
    const std::string_view majorPart = trimmed(version, ".");
    const auto major = parseDecimalInteger(majorPart.substr(0, majorPart.find('.')));
    if (!major || *major < minimumServerMajorVersion) {
        return DockerState::unsupportedVersion(version);
    }
    return DockerState::available(version);
}

CommandOutcome<std::vector<DockerDiskUsage>> DockerClient::diskUsage(std::stop_token stop) const {
    const auto run = runListing({"system", "df", "--format", "json"}, kListingSeconds, std::move(stop));
    if (!run.hasValue()) {
        return run.error();
    }
    return parseDiskUsageReport(run->stdout);
}

CommandOutcome<std::vector<DockerImageInfo>> DockerClient::listImages(std::stop_token stop) const {
    const auto run = runListing({"image", "ls", "--format", "json", "--no-trunc", "--digests"},
                                kListingSeconds, std::move(stop));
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

CommandOutcome<bool> DockerClient::imageExists(const std::string& id, std::stop_token stop) const {
    if (!isValidImageID(id)) {
        return false;
    }
    const auto run = runDocker({"image", "inspect", "--format", "{{.Id}}", "--", id}, kImageInspectSeconds,
                               std::move(stop));
    if (!run.hasValue()) {
        return run.isCancelled() ? CommandOutcome<bool>(run.error()) : false;
    }
    if (run->exitStatus != 0 || run->timedOut || run->truncated) {
        return false;
    }
    return trimmed(run->stdout, kWhiteSpace) == id;
}

CommandOutcome<CommandResult> DockerClient::removeImage(const std::string& id, std::stop_token stop) const {
    if (!isValidImageID(id)) {
        return CommandError::toolUntrusted(std::string(invalidImageIDText));
    }
    return runDocker({"image", "rm", "--", id}, kImageRemoveSeconds, std::move(stop));
}

CommandOutcome<CommandResult> DockerClient::pruneBuildCache(std::stop_token stop) const {
    return runDocker({"buildx", "prune", "--all", "--force"}, kPruneSeconds, std::move(stop));
}

}  // namespace tovra

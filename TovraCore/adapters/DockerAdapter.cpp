#include "TovraCore/adapters/DockerAdapter.hpp"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

#include "TovraCore/adapters/DockerClient.hpp"
#include "TovraCore/engine/ByteFormat.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/engine/UsageChecker.hpp"
#include "TovraCore/model/Saturating.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

/// A blank, a middle dot and a blank, between the parts of a detail value.
constexpr std::string_view kSeparator = " \u00B7 ";

ScanIssue dockerIssue(ScanIssueKind kind, std::string key, std::vector<std::string> args = {}) {
    return {std::string(DockerAdapter::adapterID), kind, std::nullopt,
            LocalizedText{std::move(key), std::move(args)}};
}

/// The issue of a listing that did not come back whole.
ScanIssue listingIssue(const CommandError& error) {
    if (error.kind == CommandError::Kind::launchFailed && error.text == DockerClient::timedOutText) {
        return dockerIssue(ScanIssueKind::timeout, "issue.docker.listTimedOut");
    }
    return dockerIssue(ScanIssueKind::toolUnsupported, "issue.docker.listFailed");
}

const DockerDiskUsage* firstRecord(const std::vector<DockerDiskUsage>& usage, std::string_view type) {
    const auto found = std::find_if(usage.begin(), usage.end(),
                                    [&](const DockerDiskUsage& record) { return record.type == type; });
    return found == usage.end() ? nullptr : &*found;
}

/// The fields every Docker finding fills the same way.
Finding dockerFinding(const CleanupRule& rule, std::string id, FindingCategory category,
                      DockerEngineKind engine, Date now) {
    Finding finding;
    finding.id = std::move(id);
    finding.adapterID = std::string(DockerAdapter::adapterID);
    finding.ruleID = rule.id;
    finding.ruleVersion = rule.version;
    finding.category = category;
    finding.title = LocalizedText{rule.titleKey, {}};
    finding.owner = DockerAdapter::ownerName(engine);
    finding.size.measuredAt = now;
    finding.consequence = LocalizedText{rule.consequenceKey, {}};
    finding.reuse = LocalizedText{rule.reuseKey, {}};
    finding.manualTrashAllowed = false;
    return finding;
}

Finding diskImageFinding(const CleanupRule& rule, const std::string& path, const struct stat& st,
                         const std::vector<DockerDiskUsage>& usage, Date now) {
    // The disk image is the desktop engine's, whichever engine answers.
    Finding finding =
        dockerFinding(rule, "docker.disk", FindingCategory::dockerDisk, DockerEngineKind::desktop, now);
    finding.technicalName = "Docker.raw";
    const std::int64_t logical = clampToInt64(static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)));
    const std::int64_t allocated = saturatingMul(static_cast<std::int64_t>(st.st_blocks), 512);
    finding.size.logicalBytes = logical;
    finding.size.allocatedBytes = allocated;
    finding.size.confidence = MeasurementConfidence::measured;
    finding.size.notes = {LocalizedText{"measure.note.dockerRaw", {}}};
    finding.dataClass = rule.dataClass;
    finding.protection = ProtectionState::userProtected;
    finding.protectionReason = LocalizedText{"protection.docker.rawNeverTouched", {}};
    finding.operation = OperationKind::analyzeOnly;
    finding.evidence = {LocalizedText{"evidence.docker.path", {path}}};
    finding.details = {{{"detail.docker.logicalMax", {}}, ByteFormat::string(logical)},
                       {{"detail.docker.allocated", {}}, ByteFormat::string(allocated)}};
    const std::string reclaimable = Localizer::shared().string({"detail.docker.reclaimable", {}});
    for (const auto& record : usage) {
        finding.details.push_back({{"detail.docker.type", {record.type}},
                                   ByteFormat::string(record.sizeBytes) + std::string(kSeparator) +
                                       reclaimable + " " + ByteFormat::string(record.reclaimableBytes)});
    }
    finding.lastModified = dateFromSeconds(st.st_mtim.tv_sec);
    return finding;
}

/// "count · size" of one disk-usage record; "0 · —" without the record.
std::string countAndSize(const DockerDiskUsage* record) {
    const std::int64_t count = record != nullptr ? record->totalCount.value_or(0) : 0;
    return std::to_string(count) + std::string(kSeparator) +
           ByteFormat::string(record != nullptr ? record->sizeBytes : std::nullopt);
}

Finding containersVolumesFinding(const CleanupRule& rule, const std::vector<DockerDiskUsage>& usage,
                                 const std::string& version, DockerEngineKind engine, Date now) {
    const DockerDiskUsage* containers = firstRecord(usage, "Containers");
    const DockerDiskUsage* volumes = firstRecord(usage, "Local Volumes");
    const auto sizeOf = [](const DockerDiskUsage* record) {
        return record != nullptr ? record->sizeBytes.value_or(0) : 0;
    };
    Finding finding =
        dockerFinding(rule, "docker.containersVolumes", FindingCategory::dockerDisk, engine, now);
    finding.technicalName = "containers + volumes";
    finding.size.logicalBytes = saturatingAdd(sizeOf(containers), sizeOf(volumes));
    finding.size.confidence = MeasurementConfidence::toolReported;
    finding.dataClass = DataClass::userData;
    finding.protection = ProtectionState::userProtected;
    finding.protectionReason = LocalizedText{"protection.docker.containersVolumes", {}};
    finding.operation = OperationKind::analyzeOnly;
    finding.evidence = {LocalizedText{"evidence.docker.version", {version}}};
    finding.details = {{{"detail.docker.containers", {}}, countAndSize(containers)},
                       {{"detail.docker.volumes", {}}, countAndSize(volumes)}};
    return finding;
}

/// Whether the build cache may be pruned now, judged from the running builds. Without a process
/// table nothing says that no build runs.
UsageVerdict buildCacheUsage(const ProcessTable& processes) {
    if (!processes.listed) {
        return UsageVerdict::processListUnavailable();
    }
    const DockerBuildActivity activity = DockerClient::buildActivity(processes.processes);
    if (activity.building) {
        return {ProtectionState::inUse, LocalizedText{"usage.docker.buildRunning", {}}};
    }
    if (activity.uncertain) {
        return {ProtectionState::usageUncertain, LocalizedText{"usage.docker.buildUncertain", {}}};
    }
    return {};
}

Finding buildCacheFinding(const CleanupRule& rule, const DockerDiskUsage& record,
                          const ProcessTable& processes, const std::string& version,
                          DockerPruneCommand command, DockerEngineKind engine, Date now) {
    Finding finding =
        dockerFinding(rule, "docker.buildCache", FindingCategory::dockerBuildCache, engine, now);
    finding.technicalName = DockerClient::pruneCommandLine(command);
    finding.targets = {Target::forDockerBuildCache()};
    finding.size.logicalBytes = record.sizeBytes;
    finding.size.estimatedReclaimableBytes = record.reclaimableBytes;
    finding.size.confidence = MeasurementConfidence::toolReported;
    finding.size.notes = {LocalizedText{"measure.note.dockerEstimate", {}},
                          LocalizedText{"measure.note.dockerHostDelay", {}}};
    finding.dataClass = rule.dataClass;
    UsageVerdict usage = buildCacheUsage(processes);
    finding.protection = usage.state;
    finding.protectionReason = std::move(usage.reason);
    finding.operation = rule.operation;
    finding.evidence = {LocalizedText{"evidence.docker.version", {version}}};
    finding.uncertainty = {LocalizedText{"uncertainty.docker.pruneSetAtRuntime", {}}};
    return finding;
}

Finding imageFinding(const CleanupRule& rule, const DockerImageInfo& image, const std::string& version,
                     DockerEngineKind engine, Date now) {
    Finding finding =
        dockerFinding(rule, "docker.image:" + image.id, FindingCategory::dockerImage, engine, now);
    finding.title = LocalizedText{image.isDangling() ? "rule.docker.image.dangling.title" : rule.titleKey,
                                  {image.displayName()}};
    finding.technicalName = image.id;
    finding.targets = {Target::forDockerImage(image.id)};
    finding.size.logicalBytes = image.sizeBytes;
    finding.size.estimatedReclaimableBytes = image.sizeBytes;
    finding.size.confidence = MeasurementConfidence::toolReported;
    finding.size.notes = {LocalizedText{"measure.note.dockerEstimate", {}}};
    // A pulled image can be pulled again; a local build or a dangling layer set may exist nowhere else.
    const DataClass imageClass =
        !image.hasDigest() || image.isDangling() ? DataClass::userData : DataClass::redownloadRequired;
    finding.dataClass = stricter(rule.dataClass, imageClass);
    finding.protection = ProtectionState::inactiveVerified;
    finding.operation = rule.operation;
    if (image.hasDigest()) {
        finding.reuse = LocalizedText{"reuse.docker.image.pull", {}};
    }
    finding.evidence = {LocalizedText{"evidence.docker.version", {version}},
                        LocalizedText{"evidence.docker.noContainer", {}}};
    finding.uncertainty = {LocalizedText{"uncertainty.docker.sharedLayers", {}}};
    if (!image.hasDigest()) {
        finding.uncertainty.push_back(LocalizedText{"uncertainty.docker.localBuild", {}});
    }
    if (!image.names.empty()) {
        finding.details.push_back({{"detail.docker.tags", {}}, DockerClient::namesText(image.names)});
    }
    finding.details.push_back({{"detail.created", {}}, image.createdAt});
    finding.details.push_back({{"detail.identifier", {}}, image.id});
    return finding;
}

/// The issue of an engine that cannot be used, if any is due. Where nothing says that Docker is
/// installed here (the disk image, an engine that listens on its socket, a data root), nothing is
/// said: the tool alone may serve a remote engine. Without the tool, the issue names what was found:
/// the engine, else the disk image, else the data root.
std::optional<ScanIssue> engineIssue(const DockerState& state, bool diskImagePresent,
                                     const std::optional<std::string>& dataRoot) {
    switch (state.kind) {
        case DockerState::Kind::available: return std::nullopt;
        case DockerState::Kind::unsupportedVersion:
            return dockerIssue(ScanIssueKind::toolUnsupported, "issue.docker.unsupported", {state.version});
        case DockerState::Kind::toolMissing:
            if (!state.socket.empty()) {
                return dockerIssue(ScanIssueKind::toolUnavailable, "issue.docker.cliMissingEngine",
                                   {state.socket});
            }
            if (diskImagePresent) {
                return dockerIssue(ScanIssueKind::toolUnavailable, "issue.docker.cliMissing");
            }
            if (dataRoot) {
                return dockerIssue(ScanIssueKind::toolUnavailable, "issue.docker.cliMissingData",
                                   {*dataRoot});
            }
            return std::nullopt;
        case DockerState::Kind::engineNotRunning:
            if (!state.socket.empty()) {
                return dockerIssue(ScanIssueKind::toolUnavailable, "issue.docker.engineSilent",
                                   {state.socket});
            }
            if (diskImagePresent || dataRoot) {
                return dockerIssue(ScanIssueKind::toolUnavailable, "issue.docker.notRunning");
            }
            return std::nullopt;
        case DockerState::Kind::socketUntrusted:
            return dockerIssue(ScanIssueKind::remoteEngine, "issue.docker.socketUntrusted");
        case DockerState::Kind::accessDenied:
            return dockerIssue(ScanIssueKind::permissionDenied, "issue.docker.accessDenied", {state.socket});
    }
    return std::nullopt;
}

/// This user's engine locations, but those on a file system that did not answer the scan: a socket or
/// data folder in a data home linked onto a share that stopped answering is never looked at.
DockerLocations askableLocations(const ScanContext& context) {
    DockerLocations locations = DockerLocations::ofThisProcess(context.home, context.folders.dataHome);
    std::erase_if(locations.sockets,
                  [&](const DockerSocketLocation& socket) { return !context.mayLookAt(socket.path); });
    std::erase_if(locations.dataRoots, [&](const std::string& folder) { return !context.mayLookAt(folder); });
    return locations;
}

/// One scan of the local engine, step by step; findings and issues are added in the order they are
/// made. A step that returns false ends the scan there (a stop, or nothing more to ask).
class DockerScanSteps {
public:
    DockerScanSteps(const ScanContext& context, const std::optional<DockerLocations>& locations)
        : context_(context),
          client_(*context.runner, context.home, locations ? *locations : askableLocations(context)),
          diskImagePath_(client_.dockerRawPath()),
          diskImagePresent_(FS::lstat(diskImagePath_).has_value()),
          engine_(client_.socket().engine) {}

    /// Worth telling, though the scan goes on: every command addresses the local socket explicitly.
    void checkContext() {
        const auto isLocal = [&](const std::string& name) {
            const auto& local = DockerAdapter::localContexts;
            return std::find(local.begin(), local.end(), name) != local.end() ||
                   (name == DockerAdapter::rootlessContext && engine_ == DockerEngineKind::rootless);
        };
        if (const auto current = client_.currentContext(); current && !isLocal(*current)) {
            output_.issues.push_back(
                dockerIssue(ScanIssueKind::remoteEngine, "issue.docker.otherContext", {*current}));
        }
    }

    /// Asks the engine, and for its disk-usage report when it is usable; false when stopped.
    [[nodiscard]] bool probe() {
        auto state = client_.detectState(context_.stop);
        if (!state.hasValue()) {
            return false;
        }
        state_ = std::move(state).value();
        if (!isAvailable()) {
            if (auto issue = engineIssue(state_, diskImagePresent_, client_.dataRoot())) {
                output_.issues.push_back(std::move(*issue));
            }
            return true;
        }
        auto report = client_.diskUsage(context_.stop);
        if (report.isCancelled()) {
            return false;
        }
        if (report.hasValue()) {
            usage_ = std::move(report).value();
        } else {
            output_.issues.push_back(listingIssue(report.error()));
        }
        return true;
    }

    [[nodiscard]] bool isAvailable() const { return state_.kind == DockerState::Kind::available; }

    void addDiskImage() {
        const CleanupRule* rule = context_.rules.rule("docker.disk");
        if (rule == nullptr || !diskImagePresent_) {
            return;
        }
        // Taken again: what is reported is what is there now.
        if (const auto st = FS::lstat(diskImagePath_)) {
            output_.findings.push_back(diskImageFinding(
                *rule, diskImagePath_, *st, usage_.value_or(std::vector<DockerDiskUsage>{}), context_.now));
        }
    }

    /// The containers and volumes, and the build cache, from the disk-usage report; false when stopped.
    [[nodiscard]] bool addUsageFindings() {
        if (!usage_) {
            return true;
        }
        if (const CleanupRule* rule = context_.rules.rule("docker.containersVolumes")) {
            add(containersVolumesFinding(*rule, *usage_, state_.version, engine_, context_.now));
        }
        const DockerDiskUsage* buildCache = firstRecord(*usage_, "Build Cache");
        const CleanupRule* rule = context_.rules.rule("docker.buildCache");
        if (rule == nullptr || buildCache == nullptr || buildCache->sizeBytes.value_or(0) < 1) {
            return true;
        }
        // Named after the command a cleanup will run.
        const auto command = client_.pruneCommand(context_.stop);
        if (!command.hasValue()) {
            return false;
        }
        add(buildCacheFinding(*rule, *buildCache, context_.processes, state_.version, *command, engine_,
                              context_.now));
        return true;
    }

    /// One finding per image no container uses; both listings must be whole before anything is
    /// called unused.
    void addImageFindings() {
        const CleanupRule* rule = context_.rules.rule("docker.image");
        if (rule == nullptr) {
            return;
        }
        const auto inUse = client_.imagesInUse(context_.stop);
        if (!inUse.hasValue()) {
            tellListingFailure(inUse.error());
            return;
        }
        const auto images = client_.listImages(context_.stop);
        if (!images.hasValue()) {
            tellListingFailure(images.error());
            return;
        }
        for (const auto& image : *images) {
            if (!inUse->contains(image.id)) {
                add(imageFinding(*rule, image, state_.version, engine_, context_.now));
            }
        }
    }

    [[nodiscard]] AdapterOutput take() && { return std::move(output_); }

private:
    void add(Finding finding) {
        finding.containedIn = diskImagePresent_ ? std::optional<std::string>("docker.disk") : std::nullopt;
        output_.findings.push_back(std::move(finding));
    }

    /// A stop is no failure: nothing is said of it.
    void tellListingFailure(const CommandError& error) {
        if (!error.isCancelled()) {
            output_.issues.push_back(listingIssue(error));
        }
    }

    const ScanContext& context_;
    const DockerClient client_;
    const std::string diskImagePath_;
    const bool diskImagePresent_;
    const DockerEngineKind engine_;
    DockerState state_;
    /// Absent when the engine is not usable or its report did not come back whole.
    std::optional<std::vector<DockerDiskUsage>> usage_;
    AdapterOutput output_;
};

}  // namespace

std::string DockerAdapter::ownerName(DockerEngineKind engine) {
    // A product's name, the same for every engine it runs as, except the desktop application's.
    return Localizer::shared().string(
        {engine == DockerEngineKind::desktop ? "owner.dockerDesktop" : "owner.docker", {}});
}

AdapterOutput DockerAdapter::scan(const ScanContext& context) const {
    DockerScanSteps steps(context, locations_);
    steps.checkContext();
    if (!steps.probe()) {
        return std::move(steps).take();
    }
    steps.addDiskImage();
    if (steps.isAvailable() && steps.addUsageFindings()) {
        steps.addImageFindings();
    }
    return std::move(steps).take();
}

}  // namespace tovra

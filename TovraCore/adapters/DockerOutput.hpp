#pragma once

// Records read from the Docker tool's output. The functions that read them are static members of
// DockerClient (DockerClient.hpp); they are implemented in DockerOutput.cpp.

#include <cstdint>
#include <optional>
#include <string>

namespace tovra {

/// One line of the disk-usage report (`system df --format json`).
struct DockerDiskUsage {
    /// "Containers", "Local Volumes", "Build Cache", ...
    std::string type;
    std::optional<std::int64_t> sizeBytes;
    /// From the first word of "Reclaimable" ("1.2GB (50%)").
    std::optional<std::int64_t> reclaimableBytes;
    std::optional<std::int64_t> totalCount;
    std::optional<std::int64_t> active;

    friend bool operator==(const DockerDiskUsage&, const DockerDiskUsage&) = default;
};

/// One line of the image list (`image ls --format json --no-trunc --digests`).
struct DockerImageInfo {
    /// "sha256:" and 64 lower-case hexadecimal digits.
    std::string id;
    /// "<none>" when missing, like the next two.
    std::string repository;
    std::string tag;
    std::string digest;
    std::optional<std::int64_t> sizeBytes;
    /// As printed; empty when missing.
    std::string createdAt;

    /// Neither repository nor tag.
    [[nodiscard]] bool isDangling() const { return repository == "<none>" && tag == "<none>"; }
    /// Pulled from a registry, so it can be pulled again.
    [[nodiscard]] bool hasDigest() const { return !digest.empty() && digest != "<none>"; }
    /// "repository:tag", or the first 19 characters of the id ("sha256:" and 12 digits) when dangling.
    [[nodiscard]] std::string displayName() const {
        return isDangling() ? id.substr(0, 19) : repository + ":" + tag;
    }

    friend bool operator==(const DockerImageInfo&, const DockerImageInfo&) = default;
};

/// Whether a Docker build runs, judged from the process list.
struct DockerBuildActivity {
    /// A build process with a build argument was seen.
    bool building = false;
    /// A Docker process was seen whose arguments could not be read.
    bool uncertain = false;

    friend bool operator==(const DockerBuildActivity&, const DockerBuildActivity&) = default;
};

}  // namespace tovra

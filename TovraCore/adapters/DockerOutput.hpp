#pragma once

// Records read from the Docker tool's output. The functions that read them are static members of
// DockerClient (DockerClient.hpp); they are implemented in DockerOutput.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

/// One line of the disk-usage report (`system df`, one JSON object a line).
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

/// One image of the image list (`image ls --no-trunc --digests`, one JSON object a line): the first
/// line of its id, and the names of all its lines.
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
    /// Every "repository:tag" the list gives this id (lines with both a repository and a tag), in
    /// list order, each once.
    std::vector<std::string> names;

    /// Neither repository nor tag.
    [[nodiscard]] bool isDangling() const { return repository == "<none>" && tag == "<none>"; }
    /// Pulled from a registry, so it can be pulled again.
    [[nodiscard]] bool hasDigest() const { return !digest.empty() && digest != "<none>"; }
    /// The first of `names`; without one "repository:tag", or the first 19 characters of the id
    /// ("sha256:" and 12 digits) when dangling.
    [[nodiscard]] std::string displayName() const {
        if (!names.empty()) {
            return names.front();
        }
        return isDangling() ? id.substr(0, 19) : repository + ":" + tag;
    }

    friend bool operator==(const DockerImageInfo&, const DockerImageInfo&) = default;
};

/// The names one image goes by, as `image inspect` reports them.
struct DockerImageReferences {
    /// "sha256:" and 64 lower-case hexadecimal digits.
    std::string id;
    /// "repository:tag" names, in the tool's order.
    std::vector<std::string> tags;
    /// "repository@sha256:..." names, in the tool's order.
    std::vector<std::string> digests;

    /// The names a removal takes off before it removes the image by its id. Without a force the
    /// engine removes an image by id (checking first for children and containers) only while it has
    /// at most one tag and names of one repository; so these are every tag after the first, and each
    /// digest name of another repository than the first tag's (without tags, the first digest
    /// name's) that has no tag here (a repository's digest names go with its last tag). Empty for an
    /// image the engine removes by id as it is.
    [[nodiscard]] std::vector<std::string> namesBeforeID() const;
    /// Every tag and digest name.
    [[nodiscard]] std::vector<std::string> allNames() const;
    /// The repository of a tag ("host:5000/app" of "host:5000/app:1") or a digest name ("app" of
    /// "app@sha256:...").
    [[nodiscard]] static std::string_view repositoryOf(std::string_view name);

    friend bool operator==(const DockerImageReferences&, const DockerImageReferences&) = default;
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

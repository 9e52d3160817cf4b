#pragma once

#include <optional>
#include <string>

#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/platform/FileIdentity.hpp"

namespace tovra {

/// One thing a finding's operation acts on: a path, a Docker image or the Docker build cache.
struct Target {
    TargetKind kind = TargetKind::path;
    std::optional<std::string> path;
    std::optional<FileIdentity> identity;
    std::optional<std::string> dockerID;

    [[nodiscard]] static Target forPath(std::string path, std::optional<FileIdentity> identity);
    [[nodiscard]] static Target forDockerImage(std::string imageID);
    [[nodiscard]] static Target forDockerBuildCache();

    /// "path:" + path, "docker-image:" + id (a missing value counts as empty), or "docker-build-cache".
    [[nodiscard]] std::string protectionKey() const;

    friend bool operator==(const Target&, const Target&) = default;
};

namespace json {
/// {"nanoseconds", "seconds"}, both required; nanoseconds from 0 to 999,999,999.
template <>
struct Codec<BirthTime> {
    static Json encode(const BirthTime& value);
    static BirthTime decode(const Json& j);
};
/// "device", "inode" and "kind" are required; "birthTime" and "generation" (0 to 4,294,967,295) are
/// optional (identities stored before they were kept have none).
template <>
struct Codec<FileIdentity> {
    static Json encode(const FileIdentity& value);
    static FileIdentity decode(const Json& j);
};
template <>
struct Codec<Target> {
    static Json encode(const Target& value);
    static Target decode(const Json& j);
};
}  // namespace json

}  // namespace tovra

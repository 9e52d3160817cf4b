#pragma once

// Reports where the local Docker engine keeps disk space: the desktop engine's disk image, the space
// held by containers and volumes, the build cache, and every image no container uses. Except for the
// disk image, which it measures with lstat alone, everything comes from the Docker client's reports;
// findings are built here, not through the per-path factory.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

class DockerAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view adapterID = "docker";
    /// Docker contexts that address the local engine; any other one is worth an issue, except the
    /// "rootless" context (`rootlessContext`) while the engine asked is the user's own rootless one.
    static constexpr std::array<std::string_view, 2> localContexts{"default", "desktop-linux"};
    static constexpr std::string_view rootlessContext = "rootless";

    /// The adapter over the usual engine sockets of the scan's home folder.
    DockerAdapter() = default;
    /// The adapter over other socket locations (tests); `rootlessSocket` as for `DockerClient`.
    explicit DockerAdapter(std::vector<std::string> socketCandidates,
                           std::optional<std::string> rootlessSocket = std::nullopt)
        : socketCandidates_(std::move(socketCandidates)), rootlessSocket_(std::move(rootlessSocket)) {}

    [[nodiscard]] std::string_view id() const override { return adapterID; }

    /// Runs at most five Docker commands, one after the other. Every engine state other than a
    /// usable engine is an issue (a missing tool or a stopped engine only when the disk image shows
    /// that Docker is installed). A listing that failed, timed out or was cut short is an issue and
    /// yields no finding of its own: an image is reported unused only when both the container and the
    /// image listings are whole. A cancelled command ends the scan here with what was found so far and
    /// no issue of its own.
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;

private:
    std::optional<std::vector<std::string>> socketCandidates_;
    std::optional<std::string> rootlessSocket_;
};

}  // namespace tovra

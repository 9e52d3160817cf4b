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

#include "TovraCore/adapters/DockerClient.hpp"
#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

class DockerAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view adapterID = "docker";
    /// Docker contexts that address the local engine; any other one is worth an issue, except the
    /// "rootless" context (`rootlessContext`) while the engine asked is the user's own rootless one.
    static constexpr std::array<std::string_view, 2> localContexts{"default", "desktop-linux"};
    static constexpr std::string_view rootlessContext = "rootless";

    /// The adapter over the usual engine locations of the scan's home and data folders.
    DockerAdapter() = default;
    /// The adapter over other locations (tests).
    explicit DockerAdapter(DockerLocations locations) : locations_(std::move(locations)) {}

    [[nodiscard]] std::string_view id() const override { return adapterID; }

    /// The owner every finding of an engine of this kind names, from the string tables in the current
    /// language ("owner.dockerDesktop" for the desktop engine, "owner.docker" for a system or rootless
    /// one) and stored as plain text like every owner.
    [[nodiscard]] static std::string ownerName(DockerEngineKind engine);

    /// Runs at most six Docker commands, one after the other. Every engine state other than a usable
    /// engine is an issue, except where nothing says Docker is installed: a missing tool is told when
    /// the disk image, an engine listening on its socket or one of the data roots is there, an engine
    /// that does not answer when its socket is there, or the tool and the disk image or one of the
    /// data roots are. A listing that failed, timed out, was cut short or came in another form is an
    /// issue and yields no finding of its own: an image is reported unused only when both the
    /// container and the image listings are whole. A cancelled command ends the scan here with what
    /// was found so far and no issue of its own.
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;

private:
    std::optional<DockerLocations> locations_;
};

}  // namespace tovra

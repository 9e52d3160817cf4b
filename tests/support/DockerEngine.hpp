#pragma once

// A Docker engine of the test's own: the machine's dockerd, or the Debian packages that
// scripts/install-deps unpacks for this purpose, started as root with its socket, data and state in
// a temporary folder and its mounts in a mount namespace of its own, so that nothing of it outlives
// the test. It reaches no registry: images are built from local files.

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tovra::test {

/// Where scripts/install-deps unpacks Debian's engine packages (without installing them).
inline constexpr const char* kUnpackedDockerEngine = "/var/cache/tovra-test-engine";
/// An environment variable naming another folder of unpacked engine packages, tried first (to run
/// the test against another engine version by hand).
inline constexpr const char* kDockerEngineVariable = "TOVRA_TEST_ENGINE";

/// A finished run of a program: its exit status (-1 when it could not be run or did not end in time)
/// and both of its streams.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class DockerEngine {
public:
    /// Starts an engine listening on `socket`, keeping everything else below `folder` (an existing
    /// folder with a short path): the one `kDockerEngineVariable` names, else the machine's, else the
    /// unpacked one. Null, with the reason in `whyNot`, when this process is not root, no engine is
    /// there, the first one there is not safe to run (its engine or its tool could be changed by
    /// another user, as the command runner judges a tool), or none answered within a minute. An unpacked
    /// engine's buildx plugin, when it has one, is offered to its tool.
    [[nodiscard]] static std::unique_ptr<DockerEngine> start(const std::string& folder,
                                                             const std::string& socket, std::string& whyNot);

    /// Stops the engine and every process it started.
    ~DockerEngine();
    DockerEngine(const DockerEngine&) = delete;
    DockerEngine& operator=(const DockerEngine&) = delete;

    /// The engine's own command-line tool.
    [[nodiscard]] const std::string& cli() const { return cli_; }
    [[nodiscard]] const std::string& socket() const { return socket_; }

    /// How images are built.
    enum class Builder {
        /// BuildKit, which leaves a build cache; a tool of version 23 or later needs the buildx plugin.
        buildKit,
        /// The legacy builder, which records an image's base as its parent (the engine then keeps the
        /// base while the child exists) and leaves no build cache.
        legacy,
    };

    /// Runs the tool against this engine with `arguments`, a home folder of its own and `builder`
    /// asked for; two minutes at most.
    [[nodiscard]] ToolRun docker(const std::vector<std::string>& arguments,
                                 Builder builder = Builder::buildKit) const;

    /// Only `start` makes one.
    class Key {
        friend class DockerEngine;
        Key() = default;
    };
    DockerEngine(Key, std::string folder, std::string socket, std::string cli, std::string path, pid_t pid,
                 bool madeRunFolder)
        : folder_(std::move(folder)),
          socket_(std::move(socket)),
          cli_(std::move(cli)),
          path_(std::move(path)),
          pid_(pid),
          madeRunFolder_(madeRunFolder) {}

private:
    std::string folder_;
    std::string socket_;
    std::string cli_;
    /// The PATH the engine and its tool run with.
    std::string path_;
    pid_t pid_;
    /// Whether /run/docker was made by this engine (the only thing it makes outside its folder).
    bool madeRunFolder_;
};

}  // namespace tovra::test

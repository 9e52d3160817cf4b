#pragma once

// The allow-listed command runner: starts an allowed tool from a fixed list of vetted locations
// with a minimal fixed environment, collects its output up to a per-stream limit, and stops it at its
// time limit or when the caller's stop token fires.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/engine/CommandRunning.hpp"

namespace tovra {

class ProcessCommandRunner final : public CommandRunning {
public:
    /// Where each tool may be found, tried in order.
    using CandidateTable = std::map<AllowedTool, std::vector<std::string>>;

    /// The vetted locations: `docker` at /usr/bin/docker, then /usr/local/bin/docker; `tmutil`
    /// nowhere on this platform.
    [[nodiscard]] static const CandidateTable& vettedLocations();

    /// The production runner, over the vetted locations. `outputLimit` is the most bytes kept per
    /// stream (the application passes 4 MiB); a negative limit keeps nothing.
    explicit ProcessCommandRunner(std::int64_t outputLimit);

    /// A runner over other candidate locations, so that the runner's own tests can start scripts of
    /// their own. The same trust test applies to every candidate.
    ProcessCommandRunner(std::int64_t outputLimit, CandidateTable candidates);

    [[nodiscard]] std::int64_t outputLimit() const { return outputLimit_; }

    /// The first candidate that passes `trustedExecutable`, as its resolved path.
    [[nodiscard]] std::optional<std::string> executablePath(AllowedTool tool) const override;

    /// Starts the tool in its own process group with standard input from /dev/null, only descriptors
    /// 0, 1 and 2, and `childEnvironment()`; reads both pipes while waiting (50 ms per look), and
    /// returns as soon as the child has ended with its pipes closed (the next command of a sequence
    /// that must follow at once, such as a look-up and the tag it allows, waits for nothing). A time-out
    /// or cancellation sends SIGTERM to the whole group and SIGKILL two seconds later. Once the child
    /// has ended, its pipes are read for at most two more seconds: whatever still holds them then (a
    /// grandchild) is killed with the group and the rest of its output is dropped.
    [[nodiscard]] CommandOutcome<CommandResult> run(AllowedTool tool,
                                                    const std::vector<std::string>& arguments,
                                                    CommandTimeout timeout,
                                                    std::stop_token stop) const override;

    /// `candidate` resolved by realpath, when the result is a regular executable file owned by root or
    /// this user and not writable by group or others, inside folders that are each owned by root or
    /// this user and not writable by group or others (unless sticky, like /tmp, where nobody else can
    /// replace what we own). Absent otherwise.
    [[nodiscard]] static std::optional<std::string> trustedExecutable(const std::string& candidate);

    /// "NAME=value" texts for the child: HOME, USER, LOGNAME, TMPDIR and LANG when set here, the fixed
    /// PATH and DOCKER_CLI_HINTS=false. Nothing else of this process's environment.
    [[nodiscard]] static std::vector<std::string> childEnvironment();

private:
    std::int64_t outputLimit_;
    CandidateTable candidates_;
};

}  // namespace tovra

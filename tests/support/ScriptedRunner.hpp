#pragma once

// A command runner for tests: answers each docker command from a script and records every call.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TovraCore/engine/CommandRunning.hpp"

namespace tovra::test {

inline CommandResult ok(std::string out) {
    return CommandResult{0, std::move(out), "", false, false};
}

/// A runner that answers each docker command from a script, keyed by its sub-command ("version",
/// "image ls", "container inspect", ...), and records every command line.
class ScriptedRunner final : public CommandRunning {
public:
    struct Call {
        std::vector<std::string> arguments;
        double seconds;
    };

    std::optional<std::string> path = "/usr/bin/docker";
    std::map<std::string, CommandOutcome<CommandResult>> answers;
    mutable std::vector<Call> calls;

    [[nodiscard]] std::optional<std::string> executablePath(AllowedTool tool) const override {
        EXPECT_EQ(tool, AllowedTool::docker);
        return path;
    }

    [[nodiscard]] CommandOutcome<CommandResult> run(AllowedTool tool,
                                                    const std::vector<std::string>& arguments,
                                                    CommandTimeout timeout, std::stop_token) const override {
        EXPECT_EQ(tool, AllowedTool::docker);
        calls.push_back({arguments, timeout.count()});
        std::string key = arguments.size() > 2 ? arguments[2] : "";
        if (arguments.size() > 3 && !arguments[3].starts_with('-')) {
            key += " " + arguments[3];
        }
        const auto answer = answers.find(key);
        if (answer == answers.end()) {
            ADD_FAILURE() << "unscripted command " << key;
            return CommandError::launchFailed("unscripted");
        }
        return answer->second;
    }

    /// The sub-command words of every call, in order.
    [[nodiscard]] std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const auto& call : calls) {
            names.push_back(call.arguments.at(2));
        }
        return names;
    }
};

}  // namespace tovra::test

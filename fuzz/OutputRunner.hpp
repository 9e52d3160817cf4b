#pragma once

// A command runner for the harnesses of the Docker client: answers every command with the fuzzed
// bytes as its standard output, and keeps the command lines, so a harness can check what reached
// them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.hpp"
#include "TovraCore/engine/CommandRunning.hpp"

namespace tovra::fuzz {

class OutputRunner final : public CommandRunning {
public:
    explicit OutputRunner(std::string output) : output_(std::move(output)) {}

    [[nodiscard]] std::optional<std::string> executablePath(AllowedTool) const override {
        return "/usr/bin/docker";
    }
    [[nodiscard]] CommandOutcome<CommandResult> run(AllowedTool, const std::vector<std::string>& arguments,
                                                    CommandTimeout, std::stop_token) const override {
        calls.push_back(arguments);
        return CommandResult{0, output_, "", false, false};
    }

    mutable std::vector<std::vector<std::string>> calls;

private:
    std::string output_;
};

/// Checks every argument that follows "--" on the recorded command lines with `accepted`.
template <typename Accepted>
void checkAfterSeparator(const OutputRunner& runner, Accepted accepted, const char* what) {
    for (const auto& arguments : runner.calls) {
        bool afterSeparator = false;
        for (const auto& argument : arguments) {
            if (afterSeparator) {
                check(accepted(std::string_view(argument)), what);
            }
            afterSeparator = afterSeparator || argument == "--";
        }
    }
}

}  // namespace tovra::fuzz

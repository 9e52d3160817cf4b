#pragma once

// A command runner for tests: answers each docker command from a script and records every call; and
// the lines a running engine answers with.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/engine/CommandRunning.hpp"

namespace tovra::test {

inline CommandResult ok(std::string out) {
    return CommandResult{0, std::move(out), "", false, false};
}

/// An image id made of one repeated hex digit.
inline std::string imageID(char digit) {
    return "sha256:" + std::string(64, digit);
}

/// A registry digest, for images that were pulled.
inline const std::string kDigest = "sha256:" + std::string(64, 'd');

/// One line of the image list.
inline std::string imageLine(const std::string& id, const std::string& repository, const std::string& tag,
                             const std::string& digest, const std::string& size = "10MB",
                             const std::string& created = "2024-05-01 09:00:00 +0000 UTC") {
    return "{\"ID\":\"" + id + "\",\"Repository\":\"" + repository + "\",\"Tag\":\"" + tag +
           "\",\"Digest\":\"" + digest + "\",\"Size\":\"" + size + "\",\"CreatedAt\":\"" + created + "\"}\n";
}

/// One line of the disk-usage report.
inline std::string usageLine(const std::string& type, const std::string& count, const std::string& size,
                             const std::string& reclaimable) {
    return "{\"Type\":\"" + type + "\",\"TotalCount\":\"" + count + "\",\"Active\":\"1\",\"Size\":\"" + size +
           "\",\"Reclaimable\":\"" + reclaimable + "\"}\n";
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
    /// Answers given once each, in order, before all others (a command whose answer changes).
    mutable std::map<std::string, std::deque<CommandOutcome<CommandResult>>> nextAnswers;
    /// Asked after `nextAnswers` and before `answers`, for the commands it answers (a simulated
    /// engine).
    std::function<std::optional<CommandOutcome<CommandResult>>(const std::vector<std::string>& arguments)>
        respond;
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
        const std::string key = keyOf(arguments);
        if (auto next = nextAnswers.find(key); next != nextAnswers.end() && !next->second.empty()) {
            auto answer = std::move(next->second.front());
            next->second.pop_front();
            return answer;
        }
        if (respond) {
            if (auto answer = respond(arguments)) {
                return std::move(*answer);
            }
        }
        const auto answer = answers.find(key);
        if (answer == answers.end()) {
            ADD_FAILURE() << "unscripted command " << key;
            return CommandError::launchFailed("unscripted");
        }
        return answer->second;
    }

    /// A running engine: one unused pulled image (`imageID('b')`), one image used by a stopped
    /// container (`imageID('a')`), the build cache and the containers and volumes; the buildx plugin
    /// answers.
    void answerAsRunningEngine() {
        answers = {
            {"version", ok("\"27.3.1\"\n")},
            {"system df", ok(usageLine("Images", "2", "1.5GB", "1GB (66%)") +
                             usageLine("Containers", "3", "200MB", "0B (0%)") +
                             usageLine("Local Volumes", "4", "2GB", "500MB (25%)") +
                             usageLine("Build Cache", "12", "3GB", "2.5GB"))},
            {"buildx version", ok("github.com/docker/buildx v0.14.0 171fcbe\n")},
            {"container ls", ok(std::string(64, 'c') + "\n")},
            {"container inspect", ok("\"" + imageID('a') + "\"\n")},
            {"image ls", ok(imageLine(imageID('a'), "db", "16", kDigest) +
                            imageLine(imageID('b'), "app-base", "1.2", kDigest, "12.5MB"))},
        };
    }

    /// The sub-command words of every call, in order.
    [[nodiscard]] std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const auto& call : calls) {
            names.push_back(call.arguments.at(2));
        }
        return names;
    }

    /// The key of every call ("version", "image rm", ...), in order.
    [[nodiscard]] std::vector<std::string> keys() const {
        std::vector<std::string> keys;
        for (const auto& call : calls) {
            keys.push_back(keyOf(call.arguments));
        }
        return keys;
    }

    /// The last argument of every call of `key`, in order (what each removal or tagging named).
    [[nodiscard]] std::vector<std::string> lastArgumentsOf(const std::string& key) const {
        std::vector<std::string> arguments;
        for (const auto& call : calls) {
            if (keyOf(call.arguments) == key) {
                arguments.push_back(call.arguments.back());
            }
        }
        return arguments;
    }

    /// What every call of `key` names after its "--", joined by spaces, in order (what each removal
    /// took on).
    [[nodiscard]] std::vector<std::string> operandsOf(const std::string& key) const {
        std::vector<std::string> operands;
        for (const auto& call : calls) {
            if (keyOf(call.arguments) != key) {
                continue;
            }
            const auto separator = std::find(call.arguments.begin(), call.arguments.end(), "--");
            std::string joined;
            for (auto it = separator == call.arguments.end() ? separator : separator + 1;
                 it != call.arguments.end(); ++it) {
                joined += (joined.empty() ? "" : " ") + *it;
            }
            operands.push_back(joined);
        }
        return operands;
    }

    /// The sub-command of a command line after its two host arguments, and its second word unless
    /// that is an option.
    [[nodiscard]] static std::string keyOf(const std::vector<std::string>& arguments) {
        std::string key = arguments.size() > 2 ? arguments[2] : "";
        if (arguments.size() > 3 && !arguments[3].starts_with('-')) {
            key += " " + arguments[3];
        }
        return key;
    }
};

}  // namespace tovra::test

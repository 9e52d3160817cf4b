// The Docker tool's container list and the image ids it prints for those containers, as the client
// reads them to learn which images are in use. Only well-formed ids ever reach a command line (after
// "--"), and what comes out as "in use" are image ids.

#include <string>
#include <vector>

#include "FuzzCheck.hpp"
#include "TovraCore/adapters/DockerClient.hpp"

namespace {

using namespace tovra;

/// Answers every command with the fuzzed bytes as its standard output, and keeps the command lines.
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

bool isHex64(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::check;
    const OutputRunner runner{std::string(fuzz::textOf(data, size))};
    const DockerClient client(runner, "/nonexistent-home");
    const auto inUse = client.imagesInUse({});
    for (const auto& arguments : runner.calls) {
        bool afterSeparator = false;
        for (const auto& argument : arguments) {
            if (afterSeparator) {
                check(isHex64(argument) || DockerClient::isValidImageID(argument),
                      "only well-formed ids follow -- on a command line");
            }
            afterSeparator = afterSeparator || argument == "--";
        }
    }
    if (inUse.hasValue()) {
        for (const auto& id : *inUse) {
            check(id.starts_with("sha256:"), "images in use are image ids");
        }
    }
    return 0;
}

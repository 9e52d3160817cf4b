// The Docker tool's container list and the image ids it prints for those containers, as the client
// reads them to learn which images are in use. Only well-formed ids ever reach a command line (after
// "--"), and what comes out as "in use" are image ids.

#include <string>

#include "FuzzCheck.hpp"
#include "OutputRunner.hpp"
#include "TovraCore/adapters/DockerClient.hpp"

namespace {

bool isHex64(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const fuzz::OutputRunner runner{std::string(fuzz::textOf(data, size))};
    const DockerClient client(runner, "/nonexistent-home", DockerLocations{});
    const auto inUse = client.imagesInUse({});
    fuzz::checkAfterSeparator(
        runner,
        [](std::string_view argument) { return isHex64(argument) || DockerClient::isValidImageID(argument); },
        "only well-formed ids follow -- on a command line");
    if (inUse.hasValue()) {
        for (const auto& id : *inUse) {
            check(id.starts_with("sha256:"), "images in use are image ids");
        }
    }
    return 0;
}

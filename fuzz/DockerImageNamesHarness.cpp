// The image inspection's answer, as the cleanup reads it to learn the names an image goes by before
// it removes the image, and to put names back when the image stays. Only well-formed names and ids
// ever reach a command line (after "--"), and an answer is taken only for the image asked about.

#include <algorithm>
#include <string>

#include "FuzzCheck.hpp"
#include "OutputRunner.hpp"
#include "TovraCore/adapters/DockerClient.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    static const std::string kImage = "sha256:" + std::string(64, 'a');
    const fuzz::OutputRunner runner{std::string(fuzz::textOf(data, size))};
    const DockerClient client(runner, "/nonexistent-home", DockerLocations{});
    const auto names = client.imageNames(kImage, {});
    if (names.hasValue() && *names) {
        check((*names)->id == kImage, "names are taken only for the image asked about");
        const auto first = (*names)->namesBeforeID();
        const auto all = (*names)->allNames();
        for (const auto& name : first) {
            check(std::find(all.begin(), all.end(), name) != all.end(),
                  "a removal takes off only names the image has");
        }
        (void)client.removeImage(**names, {});
        (void)client.putBackNames(kImage, all, {});
    }
    fuzz::checkAfterSeparator(
        runner,
        [](std::string_view argument) {
            return !argument.starts_with('-') &&
                   (DockerClient::isValidImageID(argument) || DockerClient::isValidImageName(argument));
        },
        "only well-formed names and ids follow -- on a command line");
    return 0;
}

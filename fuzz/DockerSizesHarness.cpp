// The size and count texts of the Docker tool ("1.2GB", "12") and the summary a build-cache prune
// prints. No figure is negative, and a figure read back from its own digits is the same.

#include <string>

#include "FuzzCheck.hpp"
#include "TovraCore/adapters/DockerClient.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto text = fuzz::textOf(data, size);
    for (const auto& figure : {DockerClient::parseSize(text), DockerClient::parseDecimalInteger(text),
                               DockerClient::parsePrunedTotal(text)}) {
        if (!figure) {
            continue;
        }
        check(*figure >= 0, "sizes and counts are not negative");
        const std::string digits = std::to_string(*figure);
        check(DockerClient::parseDecimalInteger(digits) == figure, "a count reads back from its digits");
        // Sizes with a unit are read as floating-point numbers, exact up to 2^53.
        if (*figure <= (std::int64_t{1} << 53)) {
            check(DockerClient::parseSize(digits + "B") == figure, "a size reads back from its bytes");
            check(DockerClient::parsePrunedTotal("Total:\t" + digits + "B\n") == figure,
                  "a prune total reads back from its bytes");
        }
    }
    return 0;
}

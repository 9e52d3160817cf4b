// The JSON lines of the Docker tool's listings (images, disk usage). Every image that comes out
// has a well-formed id, once, and each of its names once; no size or count is negative.

#include <set>

#include "FuzzCheck.hpp"
#include "TovraCore/adapters/DockerClient.hpp"
#include "TovraCore/model/Json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto text = fuzz::textOf(data, size);
    for (const auto& object : DockerClient::parseJSONLines(text)) {
        check(object.is_object(), "only objects are taken from the lines");
    }
    std::set<std::string> ids;
    for (const auto& image : DockerClient::parseImageList(text)) {
        check(DockerClient::isValidImageID(image.id), "image ids have the id form");
        check(ids.insert(image.id).second, "each image id comes out once");
        check(!image.sizeBytes || *image.sizeBytes >= 0, "image sizes are not negative");
        check(!image.displayName().empty(), "every image has a name to show");
        check(std::set<std::string>(image.names.begin(), image.names.end()).size() == image.names.size(),
              "each name of an image comes out once");
    }
    if (!DockerClient::parseJSONLines(text).empty()) {
        check(DockerClient::isJSONListing(text), "lines holding an object are a listing");
    }
    for (const auto& usage : DockerClient::parseDiskUsageReport(text)) {
        for (const auto& figure : {usage.sizeBytes, usage.reclaimableBytes, usage.totalCount, usage.active}) {
            check(!figure || *figure >= 0, "disk-usage figures are not negative");
        }
    }
    return 0;
}

// An Android virtual device's description file ("<name>.ini"). A device path taken from it is
// absolute, canonical and names a ".avd" folder; anything else falls back to the default.

#include <string>

#include "FuzzCheck.hpp"
#include "TovraCore/adapters/AndroidAdapter.hpp"
#include "TovraCore/platform/FS.hpp"

namespace {

void checkDevicePath(const std::string& value) {
    using tovra::fuzz::check;
    const auto path = tovra::trustedDevicePath(value);
    if (!path) {
        return;
    }
    check(*path == value, "a trusted path is used as written");
    check(path->starts_with('/'), "device paths are absolute");
    check(path->ends_with(".avd") && path->size() > 5, "device paths name a .avd folder");
    check(path->find('\0') == std::string::npos, "device paths hold no NUL");
    for (const char* piece : {"//", "/./", "/../"}) {
        check(path->find(piece) == std::string::npos, "device paths are canonical");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = tovra::fuzz::textOf(data, size);
    const auto values = tovra::FS::parseKeyValues(text);
    if (const auto path = values.find("path"); path != values.end()) {
        checkDevicePath(path->second);
    }
    checkDevicePath(std::string(text));
    return 0;
}

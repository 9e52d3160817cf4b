#include "app/shell/DisplayCheck.hpp"

namespace tovra::app {
namespace {

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> missingDisplayMessage(const char* display, const char* waylandDisplay,
                                                 const char* qtPlatform) {
    if (isSet(display) || isSet(waylandDisplay) || isSet(qtPlatform)) {
        return std::nullopt;
    }
    return "tovra: no graphical display (DISPLAY and WAYLAND_DISPLAY are unset)";
}

}  // namespace tovra::app

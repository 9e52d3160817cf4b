/*
 * Decides before Qt starts whether a display exists, and can install a message handler that drops
 * every Qt message. On a fatal message, the handler exits with a status set beforehand. The status
 * must be stored before the handler is installed, and both must happen before the application
 * object is made.
 */
#include "app/shell/DisplayCheck.hpp"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace tovra::app {
namespace {

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

/// The status of the quiet end; set once, before Qt starts.
int quietEndStatus = 1;

// Non-fatal messages are dropped silently; only a fatal one ends the process.
void dropOrEnd(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg) {
        // _Exit skips stream flushing and atexit handlers, so pending output is flushed here
        // first.
        std::fflush(nullptr);
        std::_Exit(quietEndStatus);
    }
}

}  // namespace

std::optional<std::string> missingDisplayMessage(const char* display, const char* waylandDisplay,
                                                 const char* qtPlatform) {
    // Any non-empty QT_QPA_PLATFORM counts as a platform of its own choosing, even one that needs
    // no display.
    if (isSet(display) || isSet(waylandDisplay) || isSet(qtPlatform)) {
        return std::nullopt;
    }
    return "tovra: no graphical display (DISPLAY and WAYLAND_DISPLAY are unset)";
}

void endQuietlyWhereNoWindowCanBeShown(int status) {
    quietEndStatus = status;
    qInstallMessageHandler(dropOrEnd);
}

}  // namespace tovra::app

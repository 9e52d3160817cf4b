#pragma once

// Whether the application has a graphical display to open, asked before Qt starts: without one, Qt
// would abort with a message about platform plugins.

#include <optional>
#include <string>

namespace tovra::app {

/// The line to print when there is no display to open: neither DISPLAY nor WAYLAND_DISPLAY is set
/// (empty counts as unset) and QT_QPA_PLATFORM chooses no platform of its own. Absent otherwise.
[[nodiscard]] std::optional<std::string> missingDisplayMessage(const char* display,
                                                               const char* waylandDisplay,
                                                               const char* qtPlatform);

/// For a start that has already told on stderr why it ends, and only shows that in a window too: Qt's
/// own messages are no longer printed, and where Qt cannot open the display (where it would abort), the
/// process ends with `status` at once. Call before the application object is made.
void endQuietlyWhereNoWindowCanBeShown(int status);

}  // namespace tovra::app

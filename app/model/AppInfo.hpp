#pragma once

// The application's deployment settings: fixed when the program is built, never read from the
// environment or from a file the user can write. Code takes an AppInfo argument, so tests pass their own.

#include <QString>

namespace tovra::app {

struct AppInfo {
    /// The application's id: the name of its launcher entry and of its icon in the desktop's icon theme,
    /// where `make install` puts them.
    static constexpr char applicationID[] = "app.tovra.Tovra";

    /// Base address of the analysis service; empty when the build has none.
    QString apiBaseURL;
    /// The support web page.
    QString supportURL;
    /// The signed update feed and the public key that verifies it.
    QString updateFeedURL;
    QString updatePublicKey;
    /// The version of this build ("1.2.3"), which the update checker compares the feed's with.
    QString version;

    /// The settings compiled into this program (the CMake cache variables TOVRA_API_BASE_URL,
    /// TOVRA_SUPPORT_URL, TOVRA_UPDATE_FEED_URL and TOVRA_UPDATE_PUBLIC_KEY; empty by default) and the
    /// project's version.
    [[nodiscard]] static AppInfo current();

    friend bool operator==(const AppInfo&, const AppInfo&) = default;
};

}  // namespace tovra::app

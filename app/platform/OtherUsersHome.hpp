#pragma once

// Root started with another user's environment (sudo -E keeps HOME and the XDG variables, and some
// sudo and su setups keep HOME) would make that user's own files root's: the login entry the desktop
// then cannot read, the settings the user's next start sets aside as unreadable, a configuration folder
// made where the user can no longer write. The application does not start there: these functions tell
// such a start from any other, before anything is written, and keep the little the process still does
// before it ends (showing why) out of that user's folders.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovra::app {

/// One of the folders the application writes into, and the user it belongs to.
struct OtherUsersFolder {
    std::string folder;
    uid_t owner = 0;

    friend bool operator==(const OtherUsersFolder&, const OtherUsersFolder&) = default;
};

/// The value of an environment variable, absent when unset.
using EnvironmentValue = std::function<std::optional<std::string>(const char* name)>;

/// The folders that the application, and the libraries that draw its windows, write into for the home
/// `home` and the environment `value`: the home; the configuration, data, cache and state homes (the
/// XDG variables where they hold absolute paths, else their places in the home); the autostart folder,
/// the data folder and the home Trash; and the runtime folder where XDG_RUNTIME_DIR holds one.
[[nodiscard]] std::vector<std::string> foldersWrittenInto(const std::string& home,
                                                          const EnvironmentValue& value);

/// For root (`effectiveUser` 0): the first of `folders` that belongs to another user, by its owner
/// where it exists (through links, where writing there would go), else by the owner of the nearest
/// folder above it that exists, where it would be made. Absent for any other user, and where root owns
/// them all. An entry that is not an absolute path is passed over.
[[nodiscard]] std::optional<OtherUsersFolder> otherUsersFolderForRoot(
    uid_t effectiveUser, const std::vector<std::string>& folders);

/// The name of the user `uid` in the password database, else the number.
[[nodiscard]] std::string userName(uid_t uid);

/// Points HOME at root's own home and unsets the XDG folder variables and XDG_RUNTIME_DIR, so that
/// nothing the process still does (the caches of the libraries that draw a window) lands in the other
/// user's folders; the display stays reachable through XAUTHORITY, set to the file in `home` that the
/// display's library would have read when it is unset. Call before the application object is made.
void leaveOtherUsersFolders(const std::string& home);

}  // namespace tovra::app

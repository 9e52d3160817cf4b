#pragma once

// The user's own folders: the XDG base folders (cache, configuration, data, state) and the XDG user
// folders (Desktop, Documents, Download) with their localised names. Read once per scan and handed
// to the adapters and the safety policy together, so that all of them see the same folders.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

/// Absolute paths without trailing slashes.
struct UserFolders {
    std::string home;
    /// $XDG_CACHE_HOME, else home + "/.cache".
    std::string cacheHome;
    /// $XDG_CONFIG_HOME, else home + "/.config".
    std::string configHome;
    /// $XDG_DATA_HOME, else home + "/.local/share".
    std::string dataHome;
    /// $XDG_STATE_HOME, else home + "/.local/state".
    std::string stateHome;
    /// XDG_DESKTOP_DIR of user-dirs.dirs, else home + "/Desktop".
    std::string desktop;
    /// XDG_DOCUMENTS_DIR, else home + "/Documents".
    std::string documents;
    /// XDG_DOWNLOAD_DIR, else home + "/Downloads".
    std::string downloads;

    /// The folders of `home` when no variable and no user-dirs.dirs says otherwise.
    [[nodiscard]] static UserFolders defaultsFor(std::string_view home);

    friend bool operator==(const UserFolders&, const UserFolders&) = default;
};

/// The XDG variables that place the base folders, as the environment gives them (absent when unset).
struct XdgBaseVariables {
    std::optional<std::string> cacheHome;
    std::optional<std::string> configHome;
    std::optional<std::string> dataHome;
    std::optional<std::string> stateHome;

    /// XDG_CACHE_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_STATE_HOME of this process.
    [[nodiscard]] static XdgBaseVariables fromEnvironment();

    friend bool operator==(const XdgBaseVariables&, const XdgBaseVariables&) = default;
};

/// $XDG_RUNTIME_DIR of this process without its trailing slashes when it is an absolute path; absent
/// otherwise (unset, empty or relative).
[[nodiscard]] std::optional<std::string> runtimeFolderFromEnvironment();

/// `value` without its trailing slashes when it is an absolute path; otherwise (unset, empty or
/// relative, all of which the XDG Base Directory specification says to ignore) `fallback`.
[[nodiscard]] std::string xdgBaseFolder(const std::optional<std::string>& value, std::string fallback);

/// The folder that the line of `key` (such as "XDG_DOWNLOAD_DIR") in the text of a user-dirs.dirs
/// file names, the last such line winning. Only values of the form "$HOME/..." count, with the
/// file's backslash escapes undone and empty and "." components dropped; absent when there is no
/// such line, or when the value is absolute, climbs out with "..", holds a NUL byte or names the
/// home folder itself (which the format uses to switch a folder off).
[[nodiscard]] std::optional<std::string> userDirsFolder(std::string_view text, std::string_view key,
                                                        std::string_view home);

/// The folders of `home` (pure): the base folders from `variables`, the user folders from the text of
/// the user-dirs.dirs file in the configuration folder (empty when there is none).
[[nodiscard]] UserFolders userFoldersFor(std::string_view home, const XdgBaseVariables& variables,
                                         std::string_view userDirs);

/// The folders of `home` from this process's environment and the user's user-dirs.dirs (read as a
/// regular file of at most 64 KiB; one that cannot be read counts as absent).
[[nodiscard]] UserFolders readUserFolders(std::string_view home);

/// Those of the Desktop, Documents and Download folders that exist as folders (links to folders
/// count), in that order: the scan folders of a user who has chosen none.
[[nodiscard]] std::vector<std::string> defaultScanFolders(const UserFolders& folders);

}  // namespace tovra

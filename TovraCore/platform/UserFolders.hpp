#pragma once

// The user's own folders: the XDG base folders (cache, configuration, data, state) and the XDG user
// folders (Desktop, Documents, Download) with their localised names. Read once per scan and once per
// run, and handed to the adapters and the safety policy together, so that all of them see the same
// folders: each in the form the environment gives it and in its resolved form, since a home, data
// home or cache home reached through a symbolic link names the same folders by two paths. They are
// resolved by the texts of the links on their way, by the job's rule for file systems that may not
// answer (LinkTexts.hpp): a folder linked onto a share that does not answer is resolved up to the
// share and written as given from there on, and nothing waits on it.

#include <array>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/FileSystemAnswers.hpp"

namespace tovra {

/// The user's folders in one form. Absolute paths without trailing slashes.
struct UserFolderPaths {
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

    /// The home Trash: "Trash" in the data home.
    [[nodiscard]] std::string homeTrash() const { return dataHome + "/Trash"; }

    friend bool operator==(const UserFolderPaths&, const UserFolderPaths&) = default;
};

/// Every folder of `UserFolderPaths`, the home first.
inline constexpr std::array<std::string UserFolderPaths::*, 8> kUserFolderFields{
    &UserFolderPaths::home,     &UserFolderPaths::cacheHome, &UserFolderPaths::configHome,
    &UserFolderPaths::dataHome, &UserFolderPaths::stateHome, &UserFolderPaths::desktop,
    &UserFolderPaths::documents, &UserFolderPaths::downloads};

/// The user's folders as the environment gives them (home as $HOME says, a link staying a link), and
/// the same folders resolved when they were read from the file system.
struct UserFolders : UserFolderPaths {
    /// The same folders with every symbolic link on their way resolved (`resolvedFolderPath`, past a
    /// file system that may not be asked as written). Absent
    /// for folders made from text alone (`userFoldersFor`, `defaultsFor`): the given paths are then
    /// taken as the real ones.
    std::optional<UserFolderPaths> resolved;

    /// The folders of `home` when no variable and no user-dirs.dirs says otherwise.
    [[nodiscard]] static UserFolders defaultsFor(std::string_view home);

    /// Where the folders really lie: the resolved paths when there are any, else the given ones. What a
    /// scan reports lies below these, so that the run, which never follows a link on the way to an
    /// item, finds each item at the path the review showed.
    [[nodiscard]] const UserFolderPaths& real() const { return resolved ? *resolved : *this; }

    /// The given paths, then the resolved ones when they differ: every form a path may name the
    /// folders by.
    [[nodiscard]] std::vector<UserFolderPaths> forms() const;

    /// Every folder in every form, each once: where the user keeps his own things.
    [[nodiscard]] std::vector<std::string> paths() const;

    /// The home Trash in every form: what a scan never walks into.
    [[nodiscard]] std::vector<std::string> homeTrashes() const;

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

/// `value` with single slashes and no trailing one (`withSingleSlashes`) when it is an absolute path;
/// otherwise (unset, empty or relative, all of which the XDG Base Directory specification says to
/// ignore) `fallback`.
[[nodiscard]] std::string xdgBaseFolder(const std::optional<std::string>& value, std::string fallback);

/// The folder that the line of `key` (such as "XDG_DOWNLOAD_DIR") in the text of a user-dirs.dirs
/// file names, the last such line winning. Only values of the form "$HOME/..." count, with the
/// file's backslash escapes undone and empty and "." components dropped; absent when there is no
/// such line, or when the value is absolute, climbs out with "..", holds a NUL byte or names the
/// home folder itself (which the format uses to switch a folder off).
[[nodiscard]] std::optional<std::string> userDirsFolder(std::string_view text, std::string_view key,
                                                        std::string_view home);

/// The folders of `home` (pure, nothing resolved): the base folders from `variables`, the user folders
/// from the text of the user-dirs.dirs file in the configuration folder (empty when there is none).
/// The home is written with single slashes and no trailing one, however it was given: "/home//al/" is
/// the home "/home/al".
[[nodiscard]] UserFolders userFoldersFor(std::string_view home, const XdgBaseVariables& variables,
                                         std::string_view userDirs);

/// The folders of `home` (taken as given, a link staying a link) from this process's environment and
/// the user's user-dirs.dirs (read as a regular file of at most 64 KiB; one that cannot be read, or
/// lies where `answers` do not let it be asked, counts as absent), with their resolved forms. The file
/// systems that may not answer on the folders' ways are asked at once (`askAlongTheWays`), so that
/// shares that do not answer cost one deadline together; with answers that ask nothing
/// (`FileSystemAnswers::askingNothing`), nothing is ever waited for.
[[nodiscard]] UserFolders readUserFolders(std::string_view home, FileSystemAnswers& answers,
                                          std::stop_token stop = {});

/// Those of the Desktop, Documents and Download folders that exist as folders (links to folders
/// count) other than "/" and the home itself, in that order: the scan folders of a user who has chosen
/// none. One whose way reaches a file
/// system that `answers` do not let be asked is kept, since it may well be there: the scan then says
/// whether it answered.
[[nodiscard]] std::vector<std::string> defaultScanFolders(const UserFolders& folders,
                                                          FileSystemAnswers& answers,
                                                          std::stop_token stop = {});

}  // namespace tovra

#pragma once

// Where Tovra keeps its files: $XDG_DATA_HOME/tovra when that variable holds an absolute path,
// else ~/.local/share/tovra. The folder is private to the user (mode 0700).

#include <optional>
#include <string>

namespace tovra {

/// The user's home folder: $HOME when it is an absolute path, else the password database's entry;
/// with single slashes and no trailing one (`withSingleSlashes`).
[[nodiscard]] std::string homeFolder();

/// The user's data home for the given XDG_DATA_HOME value and home folder (pure): the value when it
/// is an absolute path, else home + "/.local/share". The home Trash is its "Trash" folder.
[[nodiscard]] std::string dataHomePathFor(const std::optional<std::string>& xdgDataHome,
                                          const std::string& home);

/// The data folder for the given XDG_DATA_HOME value and home folder (pure).
[[nodiscard]] std::string dataFolderPathFor(const std::optional<std::string>& xdgDataHome,
                                            const std::string& home);

/// The data folder of this process's user.
[[nodiscard]] std::string dataFolderPath();

/// Creates `path` and its missing parents with mode 0700. True when it exists as a folder afterwards.
bool ensurePrivateFolder(const std::string& path);

}  // namespace tovra

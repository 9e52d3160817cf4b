/*
 * Works out the user's folders from environment variables and the text of a user-dirs.dirs file,
 * then reads them from disk. `userFoldersFor` builds the paths from text alone. `readUserFolders`
 * does it twice: first with the likely paths, so the file systems on their ways are asked
 * together, then with the file's text, and it fills `resolved` last. `UserFolders` keeps the given
 * and resolved forms side by side, and `forms`, `paths` and `homeTrashes` list both.
 * `defaultScanFolders` keeps the Desktop, Documents and Download folders that exist and are
 * neither "/" nor the home.
 */
#include "TovraCore/platform/UserFolders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/RegularFileRead.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

// Upper bound handed to readRegularFile for the user-dirs.dirs text.
constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // Unset gives absent, but a variable set to "" gives an empty string, which callers such as
    // xdgBaseFolder reject because it does not start with '/'.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

/// The quoted value of a "KEY=value" line whose key is `key`, its backslash escapes undone; absent
/// for a line of another key or one that is not of that form.
std::optional<std::string> quotedValue(std::string_view line, std::string_view key) {
    line = skipBlanks(line);
    // Key "XDG_DOWNLOAD_DIR" on the line `  XDG_DOWNLOAD_DIR = "$HOME/Dl"` passes these checks and
    // yields "$HOME/Dl". "XDG_DOWNLOAD_DIRX=..." fails at the '=' check.
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    line = skipBlanks(line.substr(key.size()));
    if (!line.starts_with('=')) {
        return std::nullopt;
    }
    line = skipBlanks(line.substr(1));
    if (!line.starts_with('"')) {
        return std::nullopt;
    }
    std::string value;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '"') {
            return value;
        }
        // A backslash takes the next character literally, so `"a\"b"` gives `a"b`. A backslash as
        // the line's last character is kept, but then no closing quote follows, so the result is
        // absent.
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
        }
        value.push_back(line[i]);
    }
    return std::nullopt;  // no closing quote
}

/// The folder a value names: "$HOME/" followed by a relative path below the home folder.
std::optional<std::string> folderBelowHome(std::string_view value, std::string_view home) {
    constexpr std::string_view kHomePrefix = "$HOME/";
    // A value that is just "$HOME" fails the prefix test, since the slash is required.
    if (!value.starts_with(kHomePrefix) || value.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string folder(home);
    bool belowHome = false;
    std::string_view rest = value.substr(kHomePrefix.size());
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // "$HOME//./Music/" keeps only "Music", giving home + "/Music".
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            // Any "..", even a harmless "a/../b", rejects the whole value.
            return std::nullopt;
        }
        folder.append("/").append(component);
        belowHome = true;
    }
    // "$HOME/" or "$HOME/./" adds no component, so it is absent and the caller falls back to its
    // default name.
    return belowHome ? std::optional<std::string>(std::move(folder)) : std::nullopt;
}

/// The file at `path`, found by the links' texts so that nothing `answers` forbid is asked.
std::optional<std::string> readSmallFile(const std::string& path, FileSystemAnswers& answers,
                                         const std::stop_token& stop) {
    const auto followed = followLinkTexts(path, {answers, stop});
    // A path whose way reaches a file system `answers` forbid is treated like a missing file.
    if (!followed || followed->isUnread) {
        return std::nullopt;
    }
    // The path is already followed, so O_NOFOLLOW refuses a link that appeared since. O_NONBLOCK
    // keeps a FIFO placed there from blocking the open.
    const FileDescriptor file(Watched::openat(AT_FDCWD, followed->path.c_str(),
                                              O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!file.isOpen()) {
        return std::nullopt;
    }
    return readRegularFile(file.get(), kMaxUserDirsBytes);
}

/// Every folder of `folders` resolved.
UserFolderPaths resolvedPaths(const UserFolderPaths& folders, FileSystemAnswers& answers,
                              const std::stop_token& stop) {
    // The copy keeps the same shape, and each of the eight fields is then overwritten with its
    // resolved path.
    UserFolderPaths resolved = folders;
    for (const auto field : kUserFolderFields) {
        resolved.*field = resolvedFolderPath(folders.*field, {answers, stop});
    }
    return resolved;
}

}  // namespace

std::vector<UserFolderPaths> UserFolders::forms() const {
    // Slices off `resolved`, so the first form is the given paths.
    std::vector<UserFolderPaths> forms{static_cast<const UserFolderPaths&>(*this)};
    // At most two forms, and a second one only when resolving changed some path.
    if (resolved && *resolved != forms.front()) {
        forms.push_back(*resolved);
    }
    return forms;
}

std::vector<std::string> UserFolders::paths() const {
    std::vector<std::string> paths;
    for (const UserFolderPaths& form : forms()) {
        for (const auto field : kUserFolderFields) {
            // Linear search keeps the first-seen order, given form before resolved, for at most
            // sixteen entries.
            if (std::find(paths.begin(), paths.end(), form.*field) == paths.end()) {
                paths.push_back(form.*field);
            }
        }
    }
    return paths;
}

std::vector<std::string> UserFolders::homeTrashes() const {
    std::vector<std::string> trashes;
    for (const UserFolderPaths& form : forms()) {
        // One entry per form, not de-duplicated: two forms that differ elsewhere can repeat the
        // same data home.
        trashes.push_back(form.homeTrash());
    }
    return trashes;
}

UserFolders UserFolders::defaultsFor(std::string_view home) {
    // No variables and empty user-dirs text, so every folder takes its default under the home.
    return userFoldersFor(home, {}, {});
}

XdgBaseVariables XdgBaseVariables::fromEnvironment() {
    return {environmentValue("XDG_CACHE_HOME"), environmentValue("XDG_CONFIG_HOME"),
            environmentValue("XDG_DATA_HOME"), environmentValue("XDG_STATE_HOME")};
}

std::optional<std::string> runtimeFolderFromEnvironment() {
    const auto value = environmentValue("XDG_RUNTIME_DIR");
    if (!value || !value->starts_with('/')) {
        return std::nullopt;
    }
    return std::string(withoutTrailingSlashes(*value));
}

std::string xdgBaseFolder(const std::optional<std::string>& value, std::string fallback) {
    if (value && value->starts_with('/')) {
        return withSingleSlashes(*value);
    }
    return fallback;
}

std::optional<std::string> userDirsFolder(std::string_view text, std::string_view key,
                                          std::string_view home) {
    std::optional<std::string> lastValue;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (auto value = quotedValue(text.substr(0, end), key)) {
            lastValue = std::move(value);
        }
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    // Only the last matching line counts: if it is `"/mnt/x"` after a valid `"$HOME/Dl"`, the
    // result is absent and not "Dl".
    return lastValue ? folderBelowHome(*lastValue, home) : std::nullopt;
}

UserFolders userFoldersFor(std::string_view homeFolder, const XdgBaseVariables& variables,
                           std::string_view userDirs) {
    // The home is normalised before anything is built on it, userDirsFolder's $HOME included.
    const std::string home = withSingleSlashes(homeFolder);
    const auto below = [&](std::string_view relative) { return home + "/" + std::string(relative); };
    const auto userFolder = [&](std::string_view key, std::string_view fallback) {
        // An absent or rejected entry falls back to home + "/" + the default name.
        return userDirsFolder(userDirs, key, home).value_or(below(fallback));
    };
    UserFolders folders;
    folders.home = home;
    folders.cacheHome = xdgBaseFolder(variables.cacheHome, below(".cache"));
    folders.configHome = xdgBaseFolder(variables.configHome, below(".config"));
    folders.dataHome = xdgBaseFolder(variables.dataHome, below(".local/share"));
    folders.stateHome = xdgBaseFolder(variables.stateHome, below(".local/state"));
    folders.desktop = userFolder("XDG_DESKTOP_DIR", "Desktop");
    folders.documents = userFolder("XDG_DOCUMENTS_DIR", "Documents");
    folders.downloads = userFolder("XDG_DOWNLOAD_DIR", "Downloads");
    return folders;
}

UserFolders readUserFolders(std::string_view home, FileSystemAnswers& answers, std::stop_token stop) {
    const XdgBaseVariables variables = XdgBaseVariables::fromEnvironment();
    // Same rule as userFoldersFor's configHome, so the file is read from the folder the result
    // reports.
    const std::string configHome = xdgBaseFolder(variables.configHome, withSingleSlashes(home) + "/.config");
    const std::string userDirsFile = configHome + "/user-dirs.dirs";
    // The folders as they are most likely named, with the file that may rename some: what they cross is
    // asked in one go; a folder the file names elsewhere is asked below, with the rest.
    std::vector<std::string> likely = userFoldersFor(home, variables, {}).paths();
    // The file's own path is asked in the same batch, so reading it below does not wait on its
    // own.
    likely.push_back(userDirsFile);
    askAlongTheWays(likely, {}, answers, stop);
    const auto userDirs = readSmallFile(userDirsFile, answers, stop);
    // A missing or unreadable file gives empty text, which leaves the defaults.
    UserFolders folders = userFoldersFor(home, variables, userDirs.value_or(std::string()));
    // Asks again for paths the file moved outside the first batch.
    askAlongTheWays(folders.paths(), {}, answers, stop);
    // Only here is `resolved` set, so folders from text alone keep it absent.
    folders.resolved = resolvedPaths(folders, answers, stop);
    return folders;
}

std::vector<std::string> defaultScanFolders(const UserFolders& folders, FileSystemAnswers& answers,
                                            std::stop_token stop) {
    // xdg-user-dirs points a folder it has not made at the home itself: scanning that, or "/", would
    // be a scan of everything.
    struct stat home {};
    // The home's device and inode identify it even when a user folder reaches it by another path.
    const auto followedHome = followPath(folders.home, {answers, stop});
    const bool isHomeKnown = followedHome && !followedHome->reached.isUnread &&
                             Watched::fstatat(followedHome->opened.get(), "", &home, AT_EMPTY_PATH) == 0;
    std::vector<std::string> existing;
    for (const std::string* folder : {&folders.desktop, &folders.documents, &folders.downloads}) {
        const auto followed = followPath(*folder, {answers, stop});
        // A folder whose way cannot be followed is dropped.
        if (!followed) {
            continue;
        }
        struct stat st {};
        // An unread way is kept without a stat. Otherwise the target must be a directory, not "/",
        // and not the home's device and inode.
        if (followed->reached.isUnread ||
            (Watched::fstatat(followed->opened.get(), "", &st, AT_EMPTY_PATH) == 0 && S_ISDIR(st.st_mode) &&
             followed->reached.path != "/" &&
             !(isHomeKnown && st.st_dev == home.st_dev && st.st_ino == home.st_ino))) {
            // The given path is kept, not the one reached.
            existing.push_back(*folder);
        }
    }
    return existing;
}

}  // namespace tovra

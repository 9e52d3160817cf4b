#pragma once

// Root started with another user's environment (sudo -E keeps HOME and the XDG variables; a user may
// have set an XDG variable that plain su and sudo -EH keep) would make that user's own files root's: the
// login entry the desktop then cannot read, the settings the user's next start sets aside as unreadable,
// a configuration folder made where the user can no longer write. The application does not start there:
// these functions tell such a start from any other, before anything is written, and keep the little the
// process still does before it ends (showing why) out of that user's folders.
//
// The look at whose folders they are is a look at the disk like any other: a folder on a share that does
// not answer must not hold the start, with nothing said, for good. So the folders are looked at in a
// child process that asks each file system that may not answer first, within its deadline
// (FileSystemAnswers), and the start waits for that child within a bound: a folder that did not answer in
// time refuses the start too, named, since whose it is cannot be told.
//
// The runtime folder is no reason to refuse: plain su and sudo -EH keep the user's XDG_RUNTIME_DIR with
// root's own home, and nothing of the application's own goes there, only what its libraries keep there.
// Root is given a runtime folder of its own instead, and the user's is left alone.

#include <sys/types.h>

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/platform/FileSystemAnswers.hpp"

namespace tovra::app {

/// The value of an environment variable, absent when unset.
using EnvironmentValue = std::function<std::optional<std::string>(const char* name)>;

/// One of the folders the application writes into, and the environment variable that puts it there.
struct WrittenFolder {
    std::string folder;
    /// "HOME" for the home and the places in it that no XDG variable names, else the XDG variable.
    std::string variable;
    /// That variable's value.
    std::string value;

    friend bool operator==(const WrittenFolder&, const WrittenFolder&) = default;
};

/// The folders that the application, and the libraries that draw its windows, write into for the home
/// `home` and the environment `value`: the home; the configuration, data, cache and state homes (the
/// XDG variables where they hold absolute paths, else their places in the home); the autostart folder,
/// the data folder and the home Trash.
[[nodiscard]] std::vector<WrittenFolder> foldersWrittenInto(const std::string& home,
                                                            const EnvironmentValue& value);

/// What a look at one folder found.
struct FolderLook {
    /// Whether every file system on its way answered in time; where one did not, nothing is known.
    bool answered = true;
    /// The owner of the folder (through links, where writing there would go), else of the nearest
    /// folder above it that exists, where it would be made; absent where not even "/" could be looked at.
    std::optional<uid_t> owner;

    friend bool operator==(const FolderLook&, const FolderLook&) = default;
};

/// Looks at each of `paths` (absolute; another one is not looked at and found unowned) in a child
/// process that asks each file system that may not answer on the way first (the job's answers, with
/// `deadlines`), and follows links only where they answered. The calling thread makes no call on these
/// paths itself: it waits for the child, each path at most the longest of `deadlines` and a second, and
/// a path the child is still held on then did not answer, nor did those after it. Nothing is made or
/// changed. One look per path, in order. The child is forked: call it before other threads start.
[[nodiscard]] std::vector<FolderLook> lookAtFolders(const std::vector<std::string>& paths,
                                                    const AnswerDeadlines& deadlines);

/// Why root does not start: a folder it would write into.
struct RootRefusal {
    WrittenFolder where;
    /// The user it belongs to; absent when its file system did not answer in time.
    std::optional<uid_t> owner;

    friend bool operator==(const RootRefusal&, const RootRefusal&) = default;
};

/// For root (`effectiveUser` 0): the first of `folders` whose look (`looks`, in the same order) did not
/// answer or found another user's. Absent for any other user, and where root owns them all (or nothing
/// of one could be looked at).
[[nodiscard]] std::optional<RootRefusal> refusalForRoot(uid_t effectiveUser,
                                                        const std::vector<WrittenFolder>& folders,
                                                        const std::vector<FolderLook>& looks);

/// How a refusal names its folder: "VARIABLE=folder" where the folder is the variable's value, else
/// "folder (VARIABLE=value)".
[[nodiscard]] std::string namedFolder(const WrittenFolder& folder);

/// The refusal's sentence, in the current language: the folder named, and whose it is or that it did
/// not answer, with the ways to start that work.
[[nodiscard]] QString refusalText(const RootRefusal& refusal);

/// Root's start check, for the home `home` and the environment `value`.
struct RootStartCheck {
    std::optional<RootRefusal> refusal;
    /// Whether the display's key in the home (.Xauthority) may be read: its way answered.
    bool mayReadHomesDisplayKey = false;
};

/// Looks at the folders root would write into (`foldersWrittenInto`, `lookAtFolders`) and tells whether
/// root may start with them. Call it only for root, before other threads start.
[[nodiscard]] RootStartCheck checkRootsFolders(const std::string& home, const EnvironmentValue& value,
                                               const AnswerDeadlines& deadlines = {});

/// The name of the user `uid` in the password database, else the number.
[[nodiscard]] std::string userName(uid_t uid);

/// A runtime folder of this process's user alone: `preferred` where it is a folder (not a link) of the
/// user's with mode 0700; else `fallback`, made where missing and given mode 0700 where it is the user's
/// folder; else a new folder made private beside it (`fallback` followed by "-" and six characters).
/// Absent where none can be had.
[[nodiscard]] std::optional<std::string> privateRuntimeFolder(const std::string& preferred,
                                                              const std::string& fallback);

/// Root's own runtime folder: /run/user/0, else /tmp/runtime-root, made as `privateRuntimeFolder` says.
[[nodiscard]] std::optional<std::string> rootsRuntimeFolder();

/// Points XDG_RUNTIME_DIR at `own` (unset where absent) unless it names it already. A display named in
/// the runtime folder it named before (WAYLAND_DISPLAY without a "/") is given by its full path, so that
/// the window is still drawn where it would have been. Call before the application object is made.
void useRuntimeFolder(const std::optional<std::string>& own);

/// Points HOME at root's own home and unsets the XDG folder variables, so that nothing the process still
/// does (the caches of the libraries that draw a window) lands in the other user's folders. Where
/// `mayReadHomesDisplayKey`, the display stays reachable through XAUTHORITY, set to the file in `home`
/// that the display's library would have read when it is unset. Call before the application object is
/// made.
void leaveOtherUsersFolders(const std::string& home, bool mayReadHomesDisplayKey);

}  // namespace tovra::app

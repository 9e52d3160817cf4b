#include "app/platform/OtherUsersHome.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TovraCore/platform/AskRule.hpp"
#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/PathWalk.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/model/L10n.hpp"
#include "app/platform/AutostartLoginItem.hpp"

namespace tovra::app {
namespace {

/// At most how many characters of a user's name are shown.
constexpr std::size_t kMaxUserNameCharacters = 64;
/// At most how many characters of a folder's naming are shown.
constexpr std::size_t kMaxFolderNamingCharacters = 600;

/// The XDG variables of the folders `foldersWrittenInto` names.
constexpr const char* kFolderVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                            "XDG_STATE_HOME"};

/// How long past the longest deadline a look at one folder is waited for: the child's own work.
constexpr std::chrono::seconds kLookMargin{1};

std::optional<passwd> passwordEntry(uid_t uid, std::vector<char>& buffer) {
    passwd entry{};
    passwd* result = nullptr;
    buffer.resize(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr) {
        return std::nullopt;
    }
    return entry;
}

/// What the looking child tells, one record per write (far below the size a pipe writes whole).
struct LookRecord {
    enum class Kind : std::uint32_t {
        /// It asks, or looks at, the folder `index` now: another bound begins.
        looking,
        owned,
        unowned,
        silent,
    };
    std::uint32_t index = 0;
    Kind kind = Kind::looking;
    std::uint32_t owner = 0;
};

/// The owner of what `path` leads to, else of the nearest folder above it that exists, walked by
/// `mayAsk`: not answered where the way reached a file system that did not answer.
FolderLook lookAt(std::string path, const AskRule& mayAsk) {
    WalkRules rules;
    rules.lookup = NameLookup::inHeldFolder;
    rules.reachesMissingLastName = true;
    while (true) {
        if (const auto end = walkPath(path, mayAsk, rules)) {
            if (end->reached.isUnread) {
                return FolderLook{false, std::nullopt};
            }
            if (end->status) {
                return FolderLook{true, end->status->st_uid};
            }
            struct stat holder {};
            if (end->holder.isOpen() && ::fstat(end->holder.get(), &holder) == 0) {
                return FolderLook{true, holder.st_uid};
            }
        }
        if (path == "/") {
            return FolderLook{true, std::nullopt};
        }
        path = FS::parentPath(path);
    }
}

/// The looking child: looks at each of `paths` by the answers of a job of its own and tells what it
/// found into `out`. Never returns.
[[noreturn]] void lookInChild(const std::vector<std::string>& paths, const AnswerDeadlines& deadlines,
                              int out, pid_t parent) {
    // Ends with the start that waits for it, and keeps none of its outputs: once the start has gone on
    // without it, nothing waits for a child held on a share to close them.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        std::_Exit(1);
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (null < 0 || ::dup2(null, fd) < 0) {
            std::_Exit(1);
        }
    }
    const auto tell = [out](LookRecord record) {
        if (::write(out, &record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
            std::_Exit(1);
        }
    };
    try {
        const auto answers = FileSystemAnswers::forThisProcess(deadlines);
        for (std::uint32_t i = 0; i < paths.size(); ++i) {
            // Each question may take a deadline of its own: told before each, so that the bound counts
            // from the last question, not from the first.
            const AskRule mayAsk([&](std::string_view way) {
                tell(LookRecord{i, LookRecord::Kind::looking, 0});
                return answers->mayAsk(way);
            });
            tell(LookRecord{i, LookRecord::Kind::looking, 0});
            const FolderLook look = paths[i].starts_with('/') ? lookAt(paths[i], mayAsk) : FolderLook{};
            if (!look.answered) {
                tell(LookRecord{i, LookRecord::Kind::silent, 0});
            } else if (look.owner) {
                tell(LookRecord{i, LookRecord::Kind::owned, static_cast<std::uint32_t>(*look.owner)});
            } else {
                tell(LookRecord{i, LookRecord::Kind::unowned, 0});
            }
        }
    } catch (...) {
        std::_Exit(1);
    }
    std::_Exit(0);
}

/// How long the look at one folder is waited for after the child last told something.
std::chrono::milliseconds lookBound(const AnswerDeadlines& deadlines) {
    std::chrono::milliseconds longest = std::max(deadlines.ordinary, deadlines.forType("fuseblk"));
    for (const auto& [type, deadline] : deadlines.byType) {
        longest = std::max(longest, deadline);
    }
    return longest + kLookMargin;
}

bool isPrivateFolderOfThisUser(const struct stat& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
}

}  // namespace

std::vector<WrittenFolder> foldersWrittenInto(const std::string& home, const EnvironmentValue& value) {
    // The folder of an XDG variable (at `inHome` where the variable holds no absolute path), and the
    // variable that decides it.
    const auto base = [&](const char* variable, const std::string& inHome) {
        const std::optional<std::string> given = value(variable);
        if (given && given->starts_with('/')) {
            return WrittenFolder{xdgBaseFolder(given, inHome), variable, *given};
        }
        return WrittenFolder{inHome, "HOME", home};
    };
    const auto below = [](WrittenFolder folder, const std::string& name) {
        folder.folder += "/" + name;
        return folder;
    };
    const WrittenFolder configHome = base("XDG_CONFIG_HOME", home + "/.config");
    const WrittenFolder dataHome = base("XDG_DATA_HOME", home + "/.local/share");
    // The autostart folder and the data folder as their own modules place them.
    WrittenFolder autostart = configHome;
    autostart.folder = AutostartLoginItem::autostartFolderFor(value("XDG_CONFIG_HOME"), home);
    WrittenFolder dataFolder = dataHome;
    dataFolder.folder = dataFolderPathFor(value("XDG_DATA_HOME"), home);
    return {WrittenFolder{home, "HOME", home},
            configHome,
            autostart,
            dataHome,
            dataFolder,
            below(dataHome, "Trash"),
            base("XDG_CACHE_HOME", home + "/.cache"),
            base("XDG_STATE_HOME", home + "/.local/state")};
}

std::vector<FolderLook> lookAtFolders(const std::vector<std::string>& paths,
                                      const AnswerDeadlines& deadlines) {
    // Not answered until the child tells otherwise.
    std::vector<FolderLook> looks(paths.size(), FolderLook{false, std::nullopt});
    if (paths.empty()) {
        return looks;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return looks;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        lookInChild(paths, deadlines, fds[1], parent);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return looks;
    }
    const auto bound = lookBound(deadlines);
    auto deadline = std::chrono::steady_clock::now() + bound;
    std::size_t told = 0;
    std::string received;
    while (told < paths.size()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd watched{fds[0], POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char buffer[512];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        while (received.size() >= sizeof(LookRecord)) {
            LookRecord record;
            std::memcpy(&record, received.data(), sizeof record);
            received.erase(0, sizeof record);
            deadline = std::chrono::steady_clock::now() + bound;
            if (record.index >= looks.size() || record.kind == LookRecord::Kind::looking) {
                continue;
            }
            FolderLook& look = looks[record.index];
            look.answered = record.kind != LookRecord::Kind::silent;
            if (record.kind == LookRecord::Kind::owned) {
                look.owner = static_cast<uid_t>(record.owner);
            }
            ++told;
        }
    }
    ::close(fds[0]);
    if (told == paths.size()) {
        // It has told everything and ends now.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    } else {
        // Held by a file system, or gone: killed, and left to end when the kernel lets it go.
        ::kill(pid, SIGKILL);
        (void)::waitpid(pid, nullptr, WNOHANG);
    }
    return looks;
}

std::optional<RootRefusal> refusalForRoot(uid_t effectiveUser, const std::vector<WrittenFolder>& folders,
                                          const std::vector<FolderLook>& looks) {
    if (effectiveUser != 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const FolderLook look = i < looks.size() ? looks[i] : FolderLook{false, std::nullopt};
        if (!look.answered) {
            return RootRefusal{folders[i], std::nullopt};
        }
        if (look.owner && *look.owner != 0) {
            return RootRefusal{folders[i], look.owner};
        }
    }
    return std::nullopt;
}

std::string namedFolder(const WrittenFolder& folder) {
    const bool isTheValue = folder.folder == withSingleSlashes(folder.value);
    const std::string naming = isTheValue ? folder.variable + "=" + folder.value
                                          : folder.folder + " (" + folder.variable + "=" + folder.value + ")";
    // Outside text, shown in a sentence: cut as every outside text is.
    return boundedText(FS::replacingInvalidUtf8(naming), kMaxFolderNamingCharacters);
}

QString refusalText(const RootRefusal& refusal) {
    const QString folder = QString::fromStdString(namedFolder(refusal.where));
    if (!refusal.owner) {
        return L10n::format(QStringLiteral("app.rootWithFolderThatDoesNotAnswer"), {folder});
    }
    return L10n::format(QStringLiteral("app.rootWithOtherUsersFolder"),
                        {folder, QString::fromStdString(userName(*refusal.owner))});
}

RootStartCheck checkRootsFolders(const std::string& home, const EnvironmentValue& value,
                                 const AnswerDeadlines& deadlines) {
    const std::vector<WrittenFolder> folders = foldersWrittenInto(home, value);
    std::vector<std::string> paths;
    paths.reserve(folders.size() + 1);
    for (const WrittenFolder& folder : folders) {
        paths.push_back(folder.folder);
    }
    // Read only where the refusal's window is shown, for the other user's display.
    paths.push_back(home + "/.Xauthority");
    const std::vector<FolderLook> looks = lookAtFolders(paths, deadlines);
    return RootStartCheck{refusalForRoot(0, folders, looks), looks.back().answered};
}

std::string userName(uid_t uid) {
    std::vector<char> buffer;
    const auto entry = passwordEntry(uid, buffer);
    if (!entry || entry->pw_name == nullptr || entry->pw_name[0] == '\0') {
        return std::to_string(uid);
    }
    // The database's text, shown in a sentence: cut as every outside text is.
    return boundedText(FS::replacingInvalidUtf8(entry->pw_name), kMaxUserNameCharacters);
}

std::optional<std::string> privateRuntimeFolder(const std::string& preferred, const std::string& fallback) {
    if (struct stat status{}; ::lstat(preferred.c_str(), &status) == 0 && isPrivateFolderOfThisUser(status)) {
        return preferred;
    }
    if (::mkdir(fallback.c_str(), 0700) == 0 || errno == EEXIST) {
        // Whatever lies there now, looked at without following a link: this user's folder is made
        // private, anything else is left as it is.
        const int fd = ::open(fallback.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status {};
        const bool isOwn = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) &&
                           status.st_uid == ::geteuid() && ::fchmod(fd, 0700) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (isOwn) {
            return fallback;
        }
    }
    std::string fresh = fallback + "-XXXXXX";
    if (::mkdtemp(fresh.data()) == nullptr) {
        return std::nullopt;
    }
    return fresh;
}

std::optional<std::string> rootsRuntimeFolder() {
    return privateRuntimeFolder("/run/user/0", "/tmp/runtime-root");
}

void useRuntimeFolder(const std::optional<std::string>& own) {
    const char* current = std::getenv("XDG_RUNTIME_DIR");
    if (own && current != nullptr && *own == current) {
        return;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (current != nullptr && current[0] == '/' && wayland != nullptr && wayland[0] != '\0' &&
        std::strchr(wayland, '/') == nullptr) {
        ::setenv("WAYLAND_DISPLAY", (withSingleSlashes(current) + "/" + wayland).c_str(), 1);
    }
    if (own) {
        ::setenv("XDG_RUNTIME_DIR", own->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

void leaveOtherUsersFolders(const std::string& home, bool mayReadHomesDisplayKey) {
    // The display's library reads its key from the home when XAUTHORITY does not name one: read it
    // there still, never written, where the home answered.
    if (std::getenv("XAUTHORITY") == nullptr && mayReadHomesDisplayKey) {
        ::setenv("XAUTHORITY", (home + "/.Xauthority").c_str(), 1);
    }
    for (const char* name : kFolderVariables) {
        ::unsetenv(name);
    }
    std::vector<char> buffer;
    const auto root = passwordEntry(0, buffer);
    const bool hasHome = root && root->pw_dir != nullptr && root->pw_dir[0] == '/';
    ::setenv("HOME", hasHome ? root->pw_dir : "/root", 1);
}

}  // namespace tovra::app

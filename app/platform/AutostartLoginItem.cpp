#include "app/platform/AutostartLoginItem.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/ProcFS.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/model/AppInfo.hpp"
#include "app/platform/DesktopEntry.hpp"

namespace tovra::app {
namespace {

constexpr std::size_t kMaxEntryBytes = 64 * 1024;
/// As many links in a row as the kernel follows before it calls it a loop.
constexpr int kMaxLinkHops = 40;

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

/// The path that `path` leads to through final symbolic links, relative ones read from the link's
/// folder: `path` itself when it is no link, a path that does not exist when the last link leads
/// nowhere. Absent for a loop, a link that cannot be read, or a path that cannot be looked at.
std::optional<std::string> throughLinks(std::string path) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return errno == ENOENT ? std::optional<std::string>(path) : std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) == target.size()) {
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FS::parentPath(path) + "/" + target;
    }
    return std::nullopt;
}

/// Whether this user may write the entry at `path` (reached through the user's link): a regular file
/// of this user, or a new file in a folder of this user. Root could write anywhere, but a link must not
/// make it write into another user's files.
bool isTheUsersOwnEntry(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    }
    return errno == ENOENT && ::stat(FS::parentPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(std::string autostartFolder, std::string executable)
    : folder_(std::move(autostartFolder)),
      entryPath_(folder_ + "/" + fileName),
      executable_(std::move(executable)) {
}

AutostartLoginItem AutostartLoginItem::forThisProgram() {
    return {autostartFolderFor(environmentValue("XDG_CONFIG_HOME"), homeFolder()),
            ProcFS::ownExecutablePath().value_or("")};
}

std::string AutostartLoginItem::autostartFolderFor(const std::optional<std::string>& xdgConfigHome,
                                                   const std::string& home) {
    return xdgBaseFolder(xdgConfigHome, home + "/.config") + "/autostart";
}

bool AutostartLoginItem::setRegistered(bool registered) {
    if (registered) {
        const auto text = autostartEntryText(executable_);
        if (!text || !ensurePrivateFolder(folder_)) {
            return false;
        }
        // A link of the user's (a dotfile manager's) stays: the entry is written where it leads.
        const auto entry = throughLinks(entryPath_);
        if (!entry || (*entry != entryPath_ && !isTheUsersOwnEntry(*entry)) ||
            !store_file::writeFileAtomically(*entry, *text)) {
            return false;
        }
    } else if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT) {  // a link goes, not its file
        return false;
    }
    return isEnabled() == registered;
}

bool AutostartLoginItem::isEnabled() const {
    const auto entry = throughLinks(entryPath_);
    const auto text = entry ? FS::readDataFile(*entry, kMaxEntryBytes) : std::nullopt;
    return text && autostartEntryStarts(*text, executable_);
}

std::optional<std::string> autostartEntryText(std::string_view executable) {
    const auto exec = desktop_entry::execValue(executable);
    if (!exec) {
        return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tovra\n"
           "Exec=" +
           *exec +
           "\n"
           "Icon=" +
           std::string(AppInfo::applicationID) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool autostartEntryStarts(std::string_view text, std::string_view executable) {
    const auto entries = desktop_entry::mainGroup(text);
    const auto value = [&entries](const char* key) -> std::optional<std::string> {
        const auto found = entries.find(key);
        return found == entries.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    if (value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false") {
        return false;
    }
    const auto exec = value("Exec");
    if (!exec || executable.empty()) {
        return false;
    }
    const auto arguments = desktop_entry::execArguments(*exec);
    return arguments && !arguments->empty() && arguments->front() == executable;
}

}  // namespace tovra::app

#include "app/platform/AutostartLoginItem.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/ProcFS.hpp"
#include "TovraCore/platform/RegularFileRead.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/model/AppInfo.hpp"
#include "app/platform/DesktopEntry.hpp"
#include "app/platform/EntryPlace.hpp"

namespace tovra::app {
namespace {

constexpr std::size_t kMaxEntryBytes = 64 * 1024;

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

/// The text of the user's file at `place`, which a link led to; absent when it cannot be read whole.
std::optional<std::string> linkedEntryText(const EntryPlace& place) {
    const FileDescriptor file(
        ::openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0 || st.st_dev != place.status->st_dev ||
        st.st_ino != place.status->st_ino) {
        return std::nullopt;
    }
    return readRegularFile(file.get(), kMaxEntryBytes);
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
    const auto text = autostartEntryText(executable_);
    if (registered && !text) {
        return false;
    }
    const auto place = openEntryPlace(entryPath_, registered);
    if (!place) {
        // Refused (a link that is not the user's, or leads nowhere the user owns), or nothing there to
        // switch off: only an entry that already reads as wanted is no failure.
        return isEnabled() == registered;
    }
    const int folder = place->folder.get();
    bool written = true;
    if (!place->isLinked || !place->status) {
        // A file of ours, written whole (private) or removed; or a link that leads nowhere yet, which
        // gets the whole entry when switched on and needs nothing when off.
        if (registered) {
            written = store_file::writeFileAtomicallyIn(folder, place->name, *text, 0600).has_value();
        } else if (!place->isLinked && place->status) {
            written = ::unlinkat(folder, place->name.c_str(), 0) == 0 || errno == ENOENT;
        }
    } else {
        // The user's file, where the link leads: only its starting lines change, and its mode stays.
        const auto before = linkedEntryText(*place);
        if (!before) {
            return false;
        }
        // Switched on only with an entry text, so the program's path can be written into it.
        const std::string after =
            registered ? *autostartEntryTurnedOn(*before, executable_) : autostartEntryTurnedOff(*before);
        const mode_t mode = place->status->st_mode & 07777;
        written = after == *before || store_file::writeFileAtomicallyIn(folder, place->name, after, mode);
    }
    return written && isEnabled() == registered;
}

bool AutostartLoginItem::isEnabled() const {
    // Read where the desktop reads it, through every link on the way. The entry lies in the user's
    // configuration folder, which the program cannot do without, so every file system there is asked,
    // whatever its kind.
    const auto entry = followLinkTexts(entryPath_, AskRule::everyWay());
    const auto text = entry ? FS::readDataFile(entry->path, kMaxEntryBytes) : std::nullopt;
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

std::optional<std::string> autostartEntryTurnedOn(std::string_view text, std::string_view executable) {
    const auto exec = desktop_entry::execValue(executable);
    if (!exec) {
        return std::nullopt;
    }
    auto changed = desktop_entry::withMainGroupChanged(text, {{"Type", "Application", true},
                                                              {"Exec", *exec, true},
                                                              {"Hidden", "false", false},
                                                              {"X-GNOME-Autostart-enabled", "true", false}});
    return changed ? std::move(*changed) : *autostartEntryText(executable) + std::string(text);
}

std::string autostartEntryTurnedOff(std::string_view text) {
    return desktop_entry::withMainGroupChanged(text, {{"Hidden", "true", true}}).value_or(std::string(text));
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

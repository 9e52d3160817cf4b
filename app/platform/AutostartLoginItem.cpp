#include "app/platform/AutostartLoginItem.hpp"

#include <unistd.h>

#include <cerrno>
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

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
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
        if (!text || !ensurePrivateFolder(folder_) || !store_file::writeFileAtomically(entryPath_, *text)) {
            return false;
        }
    } else if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    return isEnabled() == registered;
}

bool AutostartLoginItem::isEnabled() const {
    const auto text = FS::readDataFile(entryPath_, kMaxEntryBytes);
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

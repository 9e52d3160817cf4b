#pragma once

// The login item as an XDG autostart entry: "tovra.desktop" in $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart), whose Exec= line runs this program. The status is read back from that file
// each time, so an entry that was hidden, switched off or left behind by a moved build reads as off.
// An entry kept as a symbolic link (dotfile managers keep it so) is read, as the desktop reads it, and
// written through the link, which stays the user's.

#include <optional>
#include <string>
#include <string_view>

#include "app/model/LoginItem.hpp"

namespace tovra::app {

class AutostartLoginItem final : public LoginItem {
public:
    static constexpr char fileName[] = "tovra.desktop";

    /// The entry "tovra.desktop" in `autostartFolder` for the program at `executable` (an absolute path).
    AutostartLoginItem(std::string autostartFolder, std::string executable);

    /// The user's autostart folder and the program this process runs (/proc/self/exe).
    [[nodiscard]] static AutostartLoginItem forThisProgram();

    /// `xdgConfigHome` + "/autostart" when that is an absolute path, else home + "/.config/autostart".
    [[nodiscard]] static std::string autostartFolderFor(const std::optional<std::string>& xdgConfigHome,
                                                        const std::string& home);

    /// Registering writes the entry atomically, creating the folder when it is missing; where the entry
    /// is a link, it writes the file the link leads to (in that file's folder), or creates it when the
    /// link leads nowhere yet, but only as a file of this user: a link that loops, or leads to anything
    /// else (another user's file or folder, a device, a folder that is not there), refuses. Unregistering
    /// removes the entry, a link and not the file it leads to. True when the status read back afterwards
    /// is the wanted one.
    [[nodiscard]] bool setRegistered(bool registered) override;

    /// The entry, through any links, is a regular file, is neither `Hidden=true` nor
    /// `X-GNOME-Autostart-enabled=false`, and its Exec= line runs this executable. A link that loops or
    /// leads nowhere is off.
    [[nodiscard]] bool isEnabled() const override;

    [[nodiscard]] const std::string& entryPath() const { return entryPath_; }

private:
    std::string folder_;
    std::string entryPath_;
    std::string executable_;
};

/// The text of an autostart entry that runs `executable`; absent when the path cannot be written into
/// a desktop file (empty or not UTF-8).
[[nodiscard]] std::optional<std::string> autostartEntryText(std::string_view executable);

/// Whether the autostart entry `text` starts `executable` at login (the rules of `isEnabled`).
[[nodiscard]] bool autostartEntryStarts(std::string_view text, std::string_view executable);

}  // namespace tovra::app

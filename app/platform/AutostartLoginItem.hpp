#pragma once

// The login item as an XDG autostart entry: "tovra.desktop" in $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart), whose Exec= line runs this program. The status is read back from that file
// each time, so an entry that was hidden, switched off or left behind by a moved build reads as off.
// An entry kept as a symbolic link (dotfile managers keep it so) is read, as the desktop reads it, and
// written through the link, which stays the user's, as does the file it leads to: switching changes
// only the lines that start the program.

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

    /// Registering writes the entry atomically (private), creating the folder when it is missing;
    /// unregistering removes it. Where the entry is a link, the file it leads to is the user's: it is
    /// written only when the link, its folder and that file (or, for a link leading nowhere yet, the
    /// folder it names) belong to the user running this program (see EntryPlace.hpp; run as root, never
    /// through a link root does not own), and then only its starting lines change
    /// (`autostartEntryTurnedOn`, `autostartEntryTurnedOff`: off is written as Hidden=true and the link
    /// stays), keeping its mode; a link leading nowhere yet gets the whole entry when switched on. A link
    /// that loops, or leads anywhere else, is not written through. True when the status read back
    /// afterwards is the wanted one: also where nothing could be written but the entry already reads so.
    [[nodiscard]] bool setRegistered(bool registered) override;

    /// The entry, through any links, is a regular file, is neither `Hidden=true` nor
    /// `X-GNOME-Autostart-enabled=false`, and its Exec= line runs this executable. A link that loops or
    /// leads nowhere is off.
    [[nodiscard]] bool isEnabled() const override;

    /// The entry's path, as `entryPath`.
    [[nodiscard]] std::string place() const override { return entryPath_; }

    [[nodiscard]] const std::string& entryPath() const { return entryPath_; }

private:
    std::string folder_;
    std::string entryPath_;
    std::string executable_;
};

/// The text of an autostart entry that runs `executable`; absent when the path cannot be written into
/// a desktop file (empty or not UTF-8).
[[nodiscard]] std::optional<std::string> autostartEntryText(std::string_view executable);

/// The user's autostart entry `text` changed to start `executable` at login, by the lines that decide
/// it only: "Type=Application" and the Exec= line (added when missing), "Hidden=false" and
/// "X-GNOME-Autostart-enabled=true" where the entry has those keys; every other line stays. A text
/// without the entry's group gets the whole entry in front of it. Absent as for `autostartEntryText`.
[[nodiscard]] std::optional<std::string> autostartEntryTurnedOn(std::string_view text,
                                                                std::string_view executable);

/// The user's autostart entry `text` switched off: "Hidden=true", on the entry's Hidden= lines or added
/// after its group's header; every other line stays. A text without the entry's group starts nothing
/// and stays as it is.
[[nodiscard]] std::string autostartEntryTurnedOff(std::string_view text);

/// Whether the autostart entry `text` starts `executable` at login (the rules of `isEnabled`).
[[nodiscard]] bool autostartEntryStarts(std::string_view text, std::string_view executable);

}  // namespace tovra::app

#pragma once

// The process table read from a procfs tree (normally "/proc"). Split into small functions over text so
// that tests can feed them canned files or a fake tree.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/ProcessTable.hpp"

namespace tovra::ProcFS {

/// The process table under `procRoot`: one snapshot per numeric entry, in directory order. Fields that
/// cannot be read (other users' processes, kernel threads, processes that just ended) stay absent.
/// `listed` is false when the folder cannot be listed or holds no process at all, since a real table
/// always holds at least the caller.
[[nodiscard]] ProcessTable readProcessTable(const std::string& procRoot);

/// The same, reading of each process only what `interest` asks for (see `ProcessInterest`).
[[nodiscard]] ProcessTable readProcessTable(const std::string& procRoot, const ProcessInterest& interest);

/// The arguments in the bytes of a `cmdline` file: the strings between NUL bytes. A last string without
/// its NUL is kept (a process that rewrote its title leaves none); invalid UTF-8 is replaced.
[[nodiscard]] std::vector<std::string> parseCommandLine(std::string_view bytes);

/// The target of an `exe` link without the " (deleted)" that the kernel appends once the file was
/// replaced (as when a package upgrade installed a new binary under a running program).
[[nodiscard]] std::string executablePathFromLink(std::string_view target);

/// The program this process runs ("/proc/self/exe", read the same way); absent when the link cannot be
/// read.
[[nodiscard]] std::optional<std::string> ownExecutablePath();

/// The application id in the text of a sandboxed application's ".flatpak-info" file: the "name" key of
/// its "[Application]" group. Absent when there is none or it holds anything but letters, digits, ".",
/// "_" and "-".
[[nodiscard]] std::optional<std::string> parseFlatpakAppID(std::string_view info);

}  // namespace tovra::ProcFS

#pragma once

// The running processes as one snapshot of the process table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

/// One running process as far as it could be inspected; what could not be read stays absent.
struct ProcessInfoSnapshot {
    std::int32_t pid = 0;
    std::optional<std::string> executablePath;
    /// argv, including argv[0].
    std::optional<std::vector<std::string>> arguments;
    std::optional<std::string> workingDirectory;
    /// The application identifier; on Linux only known for sandboxed (Flatpak) applications.
    std::optional<std::string> bundleID;

    /// The last path component of the executable's path.
    [[nodiscard]] std::optional<std::string> executableName() const;

    friend bool operator==(const ProcessInfoSnapshot&, const ProcessInfoSnapshot&) = default;
};

/// The process table in one snapshot. `listed` is false when the table could not be read at all,
/// which callers must treat as "usage uncertain" rather than as "nothing runs".
struct ProcessTable {
    std::vector<ProcessInfoSnapshot> processes;
    bool listed = true;

    friend bool operator==(const ProcessTable&, const ProcessTable&) = default;
};

}  // namespace tovra

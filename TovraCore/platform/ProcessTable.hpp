#pragma once

// The running processes as one snapshot of the process table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

/// One running process as far as it could be inspected; what could not be read, or was not asked for
/// (see `ProcessInterest`), stays absent.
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

/// Which processes a check needs to know more of than their id, so that a listing reads only that.
/// A process whose executable matches a name or path part, or (with `applicationIDs`) that turns out
/// to be a sandboxed application, is read whole; of any other only its executable, and nothing at all
/// when the interest is empty.
struct ProcessInterest {
    /// Executable names, compared ignoring ASCII case.
    std::vector<std::string> executableNames;
    /// Texts an executable's path contains.
    std::vector<std::string> executablePathParts;
    /// Whether the application ids of sandboxed applications are wanted (read for every process).
    bool applicationIDs = false;

    /// Adds what `other` asks for.
    void add(const ProcessInterest& other);
    [[nodiscard]] bool isEmpty() const {
        return executableNames.empty() && executablePathParts.empty() && !applicationIDs;
    }
    /// Whether a process running the executable at `path` is one to read whole.
    [[nodiscard]] bool wantsExecutable(const std::string& path) const;

    friend bool operator==(const ProcessInterest&, const ProcessInterest&) = default;
};

}  // namespace tovra

#pragma once

// A scan context over a fixture home, as the scanner would build it, for adapter and factory tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/ScanContext.hpp"
#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra::test {

/// Every field has a default, so a test names only what it needs (designated initialisers).
struct ScanFixtureOptions {
    /// Scan folders; the inventory is built from them.
    std::vector<std::string> roots{};
    ProcessTable processes{};
    /// Absent: a runner that finds no tool at all.
    std::shared_ptr<const CommandRunning> runner{};
    std::int64_t largeFileThreshold = 500'000'000;
    std::int64_t installerThreshold = 50'000'000;
    /// Absent: the shipped rule book.
    std::optional<RuleBook> rules{};
    /// Absent: the default folders of the home (no XDG variable, no user-dirs.dirs).
    std::optional<UserFolders> folders{};
};

/// The context for `home` (an absolute folder): the user's folders, the rule book, the safety policy
/// of those folders, a fresh ledger, the inventory of the scan folders, and now.
[[nodiscard]] ScanContext makeScanContext(const std::string& home, ScanFixtureOptions options = {});

/// The folders of `home` for a user whose XDG variables and user-dirs.dirs place everything away from
/// the defaults: the base folders in "/data" (cache, config, share, state), the user folders under
/// their Turkish names (Masaüstü, Belgeler, İndirilenler).
[[nodiscard]] UserFolders foldersElsewhere(const std::string& home);

/// The ids of the output's findings, in order.
[[nodiscard]] std::vector<std::string> findingIDs(const AdapterOutput& output);

/// The output's finding with this id; null when there is none.
[[nodiscard]] const Finding* findingWithID(const AdapterOutput& output, const std::string& id);

/// Answers with `tables` in turn, the last one again once they run out; counts its calls. Asked with
/// an interest, it keeps of each process only what a listing that reads no more than asked has
/// (see `ProcessInterest`), and notes the interest.
class FixedProcessListing final : public ProcessListing {
public:
    std::vector<ProcessTable> tables{ProcessTable{}};
    mutable std::size_t calls = 0;
    mutable std::vector<ProcessInterest> interests;

    [[nodiscard]] ProcessTable list() const override {
        const std::size_t index = std::min(calls, tables.size() - 1);
        ++calls;
        return tables[index];
    }

    [[nodiscard]] ProcessTable list(const ProcessInterest& interest) const override {
        interests.push_back(interest);
        ProcessTable table = list();
        for (ProcessInfoSnapshot& process : table.processes) {
            ProcessInfoSnapshot kept{process.pid, {}, {}, {}, {}};
            if (!interest.isEmpty()) {
                kept.executablePath = process.executablePath;
                kept.bundleID = interest.applicationIDs ? process.bundleID : std::nullopt;
            }
            if (kept.bundleID || (kept.executablePath && interest.wantsExecutable(*kept.executablePath))) {
                kept.arguments = process.arguments;
                kept.workingDirectory = process.workingDirectory;
            }
            process = std::move(kept);
        }
        return table;
    }
};

/// A runner that never finds a tool.
[[nodiscard]] std::shared_ptr<const CommandRunning> noToolRunner();

}  // namespace tovra::test

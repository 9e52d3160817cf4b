#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/engine/ScanContext.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/ScanIssue.hpp"

namespace tovra {

/// What one adapter found in one scan, in the order it found it.
struct AdapterOutput {
    std::vector<Finding> findings;
    std::vector<ScanIssue> issues;

    /// Appends the outcome's finding, then its issue, whichever are present.
    void append(FactoryOutcome outcome);
    /// Appends each outcome in turn.
    void appendAll(std::vector<FactoryOutcome> outcomes);

    friend bool operator==(const AdapterOutput&, const AdapterOutput&) = default;
};

/// One family of developer data (or one external tool) turned into findings for a scan.
/// An adapter keeps no state of its own; it reports every problem as an issue of its output and
/// returns what it has when `context.stop` is triggered.
class ScannerAdapter {
public:
    virtual ~ScannerAdapter() = default;
    [[nodiscard]] virtual std::string_view id() const = 0;
    /// Blocking; called on a worker thread, possibly at the same time as other adapters.
    [[nodiscard]] virtual AdapterOutput scan(const ScanContext& context) const = 0;
};

/// Progress of a scan: reported after each finished adapter.
struct ScanProgress {
    int completedAdapters = 0;
    int totalAdapters = 0;
    /// Always absent: adapters run side by side.
    std::optional<std::string> currentAdapter;

    friend bool operator==(const ScanProgress&, const ScanProgress&) = default;
};

}  // namespace tovra

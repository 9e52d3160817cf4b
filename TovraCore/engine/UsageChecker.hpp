#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TovraCore/engine/CleanupRule.hpp"
#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/LocalizedText.hpp"

namespace tovra {

/// Whether running processes use something: `inactiveVerified`, `inUse` or `usageUncertain`, with the
/// reason for the latter two.
struct UsageVerdict {
    ProtectionState state = ProtectionState::inactiveVerified;
    std::optional<LocalizedText> reason;

    /// `usageUncertain` with "usage.processListUnavailable": the process table could not be read, so
    /// nothing guarded is known to be inactive.
    [[nodiscard]] static UsageVerdict processListUnavailable() {
        return {ProtectionState::usageUncertain, LocalizedText{"usage.processListUnavailable", {}}};
    }

    friend bool operator==(const UsageVerdict&, const UsageVerdict&) = default;
};

/// Evaluates a rule's process guards against one snapshot of the process table. The checker refers to
/// the table it is given, which must outlive it (build it where it is used).
class UsageChecker {
public:
    explicit UsageChecker(const ProcessTable& processes) : processes_(processes) {}
    UsageChecker(ProcessTable&&) = delete;

    /// `inUse` ("usage.inUse") or `usageUncertain` ("usage.uncertain"), with the matching process's
    /// executable name (or the guard's value when the process has none), when a running process matches a
    /// guard: any process for a global guard; for a project guard, one whose working directory or
    /// arguments lie in `projectRoot` (uncertain when there is no project root, or the process shows
    /// neither). The first `inUse` found wins; an uncertain verdict holds until then. No guards or no
    /// match gives `inactiveVerified` without a reason. When the table could not be listed, any guard
    /// gives `usageUncertain` ("usage.processListUnavailable"): nothing is known to be inactive.
    [[nodiscard]] UsageVerdict verdict(const std::vector<ProcessGuard>& guards,
                                       const std::optional<std::string>& projectRoot) const;

    /// What `verdict` needs to know of the processes for `guards`: the executable names and path parts
    /// they match, and application ids when one matches by id.
    [[nodiscard]] static ProcessInterest interestOf(const std::vector<ProcessGuard>& guards);

    /// Whether the process matches the guard's property and, when the guard names an argument text and
    /// the process's arguments are known, has an argument containing it. Scope is not considered.
    [[nodiscard]] static bool matches(const ProcessGuard& guard, const ProcessInfoSnapshot& process);

private:
    const ProcessTable& processes_;
};

}  // namespace tovra

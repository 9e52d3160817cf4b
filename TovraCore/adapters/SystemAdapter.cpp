#include "TovraCore/adapters/SystemAdapter.hpp"

#include <algorithm>
#include <array>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

constexpr CommandTimeout kSnapshotListSeconds{20};
constexpr std::string_view kSnapshotMarker = "com.apple.TimeMachine";

/// The length of the line break at the start of `text`, 0 when there is none.
std::size_t lineBreakLength(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kBreaks{"\n",     "\v",     "\f",    "\r",
                                                             "\u0085", "\u2028", "\u2029"};
    for (const auto lineBreak : kBreaks) {
        if (text.starts_with(lineBreak)) {
            return lineBreak.size();
        }
    }
    return 0;
}

/// The snapshot finding: built here, since it has no target and can only be looked at.
Finding snapshotFinding(const CleanupRule& rule, std::optional<std::size_t> count) {
    Finding finding;
    finding.id = "system.snapshots";
    finding.adapterID = std::string(SystemAdapter::adapterID);
    finding.ruleID = rule.id;
    finding.ruleVersion = rule.version;
    finding.category = rule.category;
    finding.title = LocalizedText{rule.titleKey, {}};
    finding.technicalName = "APFS local snapshots";
    finding.size = ByteMeasurement::unavailable("measure.note.snapshots");
    finding.dataClass = rule.dataClass;
    finding.protection = ProtectionState::inactiveVerified;
    finding.operation = OperationKind::analyzeOnly;
    finding.consequence = LocalizedText{rule.consequenceKey, {}};
    finding.reuse = LocalizedText{rule.reuseKey, {}};
    if (count) {
        finding.details = {{{"detail.snapshotCount", {}}, std::to_string(*count)}};
    }
    return finding;
}

}  // namespace

std::size_t countLocalSnapshots(std::string_view listing) {
    std::size_t count = 0;
    while (!listing.empty()) {
        std::size_t end = 0;
        std::size_t breakLength = 0;
        while (end < listing.size() && (breakLength = lineBreakLength(listing.substr(end))) == 0) {
            ++end;
        }
        if (listing.substr(0, end).find(kSnapshotMarker) != std::string_view::npos) {
            ++count;
        }
        listing.remove_prefix(std::min(listing.size(), end + breakLength));
    }
    return count;
}

AdapterOutput SystemAdapter::scan(const ScanContext& context) const {
    AdapterOutput output;

    // Systems without `tmutil` ship no snapshot rule, so this part neither runs nor reports anything.
    if (const CleanupRule* rule = context.rules.rule("system.snapshots")) {
        const auto run = context.runner->run(AllowedTool::tmutil, {"listlocalsnapshots", "/"},
                                             kSnapshotListSeconds, context.stop);
        if (run.isCancelled()) {
            return output;  // says nothing about the tool; the scan reports the cancellation
        }
        std::optional<std::size_t> count;
        if (run.hasValue() && run->exitStatus == 0) {
            count = countLocalSnapshots(run->stdout);
        } else {
            output.issues.push_back(ScanIssue{std::string(adapterID), ScanIssueKind::toolUnavailable,
                                              std::nullopt, LocalizedText{"issue.tmutil", {}}});
        }
        output.findings.push_back(snapshotFinding(*rule, count));
    }

    const std::string trash = context.folders.real().homeTrash() + "/files";
    if (context.mayLookAt(trash) && FS::lstat(trash)) {
        // The owner is stored as text, so it is written in the language of the scan.
        output.append(context.pathFinding({.ruleID = "system.trash",
                                           .path = trash,
                                           .owner = Localizer::shared().string({"owner.trash", {}})}));
    }
    return output;
}

}  // namespace tovra

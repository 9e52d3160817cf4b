/*
 * Decides whether running processes use something guarded by a rule, matching each guard against
 * each process of one table snapshot. interestOf tells the listing what to collect for a set of
 * guards; matches tests one guard's property and optional argument text; verdict combines the
 * matches, narrowing project-scoped guards to processes lying in the project root. The verdict
 * only strengthens, from inactiveVerified to usageUncertain to inUse.
 */
#include "TovraCore/engine/UsageChecker.hpp"

#include <algorithm>

namespace tovra {
namespace {

/// Whether a process counts for a project guard with a project root; absent when it cannot be told.
std::optional<bool> isInProject(const ProcessInfoSnapshot& process, const std::string& root) {
    // With neither working directory nor arguments the process cannot be placed, so verdict turns
    // the guard's effect uncertain instead of skipping the process.
    if (!process.workingDirectory && !process.arguments) {
        return std::nullopt;
    }
    // The trailing slash keeps a sibling such as /p/app2 from counting as inside root /p/app; a
    // root already ending in a slash is used as it is.
    const std::string inside = root.ends_with('/') ? root : root + "/";
    if (process.workingDirectory &&
        (*process.workingDirectory == root || process.workingDirectory->starts_with(inside))) {
        return true;
    }
    if (process.arguments) {
        return std::any_of(process.arguments->begin(), process.arguments->end(), [&](const std::string& arg) {
            // An argument counts when it is the root, contains a path below it, or ends with the
            // root, as --dir=/p/app does for root /p/app.
            return arg == root || arg.find(inside) != std::string::npos || arg.ends_with(root);
        });
    }
    // Only the working directory is known and it lies outside the root, so the process is placed
    // outside the project.
    return false;
}

}  // namespace

ProcessInterest UsageChecker::interestOf(const std::vector<ProcessGuard>& guards) {
    ProcessInterest interest;
    for (const ProcessGuard& guard : guards) {
        switch (guard.match) {
            // An id guard asks only that application ids be read at all; names and path parts are
            // collected per guard, duplicates included.
            case ProcessGuard::Match::bundleID: interest.applicationIDs = true; break;
            case ProcessGuard::Match::executableName: interest.executableNames.push_back(guard.value); break;
            case ProcessGuard::Match::executablePathContains:
                interest.executablePathParts.push_back(guard.value);
                break;
        }
    }
    return interest;
}

bool UsageChecker::matches(const ProcessGuard& guard, const ProcessInfoSnapshot& process) {
    bool matched = false;
    switch (guard.match) {
        case ProcessGuard::Match::bundleID: matched = process.bundleID == guard.value; break;
        case ProcessGuard::Match::executableName: matched = process.executableName() == guard.value; break;
        case ProcessGuard::Match::executablePathContains:
            matched =
                process.executablePath && process.executablePath->find(guard.value) != std::string::npos;
            break;
    }
    // With the process's arguments unknown the guard's argument text is not checked, so the
    // property match alone decides.
    if (!matched || !guard.argumentContains || !process.arguments) {
        return matched;
    }
    return std::any_of(process.arguments->begin(), process.arguments->end(), [&](const std::string& arg) {
        return arg.find(*guard.argumentContains) != std::string::npos;
    });
}

UsageVerdict UsageChecker::verdict(const std::vector<ProcessGuard>& guards,
                                   const std::optional<std::string>& projectRoot) const {
    UsageVerdict current;
    if (guards.empty()) {
        return current;
    }
    // Tested after the empty case, so a rule without guards stays inactiveVerified even when the
    // table could not be read.
    if (!processes_.listed) {
        return UsageVerdict::processListUnavailable();
    }
    for (const ProcessGuard& guard : guards) {
        for (const ProcessInfoSnapshot& process : processes_.processes) {
            if (!matches(guard, process)) {
                continue;
            }
            ProcessGuard::Effect effect = guard.effect;
            if (guard.scope == ProcessGuard::Scope::project) {
                // No project root, or a process that cannot be placed, makes the match uncertain;
                // a process placed elsewhere is skipped.
                const auto inProject = projectRoot ? isInProject(process, *projectRoot) : std::nullopt;
                if (!inProject) {
                    effect = ProcessGuard::Effect::uncertain;
                } else if (!*inProject) {
                    continue;
                }
            }
            const bool inUse = effect == ProcessGuard::Effect::inUse;
            // An uncertain verdict is replaced only by inUse and an inUse verdict never, so the
            // first inUse process names the reason: uncertain A, then inUse B, then inUse C gives
            // B.
            const bool replaces = current.state == ProtectionState::inactiveVerified ||
                                  (current.state == ProtectionState::usageUncertain && inUse);
            if (replaces) {
                current = UsageVerdict{inUse ? ProtectionState::inUse : ProtectionState::usageUncertain,
                                       LocalizedText{inUse ? "usage.inUse" : "usage.uncertain",
                                                     {process.executableName().value_or(guard.value)}}};
            }
        }
    }
    return current;
}

}  // namespace tovra

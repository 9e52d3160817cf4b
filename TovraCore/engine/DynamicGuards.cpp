/*
 * Decides whether the application that owns a per-application folder is running, without any rule.
 * `ownedFolderKind` sorts a path once into updater, cache-folder or reverse-domain folders, or
 * none. `interestOf` turns that kind into the process details the table must hold.
 * `owningAppRunning` uses the same kind to pick a matching test, which `runningApp` applies to the
 * table. Both functions must sort paths the same way, or the table lacks what the test reads.
 */
#include "TovraCore/engine/DynamicGuards.hpp"

#include <algorithm>
#include <string_view>

#include "TovraCore/platform/FS.hpp"

namespace tovra::DynamicGuards {
namespace {

constexpr std::string_view kUpdaterSuffix = ".ShipIt";

// Counts the non-empty dot-separated parts: "com.example.app" has 3 and passes; "a..b" has 2,
// since the empty part is skipped, and fails.
bool isReverseDomainName(std::string_view name) {
    int parts = 0;
    while (true) {
        const auto dot = name.find('.');
        if (!name.substr(0, dot).empty()) {
            ++parts;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        name.remove_prefix(dot + 1);
    }
    return parts >= 3;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Only A–Z are lowered, so bytes of non-ASCII characters compare unchanged.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

/// `inUse` for the first process that passes `test`, or the verdict of a table that could not be listed.
template <class Test>
std::optional<UsageVerdict> runningApp(const ProcessTable& processes, const std::string& id, Test test) {
    // An unlisted table gives an uncertain verdict rather than none, so a folder is never judged
    // free while its processes are unknown.
    if (!processes.listed) {
        return UsageVerdict::processListUnavailable();
    }
    if (std::none_of(processes.processes.begin(), processes.processes.end(), test)) {
        return std::nullopt;
    }
    return UsageVerdict{ProtectionState::inUse, LocalizedText{"usage.appRunning", {id}}};
}

/// Which folders the owning application is looked for, by what.
enum class OwnedFolder { none, updater, cacheFolder, reverseDomain };

OwnedFolder ownedFolderKind(const std::string& path, const std::string& name, std::string_view cacheFolder) {
    // An updater's folder names the application it updates, wherever it lies.
    if (name.ends_with(kUpdaterSuffix)) {
        return OwnedFolder::updater;
    }
    const std::string parent = FS::parentPath(path);
    // An empty `cacheFolder` turns this case off; the parent must be spelled exactly as
    // `cacheFolder`, since the strings are compared as they stand.
    if (!name.empty() && !cacheFolder.empty() && parent == cacheFolder) {
        return OwnedFolder::cacheFolder;
    }
    if (parent.ends_with("/Library/Caches") && isReverseDomainName(name)) {
        return OwnedFolder::reverseDomain;
    }
    return OwnedFolder::none;
}

}  // namespace

ProcessInterest interestOf(const std::optional<std::string>& path, std::string_view cacheFolder) {
    ProcessInterest interest;
    if (!path) {
        return interest;
    }
    const std::string name = FS::lastPathComponent(*path);
    const OwnedFolder kind = ownedFolderKind(*path, name, cacheFolder);
    // Executable names are asked only for the cache-folder kind, the only test that reads
    // `executableName`.
    interest.applicationIDs = kind != OwnedFolder::none;
    if (kind == OwnedFolder::cacheFolder) {
        interest.executableNames.push_back(name);
    }
    return interest;
}

std::optional<UsageVerdict> owningAppRunning(const std::optional<std::string>& path,
                                             const ProcessTable& processes, std::string_view cacheFolder) {
    if (!path) {
        return std::nullopt;
    }
    const std::string name = FS::lastPathComponent(*path);
    const OwnedFolder kind = ownedFolderKind(*path, name, cacheFolder);
    if (kind == OwnedFolder::updater) {
        // Strips the 7-byte suffix: "com.example.app.ShipIt" gives "com.example.app", compared
        // case-sensitively, unlike the other kinds.
        const std::string id = name.substr(0, name.size() - kUpdaterSuffix.size());
        return runningApp(processes, id,
                          [&](const ProcessInfoSnapshot& p) { return p.bundleID && *p.bundleID == id; });
    }
    if (kind == OwnedFolder::cacheFolder) {
        return runningApp(processes, name, [&](const ProcessInfoSnapshot& p) {
            const auto executable = p.executableName();
            return (p.bundleID && equalsIgnoringAsciiCase(*p.bundleID, name)) ||
                   (executable && equalsIgnoringAsciiCase(*executable, name));
        });
    }
    if (kind == OwnedFolder::reverseDomain) {
        return runningApp(processes, name, [&](const ProcessInfoSnapshot& p) {
            return p.bundleID && equalsIgnoringAsciiCase(*p.bundleID, name);
        });
    }
    return std::nullopt;
}

}  // namespace tovra::DynamicGuards

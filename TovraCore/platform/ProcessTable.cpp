/*
 * Implements the snapshot's executable-name helper and the interest's merging and matching, which
 * the process listing uses to decide how much of each process it reads.
 */
#include "TovraCore/platform/ProcessTable.hpp"

#include <algorithm>

#include "TovraCore/platform/FS.hpp"

namespace tovra {

std::optional<std::string> ProcessInfoSnapshot::executableName() const {
    if (!executablePath) {
        return std::nullopt;
    }
    return FS::lastPathComponent(*executablePath);
}

// The merged lists may hold duplicates; matching only asks whether any entry fits, so duplicates
// change no result.
void ProcessInterest::add(const ProcessInterest& other) {
    executableNames.insert(executableNames.end(), other.executableNames.begin(), other.executableNames.end());
    executablePathParts.insert(executablePathParts.end(), other.executablePathParts.begin(),
                               other.executablePathParts.end());
    applicationIDs = applicationIDs || other.applicationIDs;
}

// Names are compared with the path's last component with only ASCII letters folded, so "Foo"
// matches "foo" while other bytes must be equal. Path parts are case-sensitive substring checks
// against the whole path, so an empty part matches any path.
bool ProcessInterest::wantsExecutable(const std::string& path) const {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::string name = FS::lastPathComponent(path);
    const auto sameName = [&](const std::string& wanted) {
        return wanted.size() == name.size() &&
               std::equal(wanted.begin(), wanted.end(), name.begin(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    };
    return std::any_of(executableNames.begin(), executableNames.end(), sameName) ||
           std::any_of(executablePathParts.begin(), executablePathParts.end(),
                       [&](const std::string& part) { return path.find(part) != std::string::npos; });
}

}  // namespace tovra

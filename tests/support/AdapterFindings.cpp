/*
 * Flattens an adapter's output into plain strings and lookups for tests to compare: the keys of
 * texts, the primary path of each finding, a pointer to the first finding at a given path, and one
 * line per issue. A finding or issue without a path shows as "<no path>".
 */
#include "support/AdapterFindings.hpp"

#include <algorithm>

#include "support/FileFixtures.hpp"

namespace tovra::test {

std::vector<std::string> keysOf(const std::vector<LocalizedText>& texts) {
    std::vector<std::string> keys;
    for (const auto& text : texts) {
        keys.push_back(text.key);
    }
    return keys;
}

std::vector<std::string> findingPaths(const AdapterOutput& output) {
    std::vector<std::string> paths;
    for (const auto& finding : output.findings) {
        paths.push_back(finding.primaryPath().value_or("<no path>"));
    }
    return paths;
}

const Finding* findingAt(const AdapterOutput& output, const std::string& path) {
    const auto it = std::find_if(output.findings.begin(), output.findings.end(),
                                 [&](const Finding& finding) { return finding.primaryPath() == path; });
    // With several findings at one path, the first in output order wins. The pointer is valid only
    // while `output` lives.
    return it == output.findings.end() ? nullptr : &*it;
}

std::vector<std::string> issueLines(const AdapterOutput& output) {
    std::vector<std::string> lines;
    for (const auto& issue : output.issues) {
        lines.push_back(issue.adapterID + " " + std::string(storedText(issue.kind)) + " " +
                        issue.path.value_or("<no path>") + ": " + describe(issue.message));
    }
    return lines;
}

}  // namespace tovra::test

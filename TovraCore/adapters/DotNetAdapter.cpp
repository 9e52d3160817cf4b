/*
 * Turns each .NET project the inventory lists into up to two path candidates, "obj" and then
 * "bin", and hands them all to the context in one call for measuring and findings. Two file-local
 * checks decide whether each folder looks like plain build output. A folder that fails its check
 * keeps the data class unknown instead of the rule's own.
 */
#include "TovraCore/adapters/DotNetAdapter.hpp"

#include <algorithm>

#include "TovraCore/adapters/ProjectAdapters.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

bool isBuildConfiguration(const std::string& name) {
    return name == "Debug" || name == "Release";
}

/// The restore step writes "project.assets.json"; a build writes a configuration folder.
bool objIsConfirmed(const std::string& obj) {
    // The assets file alone is enough; without it, any entry named "Debug" or "Release" confirms
    // the folder.
    if (FS::exists(obj + "/project.assets.json")) {
        return true;
    }
    const auto names = FS::contentsOfDirectory(obj);
    return std::any_of(names.begin(), names.end(), isBuildConfiguration);
}

bool binIsAsExpected(const std::string& bin) {
    auto names = FS::contentsOfDirectory(bin);
    // Hidden entries such as ".DS_Store" are ignored, so "Debug" with ".DS_Store" passes while
    // "Debug" with "publish" fails.
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    // The emptiness test is needed because the check below is true for an empty list; an empty or
    // all-hidden "bin" counts as unexpected.
    return !names.empty() && allNamesAreBuildConfigurations(names);
}

}  // namespace

bool allNamesAreBuildConfigurations(const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(), isBuildConfiguration);
}

AdapterOutput DotNetAdapter::scan(const ScanContext& context) const {
    // Every project's folders first, so that they are measured side by side; then their findings, in
    // project order.
    std::vector<PathCandidate> candidates;
    forEachProject(context, ProjectKind::dotnet, [&](const std::string& root, const std::string& name) {
        const auto candidate = [&](const std::string& folder) {
            return PathCandidate{.ruleID = "dotnet.build",
                                 .path = root + "/" + folder,
                                 .owner = name,
                                 .ownerPath = root,
                                 .titleArgs = {name, folder},
                                 .evidence = {{"evidence.dotnet.project", {root}}}};
        };

        if (PathCandidate obj = candidate("obj"); FS::isDirectory(obj.path)) {
            if (!objIsConfirmed(obj.path)) {
                // An unconfirmed "obj" gets only the weaker data class, with no uncertainty text,
                // unlike an unexpected "bin".
                obj.dataClassOverride = DataClass::unknown;
            }
            candidates.push_back(std::move(obj));
        }
        if (PathCandidate bin = candidate("bin"); FS::isDirectory(bin.path)) {
            if (!binIsAsExpected(bin.path)) {
                bin.uncertainty = {{"uncertainty.dotnet.binUnexpected", {}}};
                bin.dataClassOverride = DataClass::unknown;
            }
            candidates.push_back(std::move(bin));
        }
    });
    AdapterOutput output;
    output.appendAll(context.pathFindings(std::move(candidates)));
    return output;
}

}  // namespace tovra

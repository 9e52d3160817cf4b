/*
 * Turns each Node project in the inventory into candidates for its "node_modules" and for the
 * build-cache folders in the adapter's table, then measures them all in one call. The manifest is
 * read once per project as plain text and only searched for quoted package names. The lockfile
 * check also runs once per project, and both results feed the evidence copied into each candidate.
 * A project with no usable manifest has every cache folder treated as undeclared.
 */
#include "TovraCore/adapters/NodeAdapter.hpp"

#include <algorithm>

#include "TovraCore/adapters/ProjectAdapters.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {

std::string nodeDeclarationText(std::string_view packageName) {
    // The search below is a plain substring match, so a package counts as declared wherever its
    // exact quoted name appears in the manifest, not only as a dependency key.
    return "\"" + std::string(packageName) + "\"";
}

std::string nodeManifestText(const std::string& root) {
    auto text = FS::readDataFile(root + "/package.json", NodeAdapter::kMaxManifestBytes);
    // Missing, too large, unreadable and non-UTF-8 manifests all give an empty string, which
    // contains no declaration.
    return text && FS::isValidUtf8(*text) ? std::move(*text) : std::string{};
}

bool nodeHasLockfile(const std::string& root) {
    // The first lockfile name that exists ends the search.
    return std::any_of(NodeAdapter::lockfileNames.begin(), NodeAdapter::lockfileNames.end(),
                       [&](std::string_view name) { return FS::exists(root + "/" + std::string(name)); });
}

AdapterOutput NodeAdapter::scan(const ScanContext& context) const {
    // Every project's folders first, so that they are measured side by side; then their findings, in
    // project order.
    std::vector<PathCandidate> candidates;
    forEachProject(context, ProjectKind::node, [&](const std::string& root, const std::string& name) {
        // Searched, never parsed: a quoted package name is enough to tell who made a cache folder.
        const std::string manifest = nodeManifestText(root);
        const bool hasLockfile = nodeHasLockfile(root);

        std::vector<LocalizedText> baseEvidence{{"evidence.node.packageJson", {root}}};
        if (hasLockfile) {
            baseEvidence.push_back({"evidence.node.lockfile", {}});
        }

        if (const std::string modules = root + "/node_modules"; FS::isDirectory(modules)) {
            PathCandidate candidate{.ruleID = "node.modules",
                                    .path = modules,
                                    .owner = name,
                                    .ownerPath = root,
                                    .titleArgs = {name},
                                    .evidence = baseEvidence};
            // A missing lockfile only adds uncertainty text; unlike an undeclared cache,
            // "node_modules" keeps the rule's data class.
            if (!hasLockfile) {
                candidate.uncertainty = {{"uncertainty.node.noLockfile", {}}};
            }
            candidates.push_back(std::move(candidate));
        }

        for (const auto& cache : buildCacheFolders) {
            const std::string path = root + "/" + std::string(cache.folder);
            if (!FS::isDirectory(path)) {
                continue;
            }
            const std::string declaration = nodeDeclarationText(cache.packageName);
            PathCandidate candidate{.ruleID = "node.buildCache",
                                    .path = path,
                                    .owner = name,
                                    .ownerPath = root,
                                    .titleArgs = {name, std::string(cache.folder)},
                                    .evidence = baseEvidence};
            // A declared cache records the quoted name as extra evidence; an undeclared one may
            // belong to something else, so its data class becomes unknown and the name goes into
            // the uncertainty text.
            if (manifest.find(declaration) != std::string::npos) {
                candidate.evidence.push_back({"evidence.node.toolDeclared", {declaration}});
            } else {
                candidate.dataClassOverride = DataClass::unknown;
                candidate.uncertainty = {{"uncertainty.node.toolNotDeclared", {declaration}}};
            }
            candidates.push_back(std::move(candidate));
        }
    });
    AdapterOutput output;
    output.appendAll(context.pathFindings(std::move(candidates)));
    return output;
}

}  // namespace tovra

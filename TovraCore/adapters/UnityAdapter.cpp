/*
 * Turns each Unity project of the inventory into path candidates for its Library, Temp/Logs and
 * Build(s) folders, then hands them all to the context at once to become findings. forEachProject
 * drives the visit and its cancellation check. Within a project the order is Library, then the
 * transient folders, then the build folders, each group in its array's order. A Library listing
 * goes through unityLibraryMarkers, which decides between marker evidence and an unknown data
 * class. Each build folder gets one size row per entry from buildFolderRows, measured on the
 * context's pool.
 */
#include "TovraCore/adapters/UnityAdapter.hpp"

#include <algorithm>
#include <iterator>

#include "TovraCore/adapters/ProjectAdapters.hpp"
#include "TovraCore/engine/ByteFormat.hpp"
#include "TovraCore/engine/FileMeasurer.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
    std::string text;
    for (const auto& name : names) {
        // A separator goes in only once text holds something, so ["ArtifactDB", "PackageCache"]
        // gives "ArtifactDB, PackageCache" with no leading separator.
        if (!text.empty()) {
            text += separator;
        }
        text += name;
    }
    return text;
}

/// One row per entry of the first few entries: its name and allocated size. Measured without the
/// scan's ledger, so these readings neither skip hard links nor hide them from the finding's own
/// measurement.
std::vector<DetailRow> buildFolderRows(const std::string& folder, const ScanContext& context) {
    std::vector<std::string> names = FS::contentsOfDirectory(folder);
    // Keeps the first twelve names in the listing's order; a shorter listing is left whole.
    names.resize(std::min(names.size(), UnityAdapter::kMaxBuildDetailRows));
    std::vector<DetailRow> rows;
    const FileMeasurer withoutLedger{.pool = context.pool};
    for (const auto& name : names) {
        // Each entry is measured on its own with the scan's stop token, so a cancelled scan cuts
        // these readings short too.
        const MeasureResult reading = withoutLedger.measure(folder + "/" + name, {}, context.stop);
        // The name is only shown; a name that is not UTF-8 must still be storable.
        rows.push_back(DetailRow{LocalizedText{"detail.subfolder", {FS::replacingInvalidUtf8(name)}},
                                 ByteFormat::string(reading.allocatedBytes)});
    }
    return rows;
}

}  // namespace

std::vector<std::string> unityLibraryMarkers(const std::vector<std::string>& listing) {
    std::vector<std::string> markers;
    std::copy_if(listing.begin(), listing.end(), std::back_inserter(markers), [](const std::string& name) {
        // A plain membership test against the five marker names; names keep their listing order,
        // and any other name is dropped.
        return std::find(UnityAdapter::libraryMarkers.begin(), UnityAdapter::libraryMarkers.end(), name) !=
               UnityAdapter::libraryMarkers.end();
    });
    return markers;
}

AdapterOutput UnityAdapter::scan(const ScanContext& context) const {
    // Every project's folders first, so that they are measured side by side; then their findings, in
    // project order.
    std::vector<PathCandidate> candidates;
    forEachProject(context, ProjectKind::unity, [&](const std::string& root, const std::string& name) {
        const LocalizedText projectEvidence{"evidence.unity.project", {root}};
        // Every candidate of a project shares its owner, owner path, project evidence and first
        // title argument, the project name; callers only add what differs.
        const auto candidate = [&](const char* ruleID, const std::string& path) {
            return PathCandidate{.ruleID = ruleID,
                                 .path = path,
                                 .owner = name,
                                 .ownerPath = root,
                                 .titleArgs = {name},
                                 .evidence = {projectEvidence}};
        };

        if (const std::string library = root + "/Library"; FS::isDirectory(library)) {
            PathCandidate libraryCandidate = candidate("unity.library", library);
            const auto markers = unityLibraryMarkers(FS::contentsOfDirectory(library));
            if (markers.empty()) {
                // With no marker folder the Library cannot be told from an unrelated folder of
                // that name, so its data class is not assumed.
                libraryCandidate.dataClassOverride = DataClass::unknown;
            } else {
                libraryCandidate.evidence.push_back(
                    LocalizedText{"evidence.unity.libraryMarkers", {joined(markers, ", ")}});
            }
            candidates.push_back(std::move(libraryCandidate));
        }
        for (const auto folder : transientFolders) {
            if (const std::string path = root + "/" + std::string(folder); FS::isDirectory(path)) {
                PathCandidate transient = candidate("unity.temp", path);
                // The folder name becomes the second title argument, so "Temp" and "Logs" get
                // distinct titles under one rule.
                transient.titleArgs.emplace_back(folder);
                candidates.push_back(std::move(transient));
            }
        }
        for (const auto folder : buildFolders) {
            if (const std::string path = root + "/" + std::string(folder); FS::isDirectory(path)) {
                PathCandidate build = candidate("unity.builds", path);
                build.uncertainty = {LocalizedText{"uncertainty.unity.buildsMayBeOnlyCopy", {}}};
                build.details = buildFolderRows(path, context);
                candidates.push_back(std::move(build));
            }
        }
    });
    AdapterOutput output;
    // Measuring happens only here, after every project has been visited, which is what lets the
    // folders be measured side by side.
    output.appendAll(context.pathFindings(std::move(candidates)));
    return output;
}

}  // namespace tovra

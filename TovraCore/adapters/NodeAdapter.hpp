#pragma once

// Installed dependencies and build-tool caches of the Node projects in the workspace inventory.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

/// A build tool's cache folder in a project, and the package that creates it.
struct NodeBuildCacheFolder {
    std::string_view folder;
    std::string_view packageName;
};

/// For each Node project of the inventory, in order: its "node_modules" ("node.modules"), then each
/// build-cache folder of `buildCacheFolders` ("node.buildCache"), each when it is a real directory.
/// A cache whose package the project's "package.json" does not declare keeps the data class
/// `unknown`. Cancellation is checked before each project.
class NodeAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view kID = "node";
    static constexpr std::array<std::string_view, 5> lockfileNames{"package-lock.json", "pnpm-lock.yaml",
                                                                   "yarn.lock", "bun.lockb", "bun.lock"};
    static constexpr std::array<NodeBuildCacheFolder, 6> buildCacheFolders{{
        {".next", "next"},
        {".nuxt", "nuxt"},
        {".turbo", "turbo"},
        {".svelte-kit", "@sveltejs/kit"},
        {".parcel-cache", "parcel"},
        {".angular", "@angular/cli"},
    }};
    /// A "package.json" larger than this is not read; its caches then count as undeclared.
    static constexpr std::size_t kMaxManifestBytes = 4 * 1024 * 1024;

    [[nodiscard]] std::string_view id() const override { return kID; }
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

/// The package name in double quotes, as a manifest names it.
[[nodiscard]] std::string nodeDeclarationText(std::string_view packageName);

/// The text of `root`/package.json, read through the safe reader; empty when it is missing, not a
/// regular file, larger than `NodeAdapter::kMaxManifestBytes`, unreadable or not valid UTF-8.
[[nodiscard]] std::string nodeManifestText(const std::string& root);

/// Whether one of `NodeAdapter::lockfileNames` exists in `root` (any kind of entry, a dangling link
/// included).
[[nodiscard]] bool nodeHasLockfile(const std::string& root);

}  // namespace tovra

#pragma once

// What desktop applications keep below the home folder: editor and app data, local AI model stores,
// large application caches (updater caches among them) and large log folders.

#include <array>
#include <cstdint>
#include <string_view>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

/// A fixed folder of one application: its home-relative location, which `homeLocation` places on this
/// platform.
struct AppStorageLocation {
    std::string_view displayName;
    std::string_view relativePath;
    /// "apps.models" for every model store.
    std::string_view ruleID;
};

/// Four passes in a fixed order: the app data folders, the model stores (each reported whatever its
/// size), then every folder in the cache folder ("Library/Caches") and in the log folder
/// ("Library/Logs", which has no counterpart here) of at least `kSizeCutOff` allocated bytes. Every
/// location is placed by `homeLocation`; one with no meaning here is passed over. Only real
/// directories are candidates (never a link), and only names that are valid UTF-8. A cache folder that
/// is or holds a package cache, model store or app data folder is left to that row, so each is
/// reported once with its full size. A cache folder whose application runs is in use; cache folders
/// that cannot be opened are counted into one "issue.cachesUnreadable" issue. Cancellation is
/// checked before each cache folder and ends that pass; the log pass still runs (its measurements
/// stop at once).
class AppStorageAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view kID = "apps";

    static constexpr std::array<AppStorageLocation, 4> appDataLocations{{
        {"Claude (VM)", "Library/Application Support/Claude/vm_bundles", "apps.data.claudeVM"},
        {"Cursor", "Library/Application Support/Cursor", "apps.data.cursor"},
        {"VS Code", "Library/Application Support/Code", "apps.data.vscode"},
        {"VS Code Insiders", "Library/Application Support/Code - Insiders", "apps.data.vscodeInsiders"},
    }};

    static constexpr std::array<AppStorageLocation, 3> modelStores{{
        {"Ollama", ".ollama/models", "apps.models"},
        {"Hugging Face", ".cache/huggingface", "apps.models"},
        {"LM Studio", ".lmstudio/models", "apps.models"},
    }};

    static constexpr std::string_view kCachesFolder = "Library/Caches";
    static constexpr std::string_view kLogsFolder = "Library/Logs";
    /// Decimal: a cache or log folder is reported from this many allocated bytes on.
    static constexpr std::int64_t kSizeCutOff = 100'000'000;
    /// A cache folder named "<application id>.ShipIt" holds that application's downloaded updates.
    static constexpr std::string_view kUpdaterSuffix = ".ShipIt";

    [[nodiscard]] std::string_view id() const override { return kID; }
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

}  // namespace tovra

#pragma once

// The core's own resources (rules.json and the per-language string tables) live in the folder
// "TovraCore_TovraCore.bundle", looked for beside the executable (build tree, tests) and then in
// "../share/tovra/" relative to it (installed). The lookup runs once per process.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

inline constexpr std::string_view kCoreBundleName = "TovraCore_TovraCore.bundle";

struct ResourceBundle {
    std::string path;

    /// The path of a resource inside the bundle ("rules.json", "en.lproj/Localizable.json").
    [[nodiscard]] std::string resourcePath(std::string_view relative) const {
        return path + "/" + std::string(relative);
    }

    friend bool operator==(const ResourceBundle&, const ResourceBundle&) = default;
};

/// The folders to look in, in order, for an executable that lives in `executableFolder`.
[[nodiscard]] std::vector<std::string> coreBundleCandidates(const std::string& executableFolder);

/// The first candidate folder that holds the bundle as a folder that neither group nor others may
/// write to (a writable bundle could feed us rules that trash anything). Absent when none does.
[[nodiscard]] std::optional<ResourceBundle> findCoreBundle(const std::vector<std::string>& candidateFolders);

/// The core bundle of this process, looked up on the first call (thread-safe) and kept afterwards.
/// A missing bundle is a broken installation: the process stops with
/// "unable to find bundle named TovraCore_TovraCore".
[[nodiscard]] const ResourceBundle& coreResourceBundle();

}  // namespace tovra

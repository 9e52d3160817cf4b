#pragma once

// The place the application's benchmarks run in: a fresh temporary folder with an empty home and a
// data folder, and the app model's environment over it.

#include <string>

#include "app/model/AppEnvironment.hpp"

namespace tovra::bench {

struct BenchHome {
    std::string root;
    /// "<root>/home", holding an empty "Documents" folder.
    std::string home;
    /// "<root>/data", the app's data folder.
    std::string data;

    /// The one folder the stored settings scan.
    [[nodiscard]] std::string documents() const { return home + "/Documents"; }
};

/// Makes "/tmp/<name>.XXXXXX" with the home and data folders, and stores settings that need no
/// start-up save: onboarding done, Documents the one folder scanned, English.
[[nodiscard]] BenchHome makeBenchHome(const std::string& name);

/// The model's environment over `place`: the real clock, rules, user folders, command runner and
/// Trash layout (under "<root>/share"), full access, no disk reading and no running process, so that
/// usage checks pass without reading /proc.
[[nodiscard]] app::AppEnvironment benchEnvironment(const BenchHome& place);

}  // namespace tovra::bench

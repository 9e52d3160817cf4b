#pragma once

// Short forms of an adapter's output for comparisons in adapter tests.

#include <string>
#include <vector>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra::test {

/// The keys of the texts, in order.
[[nodiscard]] std::vector<std::string> keysOf(const std::vector<LocalizedText>& texts);

/// The primary paths of the findings, in order.
[[nodiscard]] std::vector<std::string> findingPaths(const AdapterOutput& output);

/// The finding whose primary path is `path`; null when there is none.
[[nodiscard]] const Finding* findingAt(const AdapterOutput& output, const std::string& path);

/// "key|arg1|arg2" of every issue message, each prefixed by "adapterID kind path: ".
[[nodiscard]] std::vector<std::string> issueLines(const AdapterOutput& output);

}  // namespace tovra::test

#pragma once

#include <memory>
#include <vector>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra::DefaultAdapters {

/// The eleven adapters of a full scan, in the order the scanner starts them (Docker before system).
/// Each call builds a new list.
[[nodiscard]] std::vector<std::shared_ptr<const ScannerAdapter>> all();

}  // namespace tovra::DefaultAdapters

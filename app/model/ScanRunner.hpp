#pragma once

// What runs a scan for the app model: the core scanner with the application's adapters in production,
// a scripted stand-in in tests.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/engine/ScanOptions.hpp"
#include "TovraCore/engine/ScannerAdapter.hpp"
#include "TovraCore/model/ProtectedEntry.hpp"
#include "TovraCore/model/ScanSession.hpp"

namespace tovra::app {

/// Everything one scan is given; copied into the scan's thread.
struct ScanRequest {
    ScanOptions options;
    std::vector<ProtectedEntry> protectedEntries;
    RuleBook rules;
    /// The user's home folder.
    std::string home;

    friend bool operator==(const ScanRequest&, const ScanRequest&) = default;
};

class ScanRunner {
public:
    using Progress = std::function<void(const ScanProgress&)>;

    virtual ~ScanRunner() = default;

    /// How many adapters a scan runs: the total of its progress reports.
    [[nodiscard]] virtual std::int64_t adapterCount() const = 0;

    /// Runs one scan on the calling thread (a worker, never the main thread) and returns its session.
    /// Never throws. `progress` is called on that same thread after each finished adapter. Once `stop`
    /// is triggered the scan ends early with a session marked cancelled.
    [[nodiscard]] virtual ScanSession run(const ScanRequest& request, const Progress& progress,
                                          std::stop_token stop) = 0;
};

}  // namespace tovra::app

#pragma once

// What the cleanup sheet shows: nothing, a plan under review, a running plan, or a finished run's report;
// and a stopped run left behind.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TovraCore/execution/CleanupPlan.hpp"
#include "TovraCore/execution/ExecutionReport.hpp"

namespace tovra::app {

/// No cleanup is being reviewed, run or shown.
struct ExecutionNone {
    friend bool operator==(const ExecutionNone&, const ExecutionNone&) = default;
};

/// A plan and the findings the plan builder refused, waiting for the user's confirmation.
struct ExecutionReviewing {
    CleanupPlan plan;
    std::vector<PlanRejection> rejections;
    /// The plan was confirmed but the run did not start: its record (the run's journal) could not be
    /// written in the data folder, a full disk or a folder that cannot be written.
    bool recordUnwritable = false;

    friend bool operator==(const ExecutionReviewing&, const ExecutionReviewing&) = default;
};

/// A confirmed plan being carried out; `done` items have been handled so far.
struct ExecutionRunning {
    CleanupPlan plan;
    std::int64_t done = 0;

    friend bool operator==(const ExecutionRunning&, const ExecutionRunning&) = default;
};

/// The report of the run that ended last.
struct ExecutionFinished {
    ExecutionReport report;

    friend bool operator==(const ExecutionFinished&, const ExecutionFinished&) = default;
};

/// A stopped run that ended in the user's view while its thread still goes on.
struct RunLeftBehind {
    /// The mount point of the disk its item under way lies on, or goes to in the Trash; absent where that
    /// is not known (the run may wait before its first item).
    std::optional<std::string> disk;

    friend bool operator==(const RunLeftBehind&, const RunLeftBehind&) = default;
};

/// Default-constructed, it is `ExecutionNone`.
using ExecutionState = std::variant<ExecutionNone, ExecutionReviewing, ExecutionRunning, ExecutionFinished>;

}  // namespace tovra::app

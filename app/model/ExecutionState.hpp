#pragma once

// What the cleanup sheet shows: nothing, a plan under review, a running plan, or a finished run's report;
// a stopped run left behind; and the work that could not start for want of a thread.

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
    /// The plan was confirmed but the run did not start: no thread could be made for it (the system
    /// allows the user no more threads or processes now). Nothing was moved.
    bool noThread = false;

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
    /// The mount point of the file system that may not answer which its item under way is held on: on
    /// the way to the item or its Trash, inside the item, or on the way to the data home; absent where
    /// no such file system is in the way (the run may also wait before its first item).
    std::optional<std::string> disk;

    friend bool operator==(const RunLeftBehind&, const RunLeftBehind&) = default;
};

/// The model's work that could not start because no thread could be made for it (the system allows the
/// user no more threads or processes now), each told on the page it concerns until it starts.
struct ThreadRefusals {
    /// A scan that was asked for (the summary page).
    bool scan = false;
    /// The start's check of what earlier processes left behind (the history page, which asks again).
    bool leftRecords = false;
    /// A look at the home, its disk, the login item or the default scan folders (the summary page).
    bool looks = false;

    [[nodiscard]] bool any() const { return scan || leftRecords || looks; }

    friend bool operator==(const ThreadRefusals&, const ThreadRefusals&) = default;
};

/// Default-constructed, it is `ExecutionNone`.
using ExecutionState = std::variant<ExecutionNone, ExecutionReviewing, ExecutionRunning, ExecutionFinished>;

}  // namespace tovra::app

#pragma once

// The texts of the item statuses, each measured once: a list of thousands of rows shows four texts.

#include <QString>

#include <functional>
#include <map>
#include <utility>

#include "TovraCore/execution/ExecutionReport.hpp"

namespace tovra::app {

/// The texts of the item statuses ("status." and the stored text), each with a width measured once by
/// `measure`.
class StatusTexts {
public:
    explicit StatusTexts(std::function<int(const QString&)> measure) : measure_(std::move(measure)) {}

    /// The text of `status` and its width.
    [[nodiscard]] const std::pair<QString, int>& of(ItemStatus status);

private:
    std::function<int(const QString&)> measure_;
    std::map<ItemStatus, std::pair<QString, int>> known_;
};

}  // namespace tovra::app

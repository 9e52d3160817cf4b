#pragma once

// The answer a restore from the history gives the history page, and the small rules around it.

#include <QString>

#include <optional>
#include <string>

#include "TovraCore/execution/TrashRestorer.hpp"

namespace tovra::app {

struct RestoreResult {
    enum class Kind {
        /// The item is back; `text` is the path it now lies at.
        success,
        /// Nothing changed; `text` is a message ready to be shown.
        failure,
    };
    Kind kind = Kind::failure;
    QString text;

    [[nodiscard]] static RestoreResult success(QString path) { return {Kind::success, std::move(path)}; }
    [[nodiscard]] static RestoreResult failure(QString message) {
        return {Kind::failure, std::move(message)};
    }

    friend bool operator==(const RestoreResult&, const RestoreResult&) = default;
};

/// What a put back hands the history page.
struct RestoreAnswer {
    /// Absent when the item can be put back, but not at the place tried (ask for another).
    std::optional<RestoreResult> result;
    /// Without a result: whether the place's folder is there (its name is taken) rather than missing.
    bool folderExists = false;

    friend bool operator==(const RestoreAnswer&, const RestoreAnswer&) = default;
};

/// The history page's answer for a restorer outcome, texts in the current language. No value when the
/// item can be put back but not there (the place is taken or its folder is missing): the page then
/// asks the user for another destination.
[[nodiscard]] std::optional<RestoreResult> restoreResultFor(const RestoreOutcome& outcome);

/// A destination the user chose, with its folder in canonical form and its name kept: the restorer
/// refuses a folder reached through a link, which a linked Desktop or home would otherwise always be.
/// Unchanged when the folder does not resolve (the restorer then reports it missing).
[[nodiscard]] std::string canonicalRestoreDestination(const std::string& chosen);

}  // namespace tovra::app

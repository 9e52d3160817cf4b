#pragma once

// The answer a restore from the history gives the history page, and the small rules around it.

#include <QString>

#include <optional>
#include <stop_token>
#include <string>

#include "TovraCore/execution/TrashRestorer.hpp"
#include "TovraCore/platform/AskRule.hpp"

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
    /// Without a result: the folder the choice of another place opens at (`putBackStartFolder`), found
    /// off the window's thread; empty with a result.
    std::string startFolder{};

    friend bool operator==(const RestoreAnswer&, const RestoreAnswer&) = default;
};

/// The history page's answer for a restorer outcome, texts in the current language, a failure's paths
/// shown whole with their names in their places (`PathText::lineWithWholePaths`). No value when the
/// item can be put back but not there (the place is taken or its folder is missing): the page then
/// asks the user for another destination.
[[nodiscard]] std::optional<RestoreResult> restoreResultFor(const RestoreOutcome& outcome);

/// A destination the user chose, with its folder where its links lead and its name kept: the restorer
/// refuses a folder reached through a link, which a linked Desktop or home would otherwise always be.
/// The links are followed only where `mayAsk` (the put back's answers) lets the way go: past a file
/// system that did not answer, the rest as written (where the restorer then names that file system).
/// Unchanged when the folder does not resolve (the restorer then reports it missing).
[[nodiscard]] std::string canonicalRestoreDestination(const std::string& chosen, const AskRule& mayAsk);

/// The folder a choice of another place for an item opens at, when `place` (absolute) cannot take it:
/// the folder of `place` when it is one and every file system that may not answer on its way answered
/// `answers` (asked now when it was not yet), else the nearest folder above it that is one and did,
/// else `home`. Nothing is looked at on a file system that did not answer, so that the window, which
/// lists the folder the choice opens at, never waits on one.
[[nodiscard]] std::string putBackStartFolder(const std::string& place, const std::string& home,
                                             FileSystemAnswers& answers, std::stop_token stop = {});

}  // namespace tovra::app

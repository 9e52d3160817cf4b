#pragma once

// Which ways a look may make system calls on, the one rule every walk of a path's links takes: a way the
// rule refuses is asked nothing, and a walk stops there, unread. A job's answers are such a rule
// (FileSystemAnswers::mayAsk: a file system that may not answer is asked first, within its deadline,
// and one that did not answer is refused); a look that must ask nothing takes what has answered so far.

#include <functional>
#include <stop_token>
#include <string_view>
#include <utility>

namespace tovra {

class FileSystemAnswers;

class AskRule {
public:
    /// Whether a way (an absolute path as written: no link on it is followed) may be asked.
    using Test = std::function<bool(std::string_view way)>;

    /// The ways `answers` lets its job look at (`FileSystemAnswers::mayAsk` with `stop`), asking what has
    /// not been asked yet. Holds `answers` by reference: for the length of the look it is given to. Not
    /// explicit: a job's answers are its rule.
    AskRule(FileSystemAnswers& answers, std::stop_token stop = {});  // NOLINT

    /// The ways `test` allows.
    explicit AskRule(Test test) : test_(std::move(test)) {}

    /// Every way, whatever its file system: for what the program cannot do without (the user's login
    /// entry in the configuration folder), read where a wait holds up nothing.
    [[nodiscard]] static AskRule everyWay();

    [[nodiscard]] bool allows(std::string_view way) const { return test_(way); }

private:
    Test test_;
};

}  // namespace tovra

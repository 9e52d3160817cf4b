#pragma once

// Answers of file systems that may not answer, scripted for a test: a mount table written as text (a
// plain folder named in it as a share stands for that share) and the reply of each file system asked.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TovraCore/platform/FileSystemAnswers.hpp"

namespace tovra::test {

/// Replies to questions from a script and writes down what was asked, one list per call.
struct ScriptedAsker {
    /// The reply of a question whose file system is mounted at one of these paths (for an automount
    /// point: whose name below it is one of them), or that asks for one of these names; answered when
    /// none is named.
    std::map<std::string, Reply> replies;
    /// The mount points of the file systems whose helpers of an earlier job are still held.
    std::set<std::string> held;
    /// The names each call asked, its questions one after the other.
    std::vector<std::vector<std::string>> calls;
    /// The questions of each call.
    std::vector<std::vector<FileSystemQuestion>> questions;

    /// An asker that uses this script; the script must outlive it.
    [[nodiscard]] std::shared_ptr<FileSystemAsker> asker();
};

/// Answers that read the mount table from `mountInfo` (the form of /proc/self/mountinfo) and ask
/// through `script` (which must outlive them), with a deadline of 100 ms that the script never waits.
[[nodiscard]] std::shared_ptr<FileSystemAnswers> scriptedAnswers(const std::string& mountInfo,
                                                                 ScriptedAsker& script);

/// The same with every file system that is asked replying `reply`.
[[nodiscard]] std::shared_ptr<FileSystemAnswers> answersThatAllReply(const std::string& mountInfo,
                                                                     Reply reply);

}  // namespace tovra::test

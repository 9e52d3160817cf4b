#pragma once

// Answers of file systems that may not answer, scripted for a test: a mount table written as text (a
// plain folder named in it as a share stands for that share) and the reply of each file system asked.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TovraCore/platform/FileSystemAnswers.hpp"

namespace tovra::test {

/// Replies to questions from a script by path (answered when unnamed) and writes down what was asked,
/// one list per call.
struct ScriptedAsker {
    std::map<std::string, Reply> replies;
    std::vector<std::vector<std::string>> calls;

    /// An asker that uses this script; it must outlive the asker.
    [[nodiscard]] FileSystemAsker asker();
};

/// Answers that read the mount table from `mountInfo` (the form of /proc/self/mountinfo) and ask
/// through `script` (which must outlive them), with a deadline of 100 ms that the script never waits.
[[nodiscard]] std::shared_ptr<FileSystemAnswers> scriptedAnswers(const std::string& mountInfo,
                                                                 ScriptedAsker& script);

/// The same with every file system that is asked replying `reply`.
[[nodiscard]] std::shared_ptr<FileSystemAnswers> answersThatAllReply(const std::string& mountInfo,
                                                                     Reply reply);

}  // namespace tovra::test

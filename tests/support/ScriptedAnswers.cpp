#include "support/ScriptedAnswers.hpp"

#include <chrono>

#include "TovraCore/platform/MountTable.hpp"

namespace tovra::test {

FileSystemAsker ScriptedAsker::asker() {
    return [this](const std::vector<std::string>& paths, std::chrono::milliseconds, std::stop_token) {
        calls.push_back(paths);
        std::vector<Reply> out;
        for (const auto& path : paths) {
            const auto reply = replies.find(path);
            out.push_back(reply == replies.end() ? Reply::answered : reply->second);
        }
        return out;
    };
}

std::shared_ptr<FileSystemAnswers> scriptedAnswers(const std::string& mountInfo, ScriptedAsker& script) {
    auto table =
        std::make_shared<const std::vector<MountTable::MountEntry>>(MountTable::parseMountInfo(mountInfo));
    return std::make_shared<FileSystemAnswers>([table] { return table; }, std::chrono::milliseconds(100),
                                               script.asker());
}

std::shared_ptr<FileSystemAnswers> answersThatAllReply(const std::string& mountInfo, Reply reply) {
    auto table =
        std::make_shared<const std::vector<MountTable::MountEntry>>(MountTable::parseMountInfo(mountInfo));
    return std::make_shared<FileSystemAnswers>(
        [table] { return table; }, std::chrono::milliseconds(100),
        [reply](const std::vector<std::string>& paths, std::chrono::milliseconds, std::stop_token) {
            return std::vector<Reply>(paths.size(), reply);
        });
}

}  // namespace tovra::test

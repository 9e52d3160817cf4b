/*
 * Builds test FileSystemAnswers whose mount table is parsed once from mountinfo text and whose
 * asker either follows a ScriptedAsker or gives one fixed reply to everything. The scripted asker
 * records each batch of questions and every name asked, then picks a reply by mount point first
 * and by each asked name after. It holds the script by reference, so the script must outlive it.
 * Both factories give a 100 ms deadline and a table provider that returns the same shared table on
 * every call.
 */
#include "support/ScriptedAnswers.hpp"

#include <chrono>

#include "TovraCore/platform/MountTable.hpp"

namespace tovra::test {
namespace {

class Scripted final : public FileSystemAsker {
public:
    explicit Scripted(ScriptedAsker& script) : script_(script) {}

    // Held is looked up by mount point alone; the names of the question play no part.
    [[nodiscard]] bool isHeld(const FileSystemQuestion& question) const override {
        return script_.held.contains(question.mountPoint);
    }

    [[nodiscard]] std::vector<Reply> ask(const std::vector<FileSystemQuestion>& questions,
                                         std::stop_token) override {
        // Recorded before any reply is chosen, so a call with no questions still adds an empty
        // entry to both `questions` and `calls`, keeping one entry per call.
        script_.questions.push_back(questions);
        std::vector<std::string>& names = script_.calls.emplace_back();
        std::vector<Reply> out;
        for (const FileSystemQuestion& question : questions) {
            names.insert(names.end(), question.names.begin(), question.names.end());
            out.push_back(replyTo(question));
        }
        return out;
    }

private:
    // A reply keyed by the mount point wins outright, even `answered`. Otherwise the first name
    // with a non-answered reply wins. Example: names {"a/", "b"}, replies {"a": answered, "b": X}:
    // "a/" becomes "a", is skipped, and X is returned.
    [[nodiscard]] Reply replyTo(const FileSystemQuestion& question) const {
        if (const auto reply = script_.replies.find(question.mountPoint); reply != script_.replies.end()) {
            return reply->second;
        }
        // Taken by value because the trailing slash is trimmed in place.
        for (std::string name : question.names) {
            // The size check keeps "/" as it is rather than trimming it to an empty string.
            if (name.size() > 1 && name.ends_with('/')) {
                name.pop_back();
            }
            if (const auto reply = script_.replies.find(name);
                reply != script_.replies.end() && reply->second != Reply::answered) {
                return reply->second;
            }
        }
        return Reply::answered;
    }

    ScriptedAsker& script_;
};

/// Replies `reply` to every question.
class AllReply final : public FileSystemAsker {
public:
    explicit AllReply(Reply reply) : reply_(reply) {}
    [[nodiscard]] bool isHeld(const FileSystemQuestion&) const override { return false; }
    [[nodiscard]] std::vector<Reply> ask(const std::vector<FileSystemQuestion>& questions,
                                         std::stop_token) override {
        // One reply per question, in the order asked.
        return std::vector<Reply>(questions.size(), reply_);
    }

private:
    Reply reply_;
};

FileSystemAnswers::Table tableOf(const std::string& mountInfo) {
    // Parsed once; the const shared vector is then handed out unchanged by every table request.
    return std::make_shared<const std::vector<MountTable::MountEntry>>(MountTable::parseMountInfo(mountInfo));
}

}  // namespace

std::shared_ptr<FileSystemAsker> ScriptedAsker::asker() {
    return std::make_shared<Scripted>(*this);
}

std::shared_ptr<FileSystemAnswers> scriptedAnswers(const std::string& mountInfo, ScriptedAsker& script) {
    auto table = tableOf(mountInfo);
    // The lambda captures the shared pointer, so each table request returns the same parsed table
    // without reading anything again.
    return std::make_shared<FileSystemAnswers>([table] { return table; }, std::chrono::milliseconds(100),
                                               script.asker());
}

std::shared_ptr<FileSystemAnswers> answersThatAllReply(const std::string& mountInfo, Reply reply) {
    auto table = tableOf(mountInfo);
    return std::make_shared<FileSystemAnswers>([table] { return table; }, std::chrono::milliseconds(100),
                                               std::make_shared<AllReply>(reply));
}

}  // namespace tovra::test

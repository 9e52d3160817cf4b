#include "TovraCore/platform/FileSystemAnswers.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <set>
#include <thread>
#include <variant>

#include "TovraCore/platform/ChildProcess.hpp"
#include "TovraCore/platform/MountTableWatch.hpp"

namespace tovra {
namespace {

/// The helper that asks: `stat --file-system` makes one statfs call, which asks the file system's
/// server (or mounts what an automount point names there) and nothing else.
constexpr auto kStatTools = std::to_array<const char*>({"/usr/bin/stat", "/bin/stat"});

/// How often a wait looks at the stop token.
constexpr std::chrono::milliseconds kStopLook{50};

std::optional<ChildProcess> startAsking(const std::string& path) {
    for (const char* tool : kStatTools) {
        auto started = ChildProcess::spawn(tool, {"stat", "--file-system", "--format=%t", "--", path}, {"LC_ALL=C"});
        if (auto* child = std::get_if<ChildProcess>(&started)) {
            return std::move(*child);
        }
    }
    return std::nullopt;
}

/// The first name of `path` below `folder`, which holds it and is not it.
std::string_view nameBelow(std::string_view path, std::string_view folder) {
    std::string_view rest = folder == "/" ? path.substr(1) : path.substr(folder.size() + 1);
    return rest.substr(0, rest.find('/'));
}

}  // namespace

std::vector<Reply> askFileSystems(const std::vector<std::string>& paths, std::chrono::milliseconds deadline,
                                  std::stop_token stop) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // A helper that cannot be started cannot ask: what lies there stays unasked, as behind a silent one.
    std::vector<Reply> replies(paths.size(), Reply::silent);
    std::vector<std::optional<ChildProcess>> helpers;
    helpers.reserve(paths.size());
    for (const std::string& path : paths) {
        helpers.push_back(startAsking(path));
    }
    const auto isWaiting = [&](std::size_t i) { return helpers[i] && !helpers[i]->hasEnded(); };
    for (;;) {
        std::vector<pollfd> ends;
        bool canPoll = true;
        for (std::size_t i = 0; i < helpers.size(); ++i) {
            if (isWaiting(i)) {
                canPoll = canPoll && helpers[i]->endDescriptor() >= 0;
                ends.push_back(pollfd{helpers[i]->endDescriptor(), POLLIN, 0});
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (ends.empty() || now >= end || stop.stop_requested()) {
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        const auto wait = std::min({left, kStopLook});
        if (canPoll) {
            (void)::poll(ends.data(), ends.size(), static_cast<int>(wait.count()));
        } else {
            std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(5)));
        }
    }
    for (std::size_t i = 0; i < helpers.size(); ++i) {
        if (!helpers[i]) {
            continue;
        }
        if (helpers[i]->hasEnded()) {
            // Whatever the call said (a missing name among it), the file system answered.
            (void)helpers[i]->reap();
            replies[i] = Reply::answered;
        } else {
            helpers[i]->leave();
            replies[i] = stop.stop_requested() ? Reply::stopped : Reply::silent;
        }
    }
    return replies;
}

FileSystemAnswers::FileSystemAnswers(TableSource tables, std::chrono::milliseconds deadline,
                                     FileSystemAsker ask)
    : tables_(std::move(tables)), deadline_(deadline), ask_(std::move(ask)) {
    useTable(tables_ ? tables_() : nullptr);
}

FileSystemAnswers::FileSystemAnswers(AskingNothingTag, Table table)
    : deadline_(kAnswerDeadline), asks_(false) {
    useTable(std::move(table));
}

void FileSystemAnswers::useTable(Table table) {
    table_ = std::move(table);
    if (!table_) {
        mayNotAnswer_ = nullptr;
        return;
    }
    std::vector<MountTable::MountEntry> mayNotAnswer;
    std::set<std::string_view> seen;
    // From the last entry back: the last one listed on a mount point is the one mounted over the others.
    for (auto entry = table_->rbegin(); entry != table_->rend(); ++entry) {
        if (seen.insert(entry->mountPoint).second && MountTable::mayNotAnswer(entry->fileSystemType)) {
            mayNotAnswer.push_back(*entry);
        }
    }
    std::reverse(mayNotAnswer.begin(), mayNotAnswer.end());
    mayNotAnswer_ = std::make_shared<const std::vector<MountTable::MountEntry>>(std::move(mayNotAnswer));
}

std::shared_ptr<FileSystemAnswers> FileSystemAnswers::forThisProcess(std::chrono::milliseconds deadline) {
    auto watch = std::make_shared<MountTableWatch>();
    auto watchMutex = std::make_shared<std::mutex>();
    return std::make_shared<FileSystemAnswers>(
        [watch, watchMutex]() -> Table {
            const std::lock_guard lock(*watchMutex);
            int error = 0;
            return watch->entries(error);
        },
        deadline);
}

std::shared_ptr<FileSystemAnswers> FileSystemAnswers::askingNothing(Table table) {
    return std::make_shared<FileSystemAnswers>(AskingNothingTag{}, std::move(table));
}

std::vector<FileSystemAnswers::Question> FileSystemAnswers::questionsOnTheWay(std::string_view path,
                                                                              const Table& mayNotAnswer) {
    std::vector<Question> questions;
    if (!mayNotAnswer) {
        return questions;
    }
    for (const MountTable::MountEntry* entry :
         MountTable::entriesThatMayNotAnswerOnTheWay(path, *mayNotAnswer)) {
        if (entry->fileSystemType != "autofs" || path == entry->mountPoint) {
            questions.push_back(Question{{entry->id, {}}, entry->mountPoint, entry->fileSystemType == "autofs"});
            continue;
        }
        const std::string name(nameBelow(path, entry->mountPoint));
        std::string asked = (entry->mountPoint == "/" ? std::string() : entry->mountPoint) + "/" + name;
        questions.push_back(Question{{entry->id, name}, std::move(asked), true});
    }
    return questions;
}

std::optional<FileSystemAnswers::Question> FileSystemAnswers::nextQuestion(std::string_view path) const {
    for (Question& question : questionsOnTheWay(path, mayNotAnswer_)) {
        const auto state = states_.find(question.key);
        if (state == states_.end() || state->second != State::answered) {
            return std::move(question);
        }
    }
    return std::nullopt;
}

bool FileSystemAnswers::mayAsk(std::string_view path, std::stop_token stop) {
    if (!asks_) {
        const std::lock_guard lock(mutex_);
        return !mayNotAnswer_ || MountTable::entriesThatMayNotAnswerOnTheWay(path, *mayNotAnswer_).empty();
    }
    askOnTheWays({std::string(path)}, stop);
    const std::lock_guard lock(mutex_);
    return !nextQuestion(path).has_value();
}

void FileSystemAnswers::askOnTheWays(const std::vector<std::string>& paths, std::stop_token stop) {
    if (!asks_) {
        return;
    }
    std::vector<std::string_view> open(paths.begin(), paths.end());
    std::unique_lock lock(mutex_);
    while (!open.empty() && !stop.stop_requested()) {
        std::vector<Question> toAsk;
        bool isAskedElsewhere = false;
        std::erase_if(open, [&](std::string_view path) {
            auto question = nextQuestion(path);
            if (!question) {
                return true;
            }
            const auto [state, isNew] = states_.try_emplace(question->key, State::asking);
            if (isNew) {
                toAsk.push_back(std::move(*question));
                return false;
            }
            if (state->second == State::asking) {
                const bool isMine = std::any_of(toAsk.begin(), toAsk.end(),
                                                [&](const Question& asked) { return asked.key == question->key; });
                isAskedElsewhere = isAskedElsewhere || !isMine;
                return false;
            }
            return true;  // silent: the way ends there
        });
        if (toAsk.empty()) {
            if (!isAskedElsewhere) {
                return;
            }
            // Another thread asks a file system on these ways: its answer comes by the deadline.
            const auto asking = [&] {
                return std::any_of(open.begin(), open.end(), [&](std::string_view path) {
                    const auto question = nextQuestion(path);
                    const auto state = question ? states_.find(question->key) : states_.end();
                    return state != states_.end() && state->second == State::asking;
                });
            };
            decided_.wait(lock, stop, [&] { return !asking(); });
            continue;
        }

        std::vector<std::string> asked;
        asked.reserve(toAsk.size());
        for (const Question& question : toAsk) {
            asked.push_back(question.path);
        }
        lock.unlock();
        const std::vector<Reply> replies = ask_(asked, deadline_, stop);
        bool hasMounted = false;
        bool isStopped = replies.size() < toAsk.size();
        for (std::size_t i = 0; i < toAsk.size(); ++i) {
            hasMounted = hasMounted || (toAsk[i].mounts && replies[i] == Reply::answered);
            isStopped = isStopped || replies[i] == Reply::stopped;
        }
        // What an automount point mounted is in the table only now, and is asked in turn.
        Table table = hasMounted && tables_ ? tables_() : nullptr;
        lock.lock();
        for (std::size_t i = 0; i < toAsk.size(); ++i) {
            switch (i < replies.size() ? replies[i] : Reply::stopped) {
            case Reply::answered:
                states_[toAsk[i].key] = State::answered;
                break;
            case Reply::silent:
                states_[toAsk[i].key] = State::silent;
                silent_.push_back(toAsk[i].path);
                break;
            case Reply::stopped:
                states_.erase(toAsk[i].key);
                break;
            }
        }
        if (table) {
            useTable(std::move(table));
        }
        decided_.notify_all();
        if (isStopped) {
            return;
        }
    }
}

bool FileSystemAnswers::hasFileSystemsThatMayNotAnswer() const {
    const std::lock_guard lock(mutex_);
    return mayNotAnswer_ && !mayNotAnswer_->empty();
}

bool FileSystemAnswers::hasAnsweredOnTheWay(std::string_view path) const {
    const std::lock_guard lock(mutex_);
    return !nextQuestion(path).has_value();
}

std::optional<std::string> FileSystemAnswers::silentOnTheWay(std::string_view path) const {
    const std::lock_guard lock(mutex_);
    for (const Question& question : questionsOnTheWay(path, mayNotAnswer_)) {
        const auto state = states_.find(question.key);
        if (state == states_.end() || state->second != State::answered) {
            return state != states_.end() && state->second == State::silent ? std::optional(question.path)
                                                                             : std::nullopt;
        }
    }
    return std::nullopt;
}

std::vector<std::string> FileSystemAnswers::silentMountPoints() const {
    const std::lock_guard lock(mutex_);
    return silent_;
}

FileSystemAnswers::Table FileSystemAnswers::table() const {
    const std::lock_guard lock(mutex_);
    return table_;
}

void FileSystemAnswers::refresh() {
    if (!tables_) {
        return;
    }
    Table table = tables_();
    const std::lock_guard lock(mutex_);
    if (table) {
        useTable(std::move(table));
    }
}

}  // namespace tovra

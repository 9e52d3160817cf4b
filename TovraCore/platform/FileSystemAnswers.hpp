#pragma once

// Whether a file system that may not answer (a network share, FUSE, a virtual machine's share, an
// automount point; MountTable::mayNotAnswer) answers, found by asking it. A request that such a file
// system's server has read and never answers holds the caller for good, and no signal ends it: so the
// question is asked in a helper process, which alone waits, and the asker gives it a deadline. One
// that answered in time is asked like a local disk from then on; one that did not is silent for the
// rest of the job (a scan, a run, a policy) and is sent nothing more, so that what lies there is known
// by its path alone.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TovraCore/platform/MountTable.hpp"

namespace tovra {

/// How long a file system that may not answer is given to answer its question.
inline constexpr std::chrono::milliseconds kAnswerDeadline{2000};

/// What became of a question to a file system.
enum class Reply {
    answered,
    /// No answer by the deadline.
    silent,
    /// Given up on a stop before it was answered or the deadline came: nothing is known.
    stopped,
};

/// Asks the file systems that hold `paths` for their status (statfs, which mounts what an automount
/// point names there first), each in a helper process of its own, all at once, and waits until each
/// has answered, `deadline` has passed or `stop` is requested. A helper still waiting then is killed
/// and left to end on its own. One reply per path, in order.
[[nodiscard]] std::vector<Reply> askFileSystems(const std::vector<std::string>& paths,
                                                std::chrono::milliseconds deadline, std::stop_token stop);

/// `askFileSystems`, or a stand-in for tests.
using FileSystemAsker = std::function<std::vector<Reply>(const std::vector<std::string>& paths,
                                                         std::chrono::milliseconds deadline, std::stop_token stop)>;

/// What the file systems that may not answer said when asked, for one job: each is asked once, the
/// first time a path that is reached through it is to be looked at. Safe to use from several threads:
/// a file system being asked is asked once, and the others who need it wait for that answer.
class FileSystemAnswers {
public:
    using Table = std::shared_ptr<const std::vector<MountTable::MountEntry>>;
    /// The mount table as it is now; null when it cannot be read.
    using TableSource = std::function<Table()>;

    /// Decides by the table `tables` gives, read now and again after a question mounted something or
    /// on `refresh`, giving each question `deadline`.
    explicit FileSystemAnswers(TableSource tables, std::chrono::milliseconds deadline = kAnswerDeadline,
                               FileSystemAsker ask = askFileSystems);

    /// Answers from this process's mount table.
    [[nodiscard]] static std::shared_ptr<FileSystemAnswers> forThisProcess(
        std::chrono::milliseconds deadline = kAnswerDeadline);

    /// Answers that ask nothing: every file system that may not answer counts as not asked, and no
    /// path reached through one may be looked at. For a thread that must never wait, such as the
    /// window's.
    [[nodiscard]] static std::shared_ptr<FileSystemAnswers> askingNothing(Table table);

    /// Only for `askingNothing`, whose tag it needs.
    struct AskingNothingTag {
        explicit AskingNothingTag() = default;
    };
    FileSystemAnswers(AskingNothingTag, Table table);

    FileSystemAnswers(const FileSystemAnswers&) = delete;
    FileSystemAnswers& operator=(const FileSystemAnswers&) = delete;

    /// Whether a system call may be made on `path` (absolute, as written: no link on it is followed):
    /// every file system that may not answer on its way (`MountTable::entriesThatMayNotAnswerOnTheWay`)
    /// has answered. Those not asked yet are asked now, the shallowest first, each within the
    /// deadline; the first that does not answer ends the asking. An automount point is asked for the
    /// name below it that the path goes through, which mounts it, and what that mounted is asked in
    /// turn. False, with nothing recorded, when `stop` came first. Without a readable mount table,
    /// true: nothing is known to be in the way.
    [[nodiscard]] bool mayAsk(std::string_view path, std::stop_token stop = {});

    /// Asks, all at once, every file system on the ways of `paths` that has not been asked, as
    /// `mayAsk` would one path after the other: a job that is about to look at many paths waits for
    /// one deadline instead of one per file system.
    void askOnTheWays(const std::vector<std::string>& paths, std::stop_token stop = {});

    /// Whether the table holds a file system that may not answer at all: without one, nothing is ever
    /// asked and every path may be.
    [[nodiscard]] bool hasFileSystemsThatMayNotAnswer() const;

    /// Whether every file system that may not answer on the way to `path` has answered, by what has been
    /// asked so far (nothing is asked here): what `mayAsk` would say without asking.
    [[nodiscard]] bool hasAnsweredOnTheWay(std::string_view path) const;

    /// The mount point of the first file system on the way to `path` that did not answer, by what has
    /// been asked so far (nothing is asked here); absent when none did.
    [[nodiscard]] std::optional<std::string> silentOnTheWay(std::string_view path) const;

    /// The mount points of the file systems that did not answer, in the order that was found.
    [[nodiscard]] std::vector<std::string> silentMountPoints() const;

    /// The table as last read; null when it could not be read.
    [[nodiscard]] Table table() const;

    /// Reads the table again: for a job that goes on while mounts change, such as a run.
    void refresh();

    [[nodiscard]] std::chrono::milliseconds deadline() const { return deadline_; }

private:
    /// One question: a mount's file system, or the name below an automount point that it mounts.
    using Key = std::pair<std::uint64_t, std::string>;
    enum class State { asking, answered, silent };
    struct Question {
        Key key;
        /// What is asked (statfs): the mount point, or the name below the automount point.
        std::string path;
        bool mounts = false;
    };

    /// The questions on the way to `path` by `mayNotAnswer`, the shallowest first.
    [[nodiscard]] static std::vector<Question> questionsOnTheWay(std::string_view path,
                                                                 const Table& mayNotAnswer);
    /// Takes `table` as the table, with its entries that may not answer. Called with `mutex_` held.
    void useTable(Table table);
    /// The first of them not answered yet; absent when every one answered. Called with `mutex_` held.
    [[nodiscard]] std::optional<Question> nextQuestion(std::string_view path) const;

    TableSource tables_;
    std::chrono::milliseconds deadline_;
    FileSystemAsker ask_;
    bool asks_ = true;

    mutable std::mutex mutex_;
    std::condition_variable_any decided_;
    Table table_;
    /// The entries of `table_` that may not answer and are not hidden by a later mount on their mount
    /// point: all that a way is decided by, a few where the table may hold thousands.
    Table mayNotAnswer_;
    std::map<Key, State> states_;
    std::vector<std::string> silent_;
};

}  // namespace tovra

#pragma once

// Whether a file system that may not answer (a network share, FUSE, a virtual machine's share, an
// automount point; MountTable::mayNotAnswer) answers what a job is about to ask of it, found by asking
// it. A request that such a file system's server has read and never answers holds the caller for good,
// and no signal ends it: so the question is asked in a helper process, which alone waits, and the asker
// gives it a deadline. The question is the very thing the job then does there: a lookup of each name on
// the way to where it goes (a server can answer for its root, or the status of the whole file system,
// without its backend). A file system whose names did not answer in time is silent for the rest of the
// job (a scan, a run, a policy) and is sent nothing more, so that what lies there is known by its path
// alone; names that answered are looked up by the job itself from then on.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TovraCore/platform/HeldHelpers.hpp"
#include "TovraCore/platform/MountTable.hpp"

namespace tovra {

/// How long a file system that may not answer is given to answer its question.
inline constexpr std::chrono::milliseconds kAnswerDeadline{2000};

/// How long local disks served through FUSE (fuseblk: NTFS, exFAT; a pool of disks shown as one, such as
/// fuse.mergerfs) are given: a disk that has gone to sleep takes up to about ten seconds to spin up and
/// answer.
inline constexpr std::chrono::milliseconds kWakingDiskDeadline{12000};

/// How long each file system that may not answer is given, by its type.
struct AnswerDeadlines {
    /// Every type not named in `byType`; local disks through FUSE (fuseblk, fuse.mergerfs and its kind)
    /// not named there get the longer of this and kWakingDiskDeadline.
    std::chrono::milliseconds ordinary = kAnswerDeadline;
    /// Types given a deadline of their own (for example a test's shares, a short one for a share that
    /// never answers and a long one for one that does), each type once.
    std::vector<std::pair<std::string, std::chrono::milliseconds>> byType;

    // Not explicit: a single deadline is the deadlines that give it to every file system but a disk
    // that wakes.
    AnswerDeadlines(std::chrono::milliseconds ordinaryDeadline = kAnswerDeadline,  // NOLINT
                    std::vector<std::pair<std::string, std::chrono::milliseconds>> deadlinesByType = {})
        : ordinary(ordinaryDeadline), byType(std::move(deadlinesByType)) {}

    /// The deadline of a file system of `fileSystemType`.
    [[nodiscard]] std::chrono::milliseconds forType(std::string_view fileSystemType) const;

    friend bool operator==(const AnswerDeadlines&, const AnswerDeadlines&) = default;
};

/// What became of a question to a file system.
enum class Reply {
    answered,
    /// No answer by the deadline.
    silent,
    /// Given up on a stop before it was answered or the deadline came: nothing is known.
    stopped,
};

/// One question to one file system that may not answer: the names a job is about to look up there.
struct FileSystemQuestion {
    /// The file system, as the helpers of this process are counted (HeldHelpers).
    HeldHelpers::Place place;
    /// Where the file system is mounted; for an automount point, the path of the name below it that is
    /// asked, which mounts what it names.
    std::string mountPoint;
    /// What is looked up, in this order, each as lstat does (a final link is not followed, and a missing
    /// name is an answer too): each name on the way from the mount point down to where the job goes.
    /// A link before the last name would be followed where it leads, so the ways asked are those a walk
    /// has reached (LinkTexts). An automount point's name ends with "/", which mounts it.
    std::vector<std::string> names;
    std::chrono::milliseconds deadline{};

    friend bool operator==(const FileSystemQuestion&, const FileSystemQuestion&) = default;
};

/// How questions are put to file systems: in helper processes (`helperAsker`), or as a test scripts it.
class FileSystemAsker {
public:
    virtual ~FileSystemAsker() = default;

    /// Whether a helper that asked the file system of `question` before, or a request made there for
    /// any job of this process (Requesters.hpp), is still held: the file system then counts as silent
    /// without being asked.
    [[nodiscard]] virtual bool isHeld(const FileSystemQuestion& question) const = 0;

    /// Asks every question at once and waits until each has been answered, its deadline has passed since
    /// its file system last answered a lookup of it (or since it was put), or `stop` is requested. One
    /// reply per question, in order.
    [[nodiscard]] virtual std::vector<Reply> ask(const std::vector<FileSystemQuestion>& questions,
                                                 std::stop_token stop) = 0;
};

/// Asks each question in a helper process of its own (the shell, which every program of the project can
/// run, started like every tool, writing a line as each lookup returns), all at once, at most one helper
/// per file system in this process (HeldHelpers). A question is silent once its deadline has passed
/// since its file system last answered one of its lookups: a far share that keeps answering is asked to
/// the end. A question whose file system has a helper out for another job waits for that helper to end,
/// counting that helper's answers as its own; one whose file system has a helper held is silent at once.
/// A helper that cannot be started cannot ask: its file system stays unasked, as a silent one. A helper
/// still waiting at its deadline or the stop is killed and left to the process's reaper.
[[nodiscard]] std::vector<Reply> askFileSystems(const std::vector<FileSystemQuestion>& questions,
                                                std::stop_token stop);

/// `askFileSystems` as an asker, with HeldHelpers telling what is held.
[[nodiscard]] std::shared_ptr<FileSystemAsker> helperAsker();

/// What the file systems that may not answer said when asked, for one job: each is asked the names on
/// the way to a path the first time that path is to be looked at, and a name that answered is not asked
/// again. Safe to use from several threads: a file system is asked one question at a time, and the
/// others who need it wait for that answer.
class FileSystemAnswers {
public:
    using Table = std::shared_ptr<const std::vector<MountTable::MountEntry>>;
    /// The mount table as it is now; null when it cannot be read.
    using TableSource = std::function<Table()>;

    /// Decides by the table `tables` gives, read now and again after a question mounted something or
    /// on `refresh`, giving each question the deadline of its file system's type, asked by `asker`.
    /// `jobStop` ends every question of the job, also one asked without a stop of its own: once the job
    /// is told to stop, nothing more waits for a file system.
    explicit FileSystemAnswers(TableSource tables, AnswerDeadlines deadlines = {},
                               std::shared_ptr<FileSystemAsker> asker = helperAsker(),
                               std::stop_token jobStop = {});

    /// Answers from this process's mount table.
    [[nodiscard]] static std::shared_ptr<FileSystemAnswers> forThisProcess(AnswerDeadlines deadlines = {},
                                                                           std::stop_token jobStop = {});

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
    /// has answered the lookup of each of its names on the way, from its mount point down to the path
    /// itself or to the next mount point. Names not asked yet are asked now, the shallowest file system
    /// first, each within its deadline; the first that does not answer ends the asking, and is silent
    /// for the rest of the job, as is one whose earlier helper (of any job) is still held. An automount
    /// point is asked for the name below it that the path goes through, which mounts it, and what that
    /// mounted is asked in turn. False, with nothing recorded, when `stop` came first. Without a
    /// readable mount table, true: nothing is known to be in the way.
    [[nodiscard]] bool mayAsk(std::string_view path, std::stop_token stop = {});

    /// Asks, all at once, the names on the ways of `paths` that have not been asked, as `mayAsk` would
    /// one path after the other, with one question (one helper) per file system for all of them: a job
    /// that is about to look at many paths waits for one deadline instead of one per path.
    void askOnTheWays(const std::vector<std::string>& paths, std::stop_token stop = {});

    /// Whether the table holds a file system that may not answer at all: without one, nothing is ever
    /// asked and every path may be.
    [[nodiscard]] bool hasFileSystemsThatMayNotAnswer() const;

    /// Whether every file system that may not answer on the way to `path` has answered for each of its
    /// names there, by what has been asked so far (nothing is asked here): what `mayAsk` would say
    /// without asking.
    [[nodiscard]] bool hasAnsweredOnTheWay(std::string_view path) const;

    /// The mount point of the first file system on the way to `path` that did not answer, by what has
    /// been asked so far (nothing is asked here); absent when none did.
    [[nodiscard]] std::optional<std::string> silentOnTheWay(std::string_view path) const;

    /// The mount point of the file system that may not answer that holds `path` (absolute, as written):
    /// the deepest one on its way; absent where none is on its way. Asks nothing.
    [[nodiscard]] std::optional<std::string> mountPointHolding(std::string_view path) const;

    /// The mount points of the file systems that did not answer, in the order that was found.
    [[nodiscard]] std::vector<std::string> silentMountPoints() const;

    /// The table as last read; null when it could not be read.
    [[nodiscard]] Table table() const;

    /// Reads the table again: for a job that goes on while mounts change, such as a run.
    void refresh();

    /// The deadline of a file system that is not given one of its own.
    [[nodiscard]] std::chrono::milliseconds deadline() const { return deadlines_.ordinary; }

    /// A file system that may not answer, as a watched call of this job reaches it (WatchedCalls.hpp).
    struct CallTarget {
        /// Its device numbers: its requester's.
        std::uint64_t device = 0;
        std::chrono::milliseconds deadline{};
        /// Whether the call is not to be made: the file system did not answer this job (a question, or a
        /// call out past its deadline), a helper of an earlier job is still held there, or these answers
        /// ask nothing.
        bool isSilent = false;

        friend bool operator==(const CallTarget&, const CallTarget&) = default;
    };

    /// The file system that may not answer which a call on `name` in `folder` (an open descriptor, or
    /// AT_FDCWD with an absolute `name`; an empty `name` for `folder` itself) reaches: that of the path
    /// as written for an absolute name; else that of `folderDevice` (the caller's knowledge of the
    /// folder's device, or of the object the call touches), else of the folder, found without asking its
    /// file system anything; else, for a name passing a mount point of one, that one. Absent where the
    /// call reaches none: a local disk, or a table without such file systems.
    [[nodiscard]] std::optional<CallTarget> callTarget(int folder, std::string_view name,
                                                       std::optional<std::uint64_t> folderDevice = {}) const;

    /// Whether `device` is that of a file system that may not answer, by the table alone: never waits,
    /// takes no lock (a descriptor's close may be made while one is held).
    [[nodiscard]] bool isCallTarget(std::uint64_t device) const;

    /// Whether the table may hold a file system that a call reaches and that may not answer: without
    /// one, no call needs `callTarget`. Never waits.
    [[nodiscard]] bool hasCallTargets() const { return hasCallTargets_.load(std::memory_order_acquire); }

    /// Records that the file system `device` did not answer a call of this job in time: it is silent
    /// for the rest of the job, as one that did not answer its question.
    void noteSilent(std::uint64_t device);

    /// The stop of the job, which ends every wait of it.
    [[nodiscard]] const std::stop_token& jobStop() const { return jobStop_; }

private:
    /// A file system as a job asks it: a mount, or the name below an automount point that it mounts.
    using Key = std::pair<std::uint64_t, std::string>;
    struct State {
        /// Whether a question to it is out.
        bool isAsking = false;
        bool isSilent = false;
        /// The names that answered in time, each with the names on its way there.
        std::set<std::string, std::less<>> answered;
    };
    /// What a path needs of one file system on its way: the question that would ask all of it.
    struct Need {
        Key key;
        FileSystemQuestion question;
        bool mounts = false;
    };

    /// What `path` needs of each file system on its way, the shallowest first. Called with `mutex_` held.
    [[nodiscard]] std::vector<Need> needsOnTheWay(std::string_view path) const;
    /// The first of them not answered yet; absent when every one answered. Called with `mutex_` held.
    [[nodiscard]] std::optional<Need> nextNeed(std::string_view path) const;
    /// Takes `table` as the table, with its entries that may not answer. Called with `mutex_` held.
    void useTable(Table table);

    TableSource tables_;
    AnswerDeadlines deadlines_;
    std::shared_ptr<FileSystemAsker> asker_;
    std::stop_token jobStop_;
    bool asks_ = true;

    mutable std::mutex mutex_;
    std::condition_variable_any decided_;
    Table table_;
    /// The entries of `table_` that may not answer and are not hidden by a later mount on their mount
    /// point: all that a way is decided by, a few where the table may hold thousands.
    Table mayNotAnswer_;
    /// Every mount point of `table_`: where the names of one file system on a way end.
    std::set<std::string, std::less<>> mountPoints_;
    std::map<Key, State> states_;
    std::vector<std::string> silent_;
    /// What tells a call's file system: the entries that may not answer, by their devices, and the last
    /// names of their mount points. Made anew with each table and read without `mutex_`, so that a call
    /// made while it is held (a descriptor closed by a helper's reaping) never waits for it.
    struct CallTable {
        Table mayNotAnswer;
        std::map<std::uint64_t, std::vector<const MountTable::MountEntry*>> byDevice;
        std::set<std::string, std::less<>> mountPointNames;
    };
    std::atomic<std::shared_ptr<const CallTable>> callTable_;
    /// Unique to each table stored in `callTable_` (across all answers), stored after it.
    std::atomic<std::uint64_t> callTableNumber_ = 0;
    std::atomic<bool> hasCallTargets_ = false;

    /// The call table as this thread last took it, taken anew only once another is stored: every call
    /// of a walk asks for it, and taking a shared pointer from `callTable_` each time makes the walk's
    /// threads contend for one lock and one count. Valid until this thread's next use of it.
    [[nodiscard]] const CallTable* callTableOfThisThread() const;
};

}  // namespace tovra

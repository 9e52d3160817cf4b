#include "TovraCore/platform/FileSystemAnswers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <thread>
#include <variant>

#include "TovraCore/platform/ChildProcess.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/MountTableWatch.hpp"
#include "TovraCore/platform/Requesters.hpp"

namespace tovra {
namespace {

/// The helper that asks: the shell looks each name up as lstat does (its test -L), one after the other,
/// goes on after a missing one, and writes a line as each lookup returns, so that its asker sees how
/// far it got as it goes: a share that keeps answering, however slowly, is answering.
constexpr const char* kShell = "/bin/sh";
constexpr const char* kAskEachName = "for name do [ -L \"$name\" ]; echo; done";

/// How often a wait looks at the stop token, and at a file system whose helper is out for another job.
constexpr std::chrono::milliseconds kStopLook{50};

/// How many bytes of names one helper is given at most, well below what a command line may hold: the
/// names past it are asked by the next question.
constexpr std::size_t kMaxNameBytes = 256 * 1024;

std::optional<ChildProcess> startAsking(const std::vector<std::string>& names) {
    std::vector<std::string> argv{"sh", "-c", kAskEachName, "sh"};
    argv.insert(argv.end(), names.begin(), names.end());
    auto started = ChildProcess::spawn(kShell, argv, {"LC_ALL=C"}, ChildProcess::Output::pipes);
    if (auto* child = std::get_if<ChildProcess>(&started)) {
        return std::move(*child);
    }
    return std::nullopt;
}

/// The first name of `path` below `folder`, which holds it and is not it.
std::string_view nameBelow(std::string_view path, std::string_view folder) {
    std::string_view rest = folder == "/" ? path.substr(1) : path.substr(folder.size() + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
    return rest.substr(0, rest.find('/'));
}

/// The paths of the names of `path` from `mountPoint` (which holds it) down to `path` itself, the
/// mount point first, ending before the first of `mountPoints` below the mount point: what reaching
/// `path` looks up in that file system.
std::vector<std::string> namesOnTheWay(std::string_view mountPoint, std::string_view path,
                                       const std::set<std::string, std::less<>>& mountPoints) {
    std::vector<std::string> names{std::string(mountPoint)};
    std::string name(mountPoint == "/" ? "" : mountPoint);
    std::string_view rest = path.substr(std::min(mountPoint.size(), path.size()));
    while (!rest.empty()) {
        rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
        const std::string_view component = rest.substr(0, rest.find('/'));
        rest.remove_prefix(component.size());
        if (component.empty() || component == ".") {
            continue;
        }
        name += '/';
        name += component;
        if (mountPoints.contains(name)) {
            break;
        }
        names.push_back(name);
    }
    return names;
}

/// The helpers of one call of `askFileSystems`. Whatever ends the call, no helper is waited for: one
/// still running is left to the process's reaper.
class Helpers {
public:
    struct Helper {
        std::optional<ChildProcess> process;
        /// Whether the place was claimed and not yet released or left.
        bool isClaimed = false;
        std::optional<Reply> reply;
        /// When the file system last answered a lookup of this question (or the question was put):
        /// its deadline runs from there.
        std::chrono::steady_clock::time_point lastAnswer;
    };

    Helpers(const std::vector<FileSystemQuestion>& questions, std::chrono::steady_clock::time_point start)
        : questions_(questions), helpers_(questions.size()) {
        for (Helper& helper : helpers_) {
            helper.lastAnswer = start;
        }
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;
    ~Helpers() {
        for (std::size_t i = 0; i < helpers_.size(); ++i) {
            if (helpers_[i].isClaimed) {
                settle(i, Reply::stopped);
            }
        }
    }

    [[nodiscard]] std::size_t size() const { return helpers_.size(); }
    [[nodiscard]] Helper& operator[](std::size_t i) { return helpers_[i]; }

    /// Claims question `i`'s place and starts its helper where it may; a reply where that decides it.
    void tryToStart(std::size_t i) {
        switch (HeldHelpers::claim(questions_[i].place)) {
        case HeldHelpers::Claim::held:
            helpers_[i].reply = Reply::silent;
            return;
        case HeldHelpers::Claim::busy:
            // Tried again on the next look; while another job's helper keeps answering there, the file
            // system is answering for this question too.
            if (const auto answered = HeldHelpers::lastAnswer(questions_[i].place)) {
                helpers_[i].lastAnswer = std::max(helpers_[i].lastAnswer, *answered);
            }
            return;
        case HeldHelpers::Claim::granted:
            break;
        }
        helpers_[i].isClaimed = true;
        if (auto started = startAsking(questions_[i].names)) {
            helpers_[i].process.emplace(std::move(*started));
        } else {
            // A helper that cannot be started cannot ask: what lies there stays unasked, as behind a
            // silent one.
            settle(i, Reply::silent);
        }
    }

    /// Reads what question `i`'s helper has written: each line is a lookup that returned.
    void readAnswers(std::size_t i, std::chrono::steady_clock::time_point now) {
        Helper& helper = helpers_[i];
        bool hasAnswered = false;
        helper.process->readAvailable(
            std::chrono::milliseconds(0), [&](ChildProcess::Stream stream, std::string_view text) {
                hasAnswered = hasAnswered || (stream == ChildProcess::Stream::standardOutput &&
                                              text.find('\n') != std::string_view::npos);
            });
        if (hasAnswered) {
            helper.lastAnswer = now;
            HeldHelpers::noteAnswer(questions_[i].place, now);
        }
    }

    /// Ends question `i` with `reply`: its helper reaped when it has ended, else left behind.
    void settle(std::size_t i, Reply reply) {
        Helper& helper = helpers_[i];
        if (helper.process && helper.process->hasEnded()) {
            (void)helper.process->reap();
            HeldHelpers::release(questions_[i].place);
        } else if (helper.process) {
            HeldHelpers::leave(questions_[i].place, helper.process->leave());
        } else if (helper.isClaimed) {
            HeldHelpers::release(questions_[i].place);
        }
        helper.process.reset();
        helper.isClaimed = false;
        helper.reply = reply;
    }

private:
    const std::vector<FileSystemQuestion>& questions_;
    std::vector<Helper> helpers_;
};

class HelperAsker final : public FileSystemAsker {
public:
    [[nodiscard]] bool isHeld(const FileSystemQuestion& question) const override {
        // A request of a job's still held there, past this question's deadline, tells as much as a
        // helper held.
        return HeldHelpers::isHeld(question.place) ||
               (question.place.name.empty() && Requesters::isHeld(question.place.device, question.deadline));
    }
    [[nodiscard]] std::vector<Reply> ask(const std::vector<FileSystemQuestion>& questions,
                                         std::stop_token stop) override {
        return askFileSystems(questions, std::move(stop));
    }
};

}  // namespace

std::chrono::milliseconds AnswerDeadlines::forType(std::string_view fileSystemType) const {
    for (const auto& [type, deadline] : byType) {
        if (type == fileSystemType) {
            return deadline;
        }
    }
    // Local disks served through FUSE, alone (NTFS, exFAT) or pooled into one file system, may first have
    // to spin up.
    static constexpr auto kServeLocalDisks = std::to_array<std::string_view>(
        {"fuseblk", "fuse.mergerfs", "fuse.mhddfs", "fuse.unionfs", "fuse.unionfs-fuse"});
    const bool servesLocalDisks =
        std::find(kServeLocalDisks.begin(), kServeLocalDisks.end(), fileSystemType) != kServeLocalDisks.end();
    return servesLocalDisks ? std::max(ordinary, kWakingDiskDeadline) : ordinary;
}

std::vector<Reply> askFileSystems(const std::vector<FileSystemQuestion>& questions, std::stop_token stop) {
    Helpers helpers(questions, std::chrono::steady_clock::now());
    for (std::size_t i = 0; i < helpers.size(); ++i) {
        helpers.tryToStart(i);
    }
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<pollfd> waits;
        bool canPoll = true;
        bool isWaitingForAnother = false;
        auto nextDeadline = now + kStopLook;
        for (std::size_t i = 0; i < helpers.size(); ++i) {
            auto& helper = helpers[i];
            if (helper.reply) {
                continue;
            }
            if (helper.process) {
                helpers.readAnswers(i, now);
            }
            // The deadline runs from the last answer: a file system that keeps answering is asked on.
            const auto end = helper.lastAnswer + questions[i].deadline;
            if (helper.process && helper.process->hasEnded()) {
                // Whatever the lookups said (a missing name among them), the file system answered.
                helpers.settle(i, Reply::answered);
            } else if (now >= end || stop.stop_requested()) {
                helpers.settle(i, stop.stop_requested() ? Reply::stopped : Reply::silent);
            } else if (!helper.process) {
                helpers.tryToStart(i);
                isWaitingForAnother = isWaitingForAnother || (!helper.reply && !helper.process);
            }
            if (!helper.reply && helper.process) {
                canPoll = canPoll && helper.process->endDescriptor() >= 0;
                waits.push_back(pollfd{helper.process->endDescriptor(), POLLIN, 0});
                if (helper.process->outputDescriptor() >= 0) {
                    waits.push_back(pollfd{helper.process->outputDescriptor(), POLLIN, 0});
                }
            }
            if (!helper.reply) {
                nextDeadline = std::min(nextDeadline, helper.lastAnswer + questions[i].deadline);
            }
        }
        if (waits.empty() && !isWaitingForAnother) {
            break;
        }
        const auto wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(nextDeadline - now),
                                   std::chrono::milliseconds(0));
        if (waits.empty()) {
            std::this_thread::sleep_for(wait);  // only for another job's helper, looked at again then
        } else if (canPoll) {
            (void)::poll(waits.data(), waits.size(), static_cast<int>(wait.count()));
        } else {
            std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(5)));
        }
    }
    std::vector<Reply> replies;
    replies.reserve(helpers.size());
    for (std::size_t i = 0; i < helpers.size(); ++i) {
        replies.push_back(helpers[i].reply.value_or(Reply::stopped));
    }
    return replies;
}

std::shared_ptr<FileSystemAsker> helperAsker() {
    static const auto theAsker = std::make_shared<HelperAsker>();
    return theAsker;
}

FileSystemAnswers::FileSystemAnswers(TableSource tables, AnswerDeadlines deadlines,
                                     std::shared_ptr<FileSystemAsker> asker, std::stop_token jobStop)
    : tables_(std::move(tables)),
      deadlines_(std::move(deadlines)),
      asker_(std::move(asker)),
      jobStop_(std::move(jobStop)) {
    useTable(tables_ ? tables_() : nullptr);
}

FileSystemAnswers::FileSystemAnswers(AskingNothingTag, Table table) : asks_(false) {
    useTable(std::move(table));
}

void FileSystemAnswers::useTable(Table table) {
    table_ = std::move(table);
    mountPoints_.clear();
    if (!table_) {
        mayNotAnswer_ = nullptr;
        return;
    }
    std::vector<MountTable::MountEntry> mayNotAnswer;
    std::set<std::string_view> seen;
    // From the last entry back: the last one listed on a mount point is the one mounted over the others.
    for (auto entry = table_->rbegin(); entry != table_->rend(); ++entry) {
        mountPoints_.insert(entry->mountPoint);
        if (seen.insert(entry->mountPoint).second && MountTable::mayNotAnswer(entry->fileSystemType)) {
            mayNotAnswer.push_back(*entry);
        }
    }
    std::reverse(mayNotAnswer.begin(), mayNotAnswer.end());
    mayNotAnswer_ = std::make_shared<const std::vector<MountTable::MountEntry>>(std::move(mayNotAnswer));
    auto calls = std::make_shared<CallTable>();
    calls->mayNotAnswer = mayNotAnswer_;
    for (const MountTable::MountEntry& entry : *mayNotAnswer_) {
        calls->byDevice[makedev(entry.major, entry.minor)].push_back(&entry);
        const std::string_view mountPoint = entry.mountPoint;
        calls->mountPointNames.emplace(mountPoint.substr(mountPoint.rfind('/') + 1));
    }
    callTable_.store(std::move(calls));
    static std::atomic<std::uint64_t> lastTableNumber = 0;
    callTableNumber_.store(lastTableNumber.fetch_add(1) + 1, std::memory_order_release);
    hasCallTargets_.store(!mayNotAnswer_->empty(), std::memory_order_release);
}

std::shared_ptr<FileSystemAnswers> FileSystemAnswers::forThisProcess(AnswerDeadlines deadlines,
                                                                     std::stop_token jobStop) {
    auto watch = std::make_shared<MountTableWatch>();
    auto watchMutex = std::make_shared<std::mutex>();
    return std::make_shared<FileSystemAnswers>(
        [watch, watchMutex]() -> Table {
            const std::lock_guard lock(*watchMutex);
            int error = 0;
            return watch->entries(error);
        },
        std::move(deadlines), helperAsker(), std::move(jobStop));
}

std::shared_ptr<FileSystemAnswers> FileSystemAnswers::askingNothing(Table table) {
    return std::make_shared<FileSystemAnswers>(AskingNothingTag{}, std::move(table));
}

std::vector<FileSystemAnswers::Need> FileSystemAnswers::needsOnTheWay(std::string_view path) const {
    std::vector<Need> needs;
    if (!mayNotAnswer_) {
        return needs;
    }
    for (const MountTable::MountEntry* entry :
         MountTable::entriesThatMayNotAnswerOnTheWay(path, *mayNotAnswer_)) {
        Need need;
        need.question.deadline = deadlines_.forType(entry->fileSystemType);
        need.question.place.device = makedev(entry->major, entry->minor);
        if (entry->fileSystemType == "autofs") {
            // The name below the automount point is looked up as a folder (with a "/" after it), which
            // mounts what it names even where a plain lookup would not.
            need.mounts = true;
            const std::string name(path == entry->mountPoint ? "" : nameBelow(path, entry->mountPoint));
            need.key = {entry->id, name};
            need.question.place.name = name;
            need.question.mountPoint =
                name.empty() ? entry->mountPoint
                             : (entry->mountPoint == "/" ? std::string() : entry->mountPoint) + "/" + name;
            need.question.names = {need.question.mountPoint + "/"};
        } else {
            need.key = {entry->id, {}};
            need.question.mountPoint = entry->mountPoint;
            need.question.names = namesOnTheWay(entry->mountPoint, path, mountPoints_);
        }
        needs.push_back(std::move(need));
    }
    return needs;
}

std::optional<FileSystemAnswers::Need> FileSystemAnswers::nextNeed(std::string_view path) const {
    for (Need& need : needsOnTheWay(path)) {
        const auto state = states_.find(need.key);
        if (state == states_.end() || state->second.isSilent ||
            !state->second.answered.contains(need.question.names.back())) {
            return std::move(need);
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
    return !nextNeed(path).has_value();
}

void FileSystemAnswers::askOnTheWays(const std::vector<std::string>& paths, std::stop_token callerStop) {
    if (!asks_) {
        return;
    }
    std::vector<std::string_view> open(paths.begin(), paths.end());
    std::unique_lock lock(mutex_);
    std::erase_if(open, [&](std::string_view path) { return !nextNeed(path); });
    if (open.empty()) {
        return;
    }
    // The caller's stop or the job's, whichever comes first.
    std::stop_source either;
    const std::stop_callback byCaller(callerStop, [&either] { either.request_stop(); });
    const std::stop_callback byJob(jobStop_, [&either] { either.request_stop(); });
    const std::stop_token stop = either.get_token();
    while (!open.empty() && !stop.stop_requested()) {
        // One question per file system, with every name the open ways need there.
        std::vector<Need> toAsk;
        std::vector<std::size_t> bytes;
        bool isAskedElsewhere = false;
        std::erase_if(open, [&](std::string_view path) {
            auto need = nextNeed(path);
            if (!need) {
                return true;
            }
            State& state = states_[need->key];
            if (state.isSilent) {
                return true;  // the way ends there
            }
            const auto mine = std::find_if(toAsk.begin(), toAsk.end(),
                                           [&](const Need& asked) { return asked.key == need->key; });
            if (mine == toAsk.end() && state.isAsking) {
                isAskedElsewhere = true;
                return false;
            }
            if (mine == toAsk.end() && asker_->isHeld(need->question)) {
                state.isSilent = true;
                silent_.push_back(need->question.mountPoint);
                return true;
            }
            std::vector<std::string> missing;
            for (std::string& name : need->question.names) {
                if (!state.answered.contains(name)) {
                    missing.push_back(std::move(name));
                }
            }
            const auto at = static_cast<std::size_t>(mine - toAsk.begin());
            if (mine == toAsk.end()) {
                state.isAsking = true;
                need->question.names.clear();
                toAsk.push_back(std::move(*need));
                bytes.push_back(0);
            }
            std::vector<std::string>& names = toAsk[at].question.names;
            for (std::string& name : missing) {
                // Past the bound the rest waits for the next question; the first name always goes.
                if (!names.empty() && bytes[at] + name.size() > kMaxNameBytes) {
                    break;
                }
                if (std::find(names.begin(), names.end(), name) == names.end()) {
                    bytes[at] += name.size() + 1;
                    names.push_back(std::move(name));
                }
            }
            return false;  // looked at again once this is answered: a deeper file system may follow
        });
        if (toAsk.empty()) {
            if (!isAskedElsewhere) {
                return;
            }
            // Another thread asks a file system on these ways: its answer comes by the deadline.
            const auto asking = [&] {
                return std::any_of(open.begin(), open.end(), [&](std::string_view path) {
                    const auto need = nextNeed(path);
                    const auto state = need ? states_.find(need->key) : states_.end();
                    return state != states_.end() && state->second.isAsking;
                });
            };
            decided_.wait(lock, stop, [&] { return !asking(); });
            continue;
        }

        std::vector<FileSystemQuestion> questions;
        questions.reserve(toAsk.size());
        for (Need& need : toAsk) {
            // Parents before what lies in them, as the job will look them up.
            std::sort(need.question.names.begin(), need.question.names.end());
            questions.push_back(need.question);
        }
        lock.unlock();
        const std::vector<Reply> replies = asker_->ask(questions, stop);
        bool hasMounted = false;
        bool isStopped = replies.size() < toAsk.size();
        for (std::size_t i = 0; i < toAsk.size(); ++i) {
            hasMounted = hasMounted || (toAsk[i].mounts && i < replies.size() && replies[i] == Reply::answered);
            isStopped = isStopped || (i < replies.size() && replies[i] == Reply::stopped);
        }
        // What an automount point mounted is in the table only now, and is asked in turn.
        Table table = hasMounted && tables_ ? tables_() : nullptr;
        lock.lock();
        for (std::size_t i = 0; i < toAsk.size(); ++i) {
            State& state = states_[toAsk[i].key];
            state.isAsking = false;
            switch (i < replies.size() ? replies[i] : Reply::stopped) {
            case Reply::answered:
                state.answered.insert(questions[i].names.begin(), questions[i].names.end());
                break;
            case Reply::silent:
                state.isSilent = true;
                silent_.push_back(questions[i].mountPoint);
                break;
            case Reply::stopped:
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
    return !nextNeed(path).has_value();
}

std::optional<std::string> FileSystemAnswers::silentOnTheWay(std::string_view path) const {
    const std::lock_guard lock(mutex_);
    const auto need = nextNeed(path);
    if (!need) {
        return std::nullopt;
    }
    const auto state = states_.find(need->key);
    return state != states_.end() && state->second.isSilent ? std::optional(need->question.mountPoint)
                                                             : std::nullopt;
}

std::optional<std::string> FileSystemAnswers::mountPointHolding(std::string_view path) const {
    const std::lock_guard lock(mutex_);
    if (!mayNotAnswer_) {
        return std::nullopt;
    }
    const auto onTheWay = MountTable::entriesThatMayNotAnswerOnTheWay(path, *mayNotAnswer_);
    return onTheWay.empty() ? std::nullopt : std::optional(onTheWay.back()->mountPoint);
}

std::vector<std::string> FileSystemAnswers::silentMountPoints() const {
    const std::lock_guard lock(mutex_);
    return silent_;
}

FileSystemAnswers::Table FileSystemAnswers::table() const {
    const std::lock_guard lock(mutex_);
    return table_;
}

namespace {

/// Whether a component of the relative `name` is one of `names`.
bool passesOneOf(std::string_view name, const std::set<std::string, std::less<>>& names) {
    while (!name.empty()) {
        const std::string_view component = name.substr(0, name.find('/'));
        if (names.contains(component)) {
            return true;
        }
        name.remove_prefix(std::min(component.size() + 1, name.size()));
    }
    return false;
}

}  // namespace

std::optional<FileSystemAnswers::CallTarget> FileSystemAnswers::callTarget(
    int folder, std::string_view name, std::optional<std::uint64_t> folderDevice) const {
    if (!hasCallTargets()) {
        return std::nullopt;
    }
    const CallTable* const calls = callTableOfThisThread();
    const bool isAbsolute = name.starts_with('/');
    if (!isAbsolute && !folderDevice && folder != AT_FDCWD) {
        // The folder's device, which its file system is not asked for (AT_STATX_DONT_SYNC).
        struct statx seen {};
        if (::statx(folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, 0, &seen) == 0) {
            folderDevice = makedev(seen.stx_dev_major, seen.stx_dev_minor);
        }
    }
    const MountTable::MountEntry* reached = nullptr;
    std::string path = isAbsolute ? std::string(name) : std::string();
    if (const auto found =
            folderDevice && !isAbsolute ? calls->byDevice.find(*folderDevice) : calls->byDevice.end();
        found != calls->byDevice.end()) {
        reached = found->second.front();
    } else if (!isAbsolute && folder != AT_FDCWD && passesOneOf(name, calls->mountPointNames)) {
        // A name in a local folder that may be a mount point of one: found by the folder's path.
        if (auto folderPath = FS::descriptorPath(folder)) {
            path = std::move(*folderPath) + "/" + std::string(name);
        }
    }
    if (reached == nullptr && !path.empty()) {
        const auto onTheWay = MountTable::entriesThatMayNotAnswerOnTheWay(path, *calls->mayNotAnswer);
        reached = onTheWay.empty() ? nullptr : onTheWay.back();
    }
    if (reached == nullptr) {
        return std::nullopt;
    }
    CallTarget target;
    target.device = makedev(reached->major, reached->minor);
    target.deadline = deadlines_.forType(reached->fileSystemType);
    target.isSilent = !asks_ || HeldHelpers::isHeld(HeldHelpers::Place{target.device, {}});
    const std::lock_guard lock(mutex_);
    for (const MountTable::MountEntry* entry : calls->byDevice.at(target.device)) {
        const auto state = states_.find(Key{entry->id, {}});
        target.isSilent = target.isSilent || (state != states_.end() && state->second.isSilent);
    }
    return target;
}

bool FileSystemAnswers::isCallTarget(std::uint64_t device) const {
    const CallTable* const calls = hasCallTargets() ? callTableOfThisThread() : nullptr;
    return calls != nullptr && calls->byDevice.contains(device);
}

const FileSystemAnswers::CallTable* FileSystemAnswers::callTableOfThisThread() const {
    struct Taken {
        std::uint64_t number = 0;
        std::shared_ptr<const CallTable> table;
    };
    thread_local Taken taken;
    const std::uint64_t number = callTableNumber_.load(std::memory_order_acquire);
    if (number != taken.number) {
        taken.table = callTable_.load();
        taken.number = number;
    }
    return taken.table.get();
}

void FileSystemAnswers::noteSilent(std::uint64_t device) {
    const std::shared_ptr<const CallTable> calls = callTable_.load();
    const auto found = calls ? calls->byDevice.find(device) : decltype(calls->byDevice)::const_iterator();
    if (!calls || found == calls->byDevice.end()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    for (const MountTable::MountEntry* entry : found->second) {
        State& state = states_[Key{entry->id, {}}];
        if (!state.isSilent) {
            state.isSilent = true;
            silent_.push_back(entry->mountPoint);
        }
    }
    decided_.notify_all();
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

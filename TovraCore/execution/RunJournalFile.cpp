#include "TovraCore/execution/RunJournalFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/NoReplaceRename.hpp"

namespace tovra {
namespace {

/// The byte the run's lock covers: far past anything a journal holds. Where locks are mandatory (SMB),
/// a lock over the journal's bytes would refuse every other descriptor's read of them: the sheet after
/// a Stop and the next start could not read what the run did.
constexpr off_t kLockedByte = off_t{1} << 62;

/// Locks `kLockedByte` of `fd` with `type` (F_WRLCK or F_RDLCK), without waiting.
int lockTheJournalsByte(int fd, short type, const FileSystemCalls& calls) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockedByte;
    lock.l_len = 1;
    return calls.setOpenFileLock(fd, &lock);
}

}  // namespace

std::optional<RunJournalFile> RunJournalFile::begin(const std::string& path, const CleanupPlan& plan,
                                                    Date startedAt, const FileSystemCalls& calls) {
    const auto header = run_journal::headerLine(plan.id, startedAt, plan.items);
    if (!header || !store_file::writeFileAtomically(path, *header, calls)) {
        // An earlier journal must not pass for this run's.
        remove(path);
        return std::nullopt;
    }
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isOpen()) {
        // A header without results would tell that nothing was done.
        remove(path);
        return std::nullopt;
    }
    // Held while the journal is open, also by a process whose thread the kernel holds after it was told
    // to end. Where the file system takes no locks the run still goes on: the lock only tells a later
    // start to wait, and without it that start settles the journal at once, as before there was one.
    (void)lockTheJournalsByte(file.get(), F_WRLCK, calls);
    return RunJournalFile(std::move(file), static_cast<off_t>(header->size()), calls);
}

bool RunJournalFile::append(const ItemResult& result) {
    return appendLine(run_journal::resultLine(result));
}

bool RunJournalFile::appendIntent(const MoveIntent& intent) {
    return appendLine(run_journal::intentLine(intent));
}

std::optional<RunJournalFile> RunJournalFile::reopen(const std::string& path, const FileSystemCalls& calls) {
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    RunJournalFile journal(std::move(file), st.st_size, calls);
    char last = '\n';
    if (st.st_size > 0 && ::pread(journal.file_.get(), &last, 1, st.st_size - 1) != 1) {
        return std::nullopt;
    }
    if (last != '\n' && !journal.appendLine(std::string("\n"))) {
        return std::nullopt;
    }
    return journal;
}

bool RunJournalFile::appendRestored(const Uuid& itemID, const std::string& path) {
    return appendLine(run_journal::restoredLine(itemID, path));
}

bool RunJournalFile::appendLine(const std::optional<std::string>& line) {
    if (!line) {
        return false;
    }
    if (!store_file::writeAll(file_.get(), *line, *calls_) || calls_->fsync(file_.get()) != 0) {
        // A part of a line would run into the next one.
        (void)::ftruncate(file_.get(), end_);
        return false;
    }
    end_ += static_cast<off_t>(line->size());
    return true;
}

StoreLoad<RunJournal> RunJournalFile::load(const std::string& path) {
    const auto read = store_file::readWholeFile(path);
    if (read.status == store_file::ReadStatus::missing) {
        return {StoreLoadStatus::missing, std::nullopt};
    }
    if (read.status == store_file::ReadStatus::ok) {
        if (auto journal = run_journal::parse(read.bytes)) {
            return {StoreLoadStatus::loaded, std::move(journal)};
        }
    }
    return {StoreLoadStatus::unreadable, std::nullopt};
}

bool RunJournalFile::isHeldByARun(const std::string& path, const FileSystemCalls& calls) {
    // Opened for writing where this process may: on NFS only such a descriptor takes an exclusive lock.
    // One that may only be read looks with a shared lock, which the run's refuses just as well.
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    FileDescriptor file(::open(path.c_str(), O_RDWR | flags));
    int openError = file.isOpen() ? 0 : errno;
    const bool writable = file.isOpen();
    if (openError == EACCES || openError == EPERM || openError == EROFS) {
        file = FileDescriptor(::open(path.c_str(), O_RDONLY | flags));
        openError = file.isOpen() ? 0 : errno;
    }
    if (!file.isOpen()) {
        // Refused to this process: what it cannot read is never taken for free.
        return openError == EACCES;
    }
    // A lock of our own on another open of the file conflicts with the run's, also in this process.
    // POSIX lets a refused lock answer EACCES as well as EAGAIN.
    if (lockTheJournalsByte(file.get(), writable ? F_WRLCK : F_RDLCK, calls) != 0 &&
        (errno == EAGAIN || errno == EACCES)) {
        return true;
    }
    // The runs of earlier versions locked the whole file with flock.
    if (::flock(file.get(), (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return true;
    }
    // Where locks are mandatory (SMB), a lock of any kind over its bytes refuses their reading.
    char first = 0;
    return ::pread(file.get(), &first, 1, 0) < 0 && errno == EACCES;
}

std::optional<std::string> RunJournalFile::keepAside(const std::string& path, const Uuid& planID,
                                                     const FileSystemCalls& calls) {
    const std::string folderPath = store_file::folderOf(path);
    const FileDescriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        return std::nullopt;
    }
    const std::string kept = RunJournal::keptFileName(planID);
    if (renameWithoutReplacing(folder, FS::lastPathComponent(path), folder, kept, FileKind::file, calls) !=
        0) {
        return std::nullopt;
    }
    store_file::syncFolder(folderPath);
    return (folderPath == "/" ? std::string() : folderPath) + "/" + kept;
}

std::vector<std::string> RunJournalFile::keptJournals(const std::string& dataFolder) {
    std::vector<std::string> paths;
    for (const std::string& name : FS::contentsOfDirectory(dataFolder)) {
        if (RunJournal::isKeptFileName(name)) {
            paths.push_back(dataFolder + "/" + name);
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool RunJournalFile::remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        return errno == ENOENT;
    }
    store_file::syncFolder(store_file::folderOf(path));
    return true;
}

}  // namespace tovra

#include "TovraCore/execution/RunJournalFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tovra {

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

bool RunJournalFile::remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        return errno == ENOENT;
    }
    store_file::syncFolder(store_file::folderOf(path));
    return true;
}

}  // namespace tovra

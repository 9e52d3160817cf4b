/*
 * Moves items to the Trash through `moveToTrash`, sharing one mount table watch between those
 * moves and the `FileSystemAnswers` that decide which file systems may be asked. `answers()`
 * builds those answers lazily over that watch, and `trash` fetches them before locking the watch
 * for the move. Every touch of the watch goes through the recursive mutex of `SharedWatch`.
 */
#include "TovraCore/execution/SystemTrasher.hpp"

#include <cstdlib>
#include <optional>

#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/TrashMove.hpp"

namespace tovra {
namespace {

std::string dataHomeOfEnvironment() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An unset XDG_DATA_HOME is passed on as absent, leaving the choice of fallback to
    // `dataHomePathFor`.
    return dataHomePathFor(xdg ? std::optional<std::string>(xdg) : std::nullopt, homeFolder());
}

}  // namespace

SystemTrasher::SystemTrasher() : SystemTrasher(dataHomeOfEnvironment()) {
}

SystemTrasher::SystemTrasher(std::string dataHome, const FileSystemCalls& calls, AnswerDeadlines answerDeadlines)
    : dataHome_(std::move(dataHome)), answerDeadlines_(std::move(answerDeadlines)), calls_(&calls) {
}

SystemTrasher::SystemTrasher(std::string dataHome, std::shared_ptr<FileSystemAnswers> answers)
    : dataHome_(std::move(dataHome)), answers_(std::move(answers)) {
}

std::shared_ptr<FileSystemAnswers> SystemTrasher::answers() {
    const std::lock_guard lock(mounts_->mutex);
    // Made on first use, so that the table is read where and when the run begins, as the moves read it.
    if (!answers_) {
        answers_ = std::make_shared<FileSystemAnswers>(
            [mounts = mounts_]() -> FileSystemAnswers::Table {
                const std::lock_guard tableLock(mounts->mutex);
                int error = 0;
                return mounts->watch.entries(error);
            },
            answerDeadlines_);
    }
    return answers_;
}

TrashResult SystemTrasher::trash(const std::string& path, const FileIdentity& expected,
                                 const FolderIdentities& protectedFolders,
                                 const BeforeTrashRename& beforeRename) {
    // Fetched before `lock` is taken, since `answers()` takes and releases the same mutex itself.
    const std::shared_ptr<FileSystemAnswers> answers = SystemTrasher::answers();
    const std::lock_guard lock(mounts_->mutex);
    return moveToTrash(
        path, expected, protectedFolders, dataHome_, *calls_,
        TrashMoveHooks{&names_, beforeRename, &mounts_->watch, &renameRefusals_, answers.get()});
}

int SystemTrasher::mountTableReads() const {
    const std::lock_guard lock(mounts_->mutex);
    return mounts_->watch.reads();
}

}  // namespace tovra

#pragma once

// The production Trash mover: our own implementation of the freedesktop.org Trash specification,
// done by `moveToTrash` (TovraCore/platform/TrashMove.hpp).
//
// An item on the mount of the home Trash goes to "<data home>/Trash" with its absolute path in the
// info file; an item on another mount (another device, or a bind mount of the home's own) goes to
// the Trash at the top folder of its own mount ("$top/.Trash/$uid" or "$top/.Trash-$uid", see
// TrashDirectory) with its path relative to that top folder. Nothing is ever copied between mounts:
// without a usable Trash on the item's mount the move is refused. The item's parent is reached by
// descriptors, component by component, never through a symbolic link, and the item is moved relative
// to that descriptor.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "TovraCore/execution/Trashing.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"
#include "TovraCore/platform/MountTableWatch.hpp"
#include "TovraCore/platform/NoReplaceRename.hpp"

namespace tovra {

class SystemTrasher final : public Trashing {
public:
    /// The Trash of this process's user, with the home Trash in the data home ($XDG_DATA_HOME when
    /// it is an absolute path, else ~/.local/share) as it is when the trasher is made.
    SystemTrasher();

    /// The home Trash in the folder `dataHome` instead, with the info files written and the items
    /// renamed through `calls` (which must outlive the trasher); a file system that may not answer is
    /// given the deadline of its type in `answerDeadlines` to answer.
    explicit SystemTrasher(std::string dataHome, const FileSystemCalls& calls = FileSystemCalls::system(),
                           AnswerDeadlines answerDeadlines = {});

    /// The home Trash in `dataHome`, deciding what may be asked by `answers` (not null) instead of
    /// answers of its own.
    SystemTrasher(std::string dataHome, std::shared_ptr<FileSystemAnswers> answers);

    using Trashing::trash;
    /// `moveToTrash` with this trasher's data home and answers (refusals included). The names each move
    /// finds taken are remembered for the trasher's later moves, so a run of many items of one name
    /// claims a few names per item, not one per item already in the Trash; the mount table is read again
    /// only when the kernel reports a change, so that a move does not read and parse every mount line;
    /// and a disk that refused the no-replace rename is not asked for it again.
    [[nodiscard]] TrashResult trash(const std::string& path, const FileIdentity& expected,
                                    const FolderIdentities& protectedFolders,
                                    const BeforeTrashRename& beforeRename) override;

    /// Answers over the table the trasher's moves look at, which is read again only when the kernel
    /// reports a change (made at the first call, which reads it); or those the trasher was given.
    [[nodiscard]] std::shared_ptr<FileSystemAnswers> answers() override;

    /// What the trasher's moves learnt of the Trash's names, and how many names they claimed.
    [[nodiscard]] const TrashNames& names() const { return names_; }
    /// How many times the trasher has read the mount table.
    [[nodiscard]] int mountTableReads() const;

private:
    /// The mount table of the moves, which the answers read too.
    struct SharedWatch {
        std::recursive_mutex mutex;
        MountTableWatch watch;
    };

    std::string dataHome_;
    TrashNames names_;
    std::shared_ptr<SharedWatch> mounts_ = std::make_shared<SharedWatch>();
    std::shared_ptr<FileSystemAnswers> answers_;
    AnswerDeadlines answerDeadlines_;
    NoReplaceRefusals renameRefusals_;
    const FileSystemCalls* calls_ = &FileSystemCalls::system();
};

}  // namespace tovra

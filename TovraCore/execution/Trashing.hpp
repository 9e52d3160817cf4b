#pragma once

// Moving a path to the user's Trash. The executor holds a `Trashing`; the production one is
// `SystemTrasher` (TovraCore/execution/SystemTrasher.hpp), and tests hand in their own.

#include <memory>
#include <string>

#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/FolderIdentities.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "TovraCore/platform/TrashResult.hpp"

namespace tovra {

class Trashing {
public:
    virtual ~Trashing() = default;

    /// Moves the item at the absolute `path` to the Trash, provided that at the moment of the move
    /// it is still the item `expected` describes (`isSameObject`: device, inode, kind, birth time and
    /// generation, read without following a symbolic link), and that neither it nor a folder on its way
    /// is one of `protectedFolders` ("trash.error.protectedFolder"). Never replaces anything, never
    /// copies, never throws: every refusal is a result with a reason, and the item then stays where it
    /// was. `beforeRename`, when given, is called with the Trash folder and the name claimed there right
    /// before the item is renamed; the item stays where it was ("trash.error.notRecorded") when it
    /// returns false.
    [[nodiscard]] virtual TrashResult trash(const std::string& path, const FileIdentity& expected,
                                            const FolderIdentities& protectedFolders,
                                            const BeforeTrashRename& beforeRename) = 0;

    /// What the file systems that may not answer (network shares, FUSE, automount points) said when
    /// this trasher's moves, and whatever is done for an item before its move, asked them: one for the
    /// run, so that each is asked once and one that did not answer is sent nothing more. Its table is
    /// read again (`FileSystemAnswers::refresh`) before each item, so a share mounted during the run is
    /// asked too. Made on first use from this process's mount table here; a trasher that keeps its
    /// own table hands out answers over it.
    [[nodiscard]] virtual std::shared_ptr<FileSystemAnswers> answers() {
        if (!answers_) {
            answers_ = FileSystemAnswers::forThisProcess();
        }
        return answers_;
    }

    /// The same with no protected folder and no call before the rename.
    [[nodiscard]] TrashResult trash(const std::string& path, const FileIdentity& expected) {
        return trash(path, expected, FolderIdentities{}, BeforeTrashRename{});
    }

private:
    std::shared_ptr<FileSystemAnswers> answers_;
};

}  // namespace tovra

#include "app/model/LooksAtOnce.hpp"

#include <utility>
#include <vector>

#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/MountTable.hpp"

namespace tovra::app {
namespace {

FileSystemAnswers::Table mountTableNow() {
    int error = 0;
    auto table = MountTable::readMountTable(error);
    return table ? std::make_shared<const std::vector<MountTable::MountEntry>>(std::move(*table)) : nullptr;
}

}  // namespace

std::shared_ptr<FileSystemAnswers> answersAskingNothing() {
    return FileSystemAnswers::askingNothing(mountTableNow());
}

bool looksAtOnce(const std::string& path) {
    if (!path.starts_with('/')) {
        return false;
    }
    FileSystemAnswers::Table table = mountTableNow();
    if (!table) {
        return false;
    }
    const auto answers = FileSystemAnswers::askingNothing(std::move(table));
    if (!answers->hasFileSystemsThatMayNotAnswer()) {
        return true;
    }
    // Followed as far as the disks that always answer hold its links: a way that reaches one that may not
    // answer stops there, and is then not answered (nothing was asked).
    return answers->hasAnsweredOnTheWay(resolvedFolderPath(path, *answers));
}

}  // namespace tovra::app

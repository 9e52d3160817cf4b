#include "TovraCore/execution/SystemTrasher.hpp"

#include <cstdlib>
#include <optional>

#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/TrashMove.hpp"

namespace tovra {

SystemTrasher::SystemTrasher() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    dataHome_ = dataHomePathFor(xdg ? std::optional<std::string>(xdg) : std::nullopt, homeFolder());
}

TrashResult SystemTrasher::trash(const std::string& path, const FileIdentity& expected,
                                 const FolderIdentities& protectedFolders,
                                 const BeforeTrashRename& beforeRename) {
    return moveToTrash(path, expected, protectedFolders, dataHome_, *calls_,
                       TrashMoveHooks{&names_, beforeRename, &mounts_, &renameRefusals_});
}

}  // namespace tovra

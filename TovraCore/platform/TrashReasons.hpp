#pragma once

// The reasons the Trash mover and restorer give when they leave something where it is. Each is a
// "trash.error." text; its arguments are the paths concerned and, where the system refused, the
// system's own message. Reasons end up in the history, which holds text only, so every argument is
// valid UTF-8 (a malformed sequence in a path is replaced).

#include <string>

#include "TovraCore/platform/LocalizedText.hpp"

namespace tovra::trash_reason {

/// The system's message for an errno value.
[[nodiscard]] std::string systemMessage(int error);

/// `path` as text: each malformed UTF-8 sequence replaced.
[[nodiscard]] std::string recordable(const std::string& path);

/// Not a plain absolute path (relative, "/", empty, "." or ".." components, trailing slash).
[[nodiscard]] inline LocalizedText badPath(const std::string& path) {
    return {"trash.error.badPath", {recordable(path)}};
}
/// Nothing is at the path any more.
[[nodiscard]] inline LocalizedText missing(const std::string& path) {
    return {"trash.error.missing", {recordable(path)}};
}
/// The item or a folder on its way could not be examined.
[[nodiscard]] inline LocalizedText unreadable(const std::string& path, int error) {
    return {"trash.error.unreadable", {recordable(path), systemMessage(error)}};
}
/// A folder on the way to the item is a symbolic link or no longer a folder.
[[nodiscard]] inline LocalizedText parentChanged(const std::string& path) {
    return {"trash.error.parentChanged", {recordable(path)}};
}
/// The item at the path is not the one that was recorded.
[[nodiscard]] inline LocalizedText identityChanged(const std::string& path) {
    return {"trash.error.identityChanged", {recordable(path)}};
}
/// The item is, or lies in, a folder that is never moved to the Trash.
[[nodiscard]] inline LocalizedText protectedFolder(const std::string& path) {
    return {"trash.error.protectedFolder", {recordable(path)}};
}
/// Moving would mean copying to another device, which is never done.
[[nodiscard]] inline LocalizedText crossDevice(const std::string& path) {
    return {"trash.error.crossDevice", {recordable(path)}};
}
/// The device whose top folder is `topPath` has no Trash folder that can be used or made.
[[nodiscard]] inline LocalizedText noTrashOnDevice(const std::string& topPath) {
    return {"trash.error.noTrashOnDevice", {recordable(topPath)}};
}
/// The Trash folder (or its "files" or "info" folder) at `path` is missing and could not be made.
[[nodiscard]] inline LocalizedText trashNotMade(const std::string& path) {
    return {"trash.error.trashNotMade", {recordable(path)}};
}
/// The Trash folder is a symbolic link, not a folder, not the user's, or cannot be written.
[[nodiscard]] inline LocalizedText trashUnusable(const std::string& trashPath) {
    return {"trash.error.trashUnusable", {recordable(trashPath)}};
}
/// The Trash folder's path is not valid UTF-8, so where an item went could not be recorded.
[[nodiscard]] inline LocalizedText trashPathNotText(const std::string& trashPath) {
    return {"trash.error.trashPathNotText", {recordable(trashPath)}};
}
/// Every name tried for the item was taken in the Trash.
[[nodiscard]] inline LocalizedText noFreeName(const std::string& path) {
    return {"trash.error.noFreeName", {recordable(path)}};
}
/// Where the item would go in the Trash could not be recorded before the move, so it stayed in place.
[[nodiscard]] inline LocalizedText notRecorded(const std::string& path) {
    return {"trash.error.notRecorded", {recordable(path)}};
}
/// The system refused the move to the Trash.
[[nodiscard]] inline LocalizedText moveFailed(const std::string& path, int error) {
    return {"trash.error.moveFailed", {recordable(path), systemMessage(error)}};
}
/// The system refused the move back to `destination`.
[[nodiscard]] inline LocalizedText restoreFailed(const std::string& destination, int error) {
    return {"trash.error.restoreFailed", {recordable(destination), systemMessage(error)}};
}
/// A file system that may not answer, mounted at `mountPoint` on the way to `path`, did not answer in
/// time: nothing there was touched.
[[nodiscard]] inline LocalizedText didNotAnswer(const std::string& path, const std::string& mountPoint) {
    return {"trash.error.didNotAnswer", {recordable(path), recordable(mountPoint)}};
}
/// `destination` is on another device than the Trash; the item is not copied there.
[[nodiscard]] inline LocalizedText restoreCrossDevice(const std::string& destination) {
    return {"trash.error.restoreCrossDevice", {recordable(destination)}};
}

}  // namespace tovra::trash_reason

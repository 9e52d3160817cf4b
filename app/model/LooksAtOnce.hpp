#pragma once

// What the window's thread may look at itself. It must never wait on a file system that may not answer
// (a network share, FUSE, an automount point, a virtual machine's share): it decides by this process's
// mount table and the texts of links on the disks that always answer, asking nothing, and leaves every
// other look to a thread that may wait.

#include <memory>
#include <string>

#include "TovraCore/platform/FileSystemAnswers.hpp"

namespace tovra::app {

/// Answers that ask nothing (`FileSystemAnswers::askingNothing`) by this process's mount table as it
/// is now; when the table cannot be read, nothing is known to be in the way.
[[nodiscard]] std::shared_ptr<FileSystemAnswers> answersAskingNothing();

/// Whether a look at `path` (absolute; links on its way followed, the final one too) reaches only file
/// systems that always answer, decided asking nothing: the links are read only as far as such file
/// systems hold them. False for a relative path, and wherever the mount table cannot be read while the
/// way is not known to avoid every file system that may not answer.
[[nodiscard]] bool looksAtOnce(const std::string& path);

}  // namespace tovra::app

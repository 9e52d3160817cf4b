#pragma once

// Small steps for building file-system fixtures, each throwing when the system refuses, and a
// one-line form of a reason text for comparisons.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/model/Target.hpp"

namespace tovra::test {

/// Device, inode and kind of `path` without following a link.
[[nodiscard]] FileIdentity identityOf(const std::string& path);

void makeLink(const std::string& target, const std::string& link);

/// A second name `link` for the file `target`.
void makeHardLink(const std::string& target, const std::string& link);

void changeMode(const std::string& path, mode_t mode);

/// Leaves a Unix socket file at `path` (bound, then closed: the file stays).
void makeSocket(const std::string& path);

/// A Unix socket at `path` that accepts connections while this lives (never answering them), as an
/// engine that listens.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    int fd_;
};

/// Gives `path` (not what a link points to) to the unprivileged user when this process is root.
void giveAway(const std::string& path);

/// The same for a folder and everything below it.
void giveAwayTree(const std::string& root);

/// The folders where `home` keeps mail, keys, container storage and keyrings, with one large file
/// (sparse, 60 MB) in each: in the home itself, or, given a `disk`, on that disk (named without their
/// leading dot) and reached by links from the home, as they are often moved to a bigger disk. The
/// paths of the files where they really lie.
std::vector<std::string> makeMailAndKeyStores(const std::string& home,
                                              const std::optional<std::string>& disk);

/// "key|arg1|arg2".
[[nodiscard]] std::string describe(const LocalizedText& text);

}  // namespace tovra::test

#pragma once

// Small steps for building file-system fixtures, each throwing when the system refuses, and a
// one-line form of a reason text for comparisons.

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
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

/// How a folder inside each of the home's mail, container and key stores is reached from another disk
/// (a tool's data given a bigger disk).
enum class SecondWayIn {
    /// None: the folder lies in its store only, as in a home that was never changed (the control).
    none,
    /// The folder lies on the disk; the store holds a link to it.
    linkOut,
    /// The folder lies on the disk and is bind-mounted into the store.
    bindInto,
    /// The folder lies in the store and is bind-mounted onto a folder of the disk.
    bindOut,
};

/// Every way with a name for a test's trace, those that need no mount (the control, the link out) first:
/// a test that skips the rest without root has run them.
inline constexpr std::pair<SecondWayIn, const char*> kSecondWaysIn[] = {{SecondWayIn::none, "control"},
                                                                       {SecondWayIn::linkOut, "linkOut"},
                                                                       {SecondWayIn::bindInto, "bindInto"},
                                                                       {SecondWayIn::bindOut, "bindOut"}};

/// What `makeStoresWithASecondWayIn` made.
struct StoresWithASecondWayIn {
    /// The file in each store's inner folder (sparse, 60 MB), by the path at which the disk shows it;
    /// for the control, by its path in the home.
    std::vector<std::string> shownFiles;
    /// The inner folders where they really lie.
    std::vector<std::string> realFolders;
    /// The bind mounts the layout needs, (source, target) for `runWithBindMounts`; made by the caller.
    std::vector<std::pair<std::string, std::string>> bindMounts;
};

/// The mail, container and key stores of `home` ("p/Mail" in the mail profile, "storage" in the
/// container store, "private-keys-v1.d" in the key store), each with an inner folder reached from
/// `disk` in the `way` given, and a file in it.
StoresWithASecondWayIn makeStoresWithASecondWayIn(const std::string& home, const std::string& disk,
                                                  SecondWayIn way);

/// The package caches of npm and Gradle on `disk` ("npm/_cacache/index" holding "npm",
/// "gradle/caches/modules/a.jar" holding "gradle"), reached from `home` by links as ".npm" (through a
/// second link, "npm-now") and ".gradle", as when they are given a bigger disk.
void makeLinkedToolFolders(const std::string& home, const std::string& disk);

/// "key|arg1|arg2".
[[nodiscard]] std::string describe(const LocalizedText& text);

}  // namespace tovra::test

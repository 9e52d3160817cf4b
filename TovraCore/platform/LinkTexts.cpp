#include "TovraCore/platform/LinkTexts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {
namespace {

/// As many links as the kernel follows on one way before it gives up (ELOOP).
constexpr int kMaxLinksOnTheWay = 40;

/// How many times `askAlongTheWays` asks: each round waits one deadline at most, and a way needs
/// another round for each name of it on a share, past the first, and for each share it leads on to. What
/// the rounds leave is asked when a look reaches it.
constexpr int kMaxAskingRounds = 8;

using MayLookAt = std::function<bool(std::string_view path)>;

/// The components of `text` still to walk, the first last (a stack), pushed onto `pending`.
void pushComponents(std::vector<std::string>& pending, std::string_view text) {
    std::vector<std::string> components;
    while (!text.empty()) {
        const auto slash = text.find('/');
        if (const auto name = text.substr(0, slash); !name.empty() && name != ".") {
            components.emplace_back(name);
        }
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
    }
    pending.insert(pending.end(), components.rbegin(), components.rend());
}

/// `folder` followed by what is left of `pending`, by the text alone.
std::string joinedByText(std::string folder, std::vector<std::string>& pending) {
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        folder = name == ".." ? FS::parentPath(folder) : joinPath(folder, name);
    }
    return folder;
}

FileIdentity identityOf(const struct stat& status) {
    return FileIdentity(status.st_dev, status.st_ino, fileKindOf(status.st_mode));
}

/// The walk behind `followLinkTexts`, asking `mayLookAt` before each name is looked up by the way so far.
std::optional<PathByLinkTexts> walkByTheWay(std::string_view path, const MayLookAt& mayLookAt) {
    if (!path.starts_with('/')) {
        return std::nullopt;
    }
    std::vector<std::string> pending;
    pushComponents(pending, path);
    // The way so far has no link on it, and every file system it crosses may be asked: a link's text is
    // read by that way, in the link's own folder, and asks nothing of where the link leads.
    std::string resolved = "/";
    if (!mayLookAt(resolved)) {
        return PathByLinkTexts{joinedByText(resolved, pending), true};
    }
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        std::string next = name == ".." ? FS::parentPath(resolved) : joinPath(resolved, name);
        // The mount table says where the name would lead before anything is asked of it.
        if (!mayLookAt(next)) {
            return PathByLinkTexts{joinedByText(std::move(next), pending), true};
        }
        if (name == "..") {
            resolved = std::move(next);
            continue;
        }
        char text[PATH_MAX];
        const ssize_t length = ::readlinkat(AT_FDCWD, next.c_str(), text, sizeof text);
        if (length >= 0) {
            if (length == 0 || static_cast<std::size_t>(length) == sizeof text ||
                ++links > kMaxLinksOnTheWay) {
                return std::nullopt;
            }
            const std::string_view linkText(text, static_cast<std::size_t>(length));
            pushComponents(pending, linkText);
            if (linkText.starts_with('/')) {
                resolved = "/";
            }
            continue;
        }
        // EINVAL: the name is no link. Anything else: it is missing, is no folder's entry or cannot be
        // looked at.
        if (errno != EINVAL) {
            return std::nullopt;
        }
        resolved = std::move(next);
    }
    return PathByLinkTexts{std::move(resolved), false};
}

/// The walk behind `followPath`, asking `mayLookAt` before each name is looked up in the folder held.
std::optional<FollowedPath> walkHolding(std::string_view path, const MayLookAt& mayLookAt,
                                        FinalLink finalLink) {
    if (!path.starts_with('/')) {
        return std::nullopt;
    }
    std::vector<std::string> pending;
    pushComponents(pending, path);
    // The way so far has no link on it, and every file system it crosses may be asked: a name is looked
    // up in the folder reached before it, and a link's text read there asks nothing of where it leads.
    std::string resolved = "/";
    if (!mayLookAt(resolved)) {
        return FollowedPath{{joinedByText(resolved, pending), true}, {}, {}};
    }
    FileDescriptor current;
    // The identity of each folder of `resolved`, "/" first, and of what it names last.
    std::vector<FileIdentity> way;
    const auto startAtRoot = [&] {
        current = FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        if (!current.isOpen() || ::fstat(current.get(), &status) != 0) {
            return false;
        }
        way.assign(1, identityOf(status));
        resolved = "/";
        return true;
    };
    if (!startAtRoot()) {
        return std::nullopt;
    }
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        std::string next = name == ".." ? FS::parentPath(resolved) : joinPath(resolved, name);
        // The mount table says where the name would lead before anything is asked of it.
        if (!mayLookAt(next)) {
            return FollowedPath{{joinedByText(std::move(next), pending), true}, {}, {}};
        }
        if (name == "..") {
            if (resolved != "/") {
                FileDescriptor above(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!above.isOpen()) {
                    return std::nullopt;
                }
                current = std::move(above);
                way.pop_back();
            }
            resolved = std::move(next);
            continue;
        }
        FileDescriptor entry(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!entry.isOpen() || ::fstat(entry.get(), &status) != 0) {
            return std::nullopt;
        }
        const bool isLast = pending.empty();
        if (S_ISLNK(status.st_mode) && !(isLast && finalLink == FinalLink::kept)) {
            char text[PATH_MAX];
            const ssize_t length = ::readlinkat(entry.get(), "", text, sizeof text);
            if (length <= 0 || static_cast<std::size_t>(length) == sizeof text ||
                ++links > kMaxLinksOnTheWay) {
                return std::nullopt;
            }
            const std::string_view linkText(text, static_cast<std::size_t>(length));
            pushComponents(pending, linkText);
            if (linkText.starts_with('/') && !startAtRoot()) {
                return std::nullopt;
            }
            continue;
        }
        if (!isLast && !S_ISDIR(status.st_mode)) {
            return std::nullopt;
        }
        resolved = std::move(next);
        current = std::move(entry);
        way.push_back(identityOf(status));
    }
    FollowedPath followed{{std::move(resolved), false}, std::move(current), {}};
    way.pop_back();
    followed.folders.assign(way.rbegin(), way.rend());
    return followed;
}

/// The may-not-answer mount points strictly inside `folder`, by the table of `answers`.
std::vector<std::string> mountPointsInside(const std::string& folder, const FileSystemAnswers& answers) {
    std::vector<std::string> inside;
    const FileSystemAnswers::Table table = answers.table();
    if (!table) {
        return inside;
    }
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    for (const MountTable::MountEntry& entry : *table) {
        if (MountTable::mayNotAnswer(entry.fileSystemType) && entry.mountPoint.size() > prefix.size() &&
            entry.mountPoint.starts_with(prefix) &&
            std::find(inside.begin(), inside.end(), entry.mountPoint) == inside.end()) {
            inside.push_back(entry.mountPoint);
        }
    }
    return inside;
}

}  // namespace

std::optional<FollowedPath> followPath(std::string_view path, FileSystemAnswers& answers, FinalLink finalLink,
                                       std::stop_token stop) {
    return walkHolding(
        path, [&](std::string_view way) { return answers.mayAsk(way, stop); }, finalLink);
}

std::optional<PathByLinkTexts> followLinkTexts(std::string_view path, FileSystemAnswers& answers,
                                               std::stop_token stop) {
    return walkByTheWay(path, [&](std::string_view way) { return answers.mayAsk(way, stop); });
}

std::optional<PathByLinkTexts> followLinkTextsAvoiding(std::string_view path, const MustNotAsk& mustNotAsk) {
    return walkByTheWay(path, [&](std::string_view way) { return !mustNotAsk(way); });
}

std::string resolvedFolderPath(std::string_view path, FileSystemAnswers& answers, std::stop_token stop) {
    // The missing tail of the path, taken off one component at a time until the rest resolves.
    std::string existing(path);
    std::string missing;
    for (;;) {
        if (const auto followed = followLinkTexts(existing.empty() ? "/" : existing, answers, stop)) {
            return (followed->path == "/" && !missing.empty() ? std::string() : followed->path) + missing;
        }
        const auto slash = existing.find_last_of('/');
        if (existing.empty() || slash == std::string::npos) {
            return std::string(path);
        }
        missing.insert(0, existing.substr(slash));
        existing.resize(slash);
    }
}

std::string withResolvedParent(std::string_view path, FileSystemAnswers& answers, std::stop_token stop) {
    const std::string text(path);
    return joinPath(resolvedFolderPath(FS::parentPath(text), answers, std::move(stop)),
                    FS::lastPathComponent(text));
}

void askAlongTheWays(const std::vector<std::string>& paths, const std::vector<std::string>& folders,
                     FileSystemAnswers& answers, std::stop_token stop) {
    // Each round walks the ways as far as what has answered lets them go, without asking, and asks at
    // once the names that stopped them: each as the walk reached it, with no link before it, so that
    // what a question looks up lies on the file system it asks (the rest of a way, by its text, may
    // pass a link onto another). Without a file system that may not answer there is nothing to ask.
    if (!answers.hasFileSystemsThatMayNotAnswer()) {
        return;
    }
    std::string stoppedAt;
    const auto hasAnswered = [&](std::string_view way) {
        if (answers.hasAnsweredOnTheWay(way)) {
            return true;
        }
        stoppedAt = way;
        return false;
    };
    std::vector<std::string> askedLast;
    for (int round = 0; round < kMaxAskingRounds && !stop.stop_requested(); ++round) {
        std::vector<std::string> toAsk;
        const auto ask = [&](std::string path) {
            if (!answers.silentOnTheWay(path) && std::find(toAsk.begin(), toAsk.end(), path) == toAsk.end()) {
                toAsk.push_back(std::move(path));
            }
        };
        const auto walk = [&](const std::string& path, bool withInside) {
            const auto way = walkByTheWay(path, hasAnswered);
            if (!way) {
                return;
            }
            if (way->isUnread) {
                ask(stoppedAt);
            } else if (withInside) {
                for (std::string& mountPoint : mountPointsInside(way->path, answers)) {
                    if (!answers.hasAnsweredOnTheWay(mountPoint)) {
                        ask(std::move(mountPoint));
                    }
                }
            }
        };
        for (const std::string& path : paths) {
            walk(path, false);
        }
        for (const std::string& folder : folders) {
            walk(folder, true);
        }
        // Answers that ask nothing leave every way where it was.
        if (toAsk.empty() || toAsk == askedLast) {
            return;
        }
        answers.askOnTheWays(toAsk, stop);
        askedLast = std::move(toAsk);
    }
}

}  // namespace tovra

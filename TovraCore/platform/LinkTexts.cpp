#include "TovraCore/platform/LinkTexts.hpp"

#include <algorithm>
#include <utility>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {
namespace {

/// How many times `askAlongTheWays` asks: each round waits one deadline at most, and a way needs
/// another round for each name of it on a share, past the first, and for each share it leads on to. What
/// the rounds leave is asked when a look reaches it.
constexpr int kMaxAskingRounds = 8;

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

std::optional<FollowedPath> followPath(std::string_view path, const AskRule& mayAsk, FinalLink finalLink) {
    WalkRules rules;
    rules.lookup = NameLookup::inHeldFolder;
    rules.finalLink = finalLink;
    auto end = walkPath(path, mayAsk, rules);
    if (!end) {
        return std::nullopt;
    }
    return FollowedPath{std::move(end->reached), std::move(end->opened), std::move(end->folders)};
}

std::optional<PathByLinkTexts> followLinkTexts(std::string_view path, const AskRule& mayAsk) {
    auto end = walkPath(path, mayAsk);
    return end ? std::optional(std::move(end->reached)) : std::nullopt;
}

std::string resolvedFolderPath(std::string_view path, const AskRule& mayAsk) {
    // The missing tail of the path, taken off one component at a time until the rest resolves.
    std::string existing(path);
    std::string missing;
    for (;;) {
        if (const auto followed = followLinkTexts(existing.empty() ? "/" : existing, mayAsk)) {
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

std::string withResolvedParent(std::string_view path, const AskRule& mayAsk) {
    const std::string text(path);
    return joinPath(resolvedFolderPath(FS::parentPath(text), mayAsk),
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
    const AskRule hasAnswered([&](std::string_view way) {
        if (answers.hasAnsweredOnTheWay(way)) {
            return true;
        }
        stoppedAt = way;
        return false;
    });
    std::vector<std::string> askedLast;
    for (int round = 0; round < kMaxAskingRounds && !stop.stop_requested(); ++round) {
        std::vector<std::string> toAsk;
        const auto ask = [&](std::string path) {
            if (!answers.silentOnTheWay(path) && std::find(toAsk.begin(), toAsk.end(), path) == toAsk.end()) {
                toAsk.push_back(std::move(path));
            }
        };
        const auto walk = [&](const std::string& path, bool withInside) {
            const auto way = followLinkTexts(path, hasAnswered);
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

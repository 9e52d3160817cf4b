#include "TovraCore/platform/LinkTexts.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {
namespace {

/// As many links as the kernel follows on one way before it gives up (ELOOP).
constexpr int kMaxLinksOnTheWay = 40;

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

}  // namespace

std::optional<PathByLinkTexts> followLinkTexts(std::string_view path,
                                               const std::vector<MountTable::MountEntry>& mayNotAnswer) {
    return followLinkTextsAvoiding(path, [&mayNotAnswer](std::string_view way) {
        return MountTable::passesWhereMayNotAnswer(way, mayNotAnswer);
    });
}

std::optional<PathByLinkTexts> followLinkTextsAvoiding(std::string_view path, const MustNotAsk& mustNotAsk) {
    if (!path.starts_with('/')) {
        return std::nullopt;
    }
    std::vector<std::string> pending;
    pushComponents(pending, path);
    // The way so far has no link on it, and every file system it crosses answers: a link's text is read
    // by that way, in the link's own folder, and asks nothing of where the link leads.
    std::string resolved = "/";
    if (mustNotAsk(resolved)) {
        return PathByLinkTexts{joinedByText(resolved, pending), true};
    }
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        std::string next = name == ".." ? FS::parentPath(resolved) : joinPath(resolved, name);
        // The mount table says where the name would lead before anything is asked of it.
        if (mustNotAsk(next)) {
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

std::string resolvedFolderPathByLinkTexts(std::string_view path,
                                          const std::vector<MountTable::MountEntry>& mayNotAnswer) {
    // The missing tail of the path, taken off one component at a time until the rest resolves.
    std::string existing(path);
    std::string missing;
    for (;;) {
        if (const auto followed = followLinkTexts(existing.empty() ? "/" : existing, mayNotAnswer)) {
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

}  // namespace tovra

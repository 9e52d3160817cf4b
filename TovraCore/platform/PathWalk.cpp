#include "TovraCore/platform/PathWalk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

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

/// A link's text read by `read` (readlinkat into the buffer given); absent when it is empty, too long
/// or cannot be read.
template <typename Read>
std::optional<std::string> linkTextBy(const Read& read) {
    char text[PATH_MAX];
    const ssize_t length = read(text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof text) {
        return std::nullopt;
    }
    return std::string(text, static_cast<std::size_t>(length));
}

/// One walk: the names still to walk, where the way has reached, and, with held folders, the folders it
/// holds on the way.
class Walk {
public:
    Walk(std::string_view path, const AskRule& mayAsk, const WalkRules& rules)
        : mayAsk_(mayAsk),
          rules_(rules),
          holds_(rules.lookup == NameLookup::inHeldFolder || rules.mayFollow || rules.makesMissingFolders) {
        pushComponents(pending_, path);
    }

    std::optional<WalkEnd> run() {
        // The way so far has no link on it, and every file system it crosses may be asked: a name is
        // looked up by that way or in the folder it reached, and a link's text read there asks nothing
        // of where the link leads.
        if (!mayAsk_.allows(resolved_)) {
            return unread(resolved_);
        }
        if (holds_ && !startAtRoot()) {
            return std::nullopt;
        }
        while (!pending_.empty()) {
            const std::string name = std::move(pending_.back());
            pending_.pop_back();
            std::string next = name == ".." ? FS::parentPath(resolved_) : joinPath(resolved_, name);
            // The mount table says where the name would lead before anything is asked of it.
            if (!mayAsk_.allows(next)) {
                return unread(std::move(next));
            }
            const Step step = name == ".." ? goUp() : holds_ ? lookUpHeld(name) : lookUpByTheWay(next);
            if (step == Step::failed) {
                return std::nullopt;
            }
            if (step == Step::entered) {
                resolved_ = std::move(next);
            } else if (step == Step::endsMissing) {
                end_.reached.path = std::move(next);
                return finished(false);
            }
        }
        return finished(true);
    }

private:
    /// What looking up one name did.
    enum class Step { entered, linkFollowed, endsMissing, failed };

    std::optional<WalkEnd> unread(std::string at) {
        WalkEnd end;
        end.reached = {joinedByText(std::move(at), pending_), true};
        return end;
    }

    bool startAtRoot() {
        current_ = FileDescriptor(Watched::openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        if (!current_.isOpen() || Watched::fstatat(current_.get(), "", &status, AT_EMPTY_PATH) != 0) {
            return false;
        }
        way_.assign(1, status);
        holder_ = {};
        end_.name.clear();
        resolved_ = "/";
        return true;
    }

    Step goUp() {
        if (holds_ && resolved_ != "/") {
            FileDescriptor above(Watched::openat(current_.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!above.isOpen()) {
                return Step::failed;
            }
            current_ = std::move(above);
            way_.pop_back();
        }
        holder_ = {};
        end_.name.clear();
        return Step::entered;
    }

    /// Follows a link whose text is `text`, met at the last name or not.
    Step follow(const std::optional<std::string>& text, bool isLast) {
        if (!text || ++links_ > kMaxLinksOnTheWay) {
            return Step::failed;
        }
        end_.isPastFinalLink = end_.isPastFinalLink || isLast;
        pushComponents(pending_, *text);
        if (text->starts_with('/')) {
            if (holds_) {
                return startAtRoot() ? Step::linkFollowed : Step::failed;
            }
            resolved_ = "/";
        }
        return Step::linkFollowed;
    }

    Step lookUpByTheWay(const std::string& next) {
        const bool isLast = pending_.empty();
        int error = 0;
        const auto text = linkTextBy([&](char* buffer, std::size_t size) {
            const ssize_t length = Watched::readlinkat(AT_FDCWD, next.c_str(), buffer, size);
            error = length < 0 ? errno : 0;
            return length;
        });
        if (error == 0 && !(isLast && rules_.finalLink == FinalLink::kept)) {
            return follow(text, isLast);
        }
        // EINVAL: the name is no link. Anything else: it is missing, is no folder's entry or cannot be
        // looked at.
        if (error == 0 || error == EINVAL) {
            return Step::entered;
        }
        return error == ENOENT && isLast && rules_.reachesMissingLastName ? Step::endsMissing : Step::failed;
    }

    Step lookUpHeld(const std::string& name) {
        const bool isLast = pending_.empty();
        int error = 0;
        const auto open = [&] {
            FileDescriptor opened(
                Watched::openat(current_.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            error = opened.isOpen() ? 0 : errno;
            return opened;
        };
        FileDescriptor entry = open();
        if (error == ENOENT && !isLast && rules_.makesMissingFolders && !end_.isPastFinalLink) {
            if (Watched::mkdirat(current_.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
                return Step::failed;
            }
            // Looked up again, as whatever is there now.
            entry = open();
        }
        if (!entry.isOpen()) {
            if (error == ENOENT && isLast && rules_.reachesMissingLastName) {
                holder_ = std::move(current_);
                end_.name = name;
                return Step::endsMissing;
            }
            return Step::failed;
        }
        struct stat status {};
        if (Watched::fstatat(entry.get(), "", &status, AT_EMPTY_PATH) != 0) {
            return Step::failed;
        }
        if (S_ISLNK(status.st_mode) && !(isLast && rules_.finalLink == FinalLink::kept)) {
            if (rules_.mayFollow && !rules_.mayFollow(LinkMet{status, way_.back(), isLast})) {
                return Step::failed;
            }
            return follow(linkTextBy([&](char* buffer, std::size_t size) {
                              return Watched::readlinkat(entry.get(), "", buffer, size);
                          }),
                          isLast);
        }
        if (!isLast && !S_ISDIR(status.st_mode)) {
            return Step::failed;
        }
        holder_ = std::exchange(current_, std::move(entry));
        way_.push_back(status);
        end_.name = name;
        return Step::entered;
    }

    /// The end of the walk, read to its end; `reachedAnEntry` unless its last name was missing (then
    /// `current_` is what holds it, and was moved into the holder).
    std::optional<WalkEnd> finished(bool reachedAnEntry) {
        WalkEnd end = std::move(end_);
        if (reachedAnEntry) {
            end.reached.path = std::move(resolved_);
        }
        if (!holds_) {
            return end;
        }
        if (reachedAnEntry) {
            end.opened = std::move(current_);
            end.status = way_.back();
            way_.pop_back();
        }
        end.holder = std::move(holder_);
        end.folders.reserve(way_.size());
        for (auto status = way_.rbegin(); status != way_.rend(); ++status) {
            end.folders.emplace_back(status->st_dev, status->st_ino, fileKindOf(status->st_mode));
        }
        return end;
    }

    const AskRule& mayAsk_;
    const WalkRules& rules_;
    const bool holds_;
    std::vector<std::string> pending_;
    std::string resolved_ = "/";
    int links_ = 0;
    /// With held folders: the folder reached (what the way reached, at the end), the one that holds it,
    /// and the status of each folder from "/" down to the one reached.
    FileDescriptor current_;
    FileDescriptor holder_;
    std::vector<struct stat> way_;
    /// What is known of the end so far: the name reached, and whether it is past a final link.
    WalkEnd end_;
};

}  // namespace

std::optional<WalkEnd> walkPath(std::string_view path, const AskRule& mayAsk, const WalkRules& rules) {
    if (!path.starts_with('/')) {
        return std::nullopt;
    }
    return Walk(path, mayAsk, rules).run();
}

}  // namespace tovra

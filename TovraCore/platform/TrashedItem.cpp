#include "TovraCore/platform/TrashedItem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/FolderWalk.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/RegularFileRead.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "TovraCore/platform/TrashLayout.hpp"
#include "TovraCore/platform/FolderListing.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

using Verdict = TrashedItemVerdict;

constexpr int kTrashedFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
/// An info file holds a path of at most PATH_MAX bytes, each written as at most three.
constexpr std::size_t kMaxInfoBytes = 64 * 1024;

TrashedItemCheck verdict(Verdict verdict, int error = 0) {
    return TrashedItemCheck{verdict, error, std::nullopt};
}

/// The check of a path that `answers` may not look at: its way crosses a file system that was asked and
/// did not answer, or one that was not asked.
TrashedItemCheck unanswered(std::string_view path, const FileSystemAnswers& answers) {
    if (auto silent = answers.silentOnTheWay(path)) {
        return TrashedItemCheck{Verdict::didNotAnswer, 0, std::move(silent)};
    }
    return verdict(Verdict::notAsked);
}

/// `check`, unless a file system on the way to `path` stopped answering while the look went on (a call
/// of it out past its deadline): what it could not read there is that file system's silence, no fact of
/// the Trash.
TrashedItemCheck unlessSilent(TrashedItemCheck check, std::string_view path, const FileSystemAnswers* answers) {
    if (check.verdict == Verdict::ours || answers == nullptr) {
        return check;
    }
    if (auto silent = answers->silentOnTheWay(path)) {
        return TrashedItemCheck{Verdict::didNotAnswer, 0, std::move(silent)};
    }
    return check;
}

/// The check that a walk or a look at an entry failing with `error` gives.
TrashedItemCheck failedLook(int error) {
    return error == ENOENT || error == ENOTDIR ? verdict(Verdict::missing)
                                               : verdict(Verdict::unreadable, error);
}

/// The status of `folder` itself, when it is a real folder of `uid`.
std::optional<EntryStatus> ownFolderStatus(const FileDescriptor& folder, uid_t uid) {
    int error = 0;
    auto status = statusAt(folder.get(), "", error);
    if (!status || !S_ISDIR(status->mode) || status->owner != uid) {
        return std::nullopt;
    }
    return status;
}

/// Where the data home leads, links followed; with `answers`, asking nothing of a file system that did
/// not answer them: absent where the way reaches one.
std::optional<std::string> canonicalDataHome(const std::string& dataHomePath, FileSystemAnswers* answers) {
    if (answers == nullptr) {
        return FS::canonicalPath(dataHomePath);
    }
    const auto followed = followLinkTexts(dataHomePath, *answers);
    return followed && !followed->isUnread ? std::optional(followed->path) : std::nullopt;
}

/// Whether `trash` (a folder of the user's) is the home Trash: the entry "Trash" of the data home,
/// itself not a link.
bool isHomeTrash(const FileIdentity& trash, const std::string& dataHomePath, FileSystemAnswers* answers) {
    // The data home is the user's own setting and may lead through links; its "Trash" may not.
    const auto dataHome = canonicalDataHome(dataHomePath, answers);
    if (!dataHome) {
        return false;
    }
    const FileDescriptor folder(Watched::openat(AT_FDCWD, dataHome->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    int error = 0;
    const auto home = folder.isOpen() ? identityAt(folder, "Trash", error) : std::nullopt;
    return home && home->device == trash.device && home->inode == trash.inode;
}

/// Where the Trash whose "files" folder `descent` reached (the path `filesPath`) lies, when it is one of
/// the user's: "" for the home Trash, else the top folder its info files' relative paths start from.
std::optional<std::string> usersTrashTop(const FolderDescent& descent, const std::string& filesPath,
                                         const std::string& dataHomePath, uid_t uid,
                                         FileSystemAnswers* answers = nullptr) {
    if (descent.depth() < 2 || FS::lastPathComponent(filesPath) != "files" ||
        !ownFolderStatus(descent.folder(0), uid)) {
        return std::nullopt;
    }
    const auto trash = ownFolderStatus(descent.folder(1), uid);
    if (!trash) {
        return std::nullopt;
    }
    if (isHomeTrash(trash->identity, dataHomePath, answers)) {
        return std::string();
    }
    const std::string trashPath = FS::parentPath(filesPath);
    const std::string trashName = FS::lastPathComponent(trashPath);
    const std::string uidText = std::to_string(uid);
    // "$topdir/.Trash-$uid", or "$topdir/.Trash/$uid" in a sticky shared ".Trash"; $topdir is the top
    // folder of the mount that holds them.
    if (trashName == ".Trash-" + uidText && descent.mountTopDepth() == descent.depth() - 2) {
        return FS::parentPath(trashPath);
    }
    if (trashName != uidText || descent.depth() < 3 || descent.mountTopDepth() != descent.depth() - 3 ||
        FS::lastPathComponent(FS::parentPath(trashPath)) != ".Trash") {
        return std::nullopt;
    }
    int error = 0;
    const auto shared = statusAt(descent.folder(2).get(), "", error);
    if (!shared || !S_ISDIR(shared->mode) || (shared->mode & S_ISVTX) == 0) {
        return std::nullopt;
    }
    return FS::parentPath(FS::parentPath(trashPath));
}

/// The place an info file names, made absolute: a relative path starts at the Trash's top folder,
/// which the home Trash does not have.
std::optional<std::string> namedPlace(const std::string& infoText, const std::string& top) {
    auto path = trashInfoPath(infoText);
    if (!path || path->starts_with('/')) {
        return path;
    }
    if (top.empty() || path->empty()) {
        return std::nullopt;
    }
    return (top == "/" ? std::string() : top) + "/" + *path;
}

/// `openTrashedItem` without the look at the answers after it.
std::variant<OpenTrashedItem, TrashedItemCheck> lookAtTrashedItem(const TrashedItemRecord& record,
                                                                  const std::string& dataHomePath,
                                                                  FileSystemAnswers* answers);

}  // namespace

std::variant<OpenTrashedItem, TrashedItemCheck> openTrashedItem(const TrashedItemRecord& record,
                                                                const std::string& dataHomePath,
                                                                FileSystemAnswers* answers) {
    auto opened = lookAtTrashedItem(record, dataHomePath, answers);
    if (auto* check = std::get_if<TrashedItemCheck>(&opened)) {
        return unlessSilent(std::move(*check), record.trashedPath, answers);
    }
    return opened;
}

namespace {

std::variant<OpenTrashedItem, TrashedItemCheck> lookAtTrashedItem(const TrashedItemRecord& record,
                                                                  const std::string& dataHomePath,
                                                                  FileSystemAnswers* answers) {
    if (!isPlainAbsolutePath(record.trashedPath)) {
        return verdict(Verdict::notInUsersTrash);
    }
    // A way across a file system that did not answer is not walked.
    if (answers != nullptr && !answers->mayAsk(record.trashedPath)) {
        return unanswered(record.trashedPath, *answers);
    }
    const std::string filesPath = FS::parentPath(record.trashedPath);
    const std::string name = FS::lastPathComponent(record.trashedPath);
    // The files folder, its Trash, and the one or two folders above that name the top folder.
    FolderDescent descent = FolderDescent::walk(filesPath, 4);
    if (!descent.isComplete()) {
        return failedLook(descent.error());
    }
    int error = 0;
    const auto found = identityAt(descent.folder(), name, error);
    if (!found) {
        return failedLook(error);
    }

    const uid_t uid = ::geteuid();
    const auto top = usersTrashTop(descent, filesPath, dataHomePath, uid, answers);
    if (!top) {
        return verdict(Verdict::notInUsersTrash);
    }
    FileDescriptor info(Watched::openat(descent.folder(1).get(), "info", kTrashedFolderFlags));
    if (!info.isOpen() || !ownFolderStatus(info, uid)) {
        return verdict(Verdict::noInfoFile);
    }
    const FileDescriptor infoFile(Watched::openat(info.get(), (name + std::string(kTrashInfoSuffix)).c_str(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!infoFile.isOpen()) {
        const int infoError = errno;
        return infoError == ENOENT || infoError == ELOOP ? verdict(Verdict::noInfoFile)
                                                         : verdict(Verdict::unreadable, infoError);
    }
    const auto infoText = readRegularFile(infoFile.get(), kMaxInfoBytes);
    if (!infoText) {
        return verdict(Verdict::noInfoFile);
    }
    if (namedPlace(*infoText, *top) != record.originalPath) {
        return verdict(Verdict::infoNamesAnotherPlace);
    }

    if (record.identity && !isSameObjectOnAnyDevice(*record.identity, *found)) {
        return verdict(Verdict::identityChanged);
    }
    // Without a recorded identity nothing tells a planted link from what was moved: only the plain kinds.
    if (!record.identity && found->kind == FileKind::other) {
        return verdict(Verdict::identityChanged);
    }
    return OpenTrashedItem{descent.releaseLast(), name, std::move(info), *found};
}

}  // namespace

TrashedItemCheck checkTrashedItem(const TrashedItemRecord& record, const std::string& dataHomePath,
                                  FileSystemAnswers* answers) {
    auto opened = openTrashedItem(record, dataHomePath, answers);
    if (const auto* check = std::get_if<TrashedItemCheck>(&opened)) {
        return *check;
    }
    return verdict(Verdict::ours);
}

namespace {

/// The kind of a listed entry, when its listing tells it.
std::optional<FileKind> kindListed(unsigned char type) {
    switch (type) {
        case DT_UNKNOWN: return std::nullopt;
        case DT_REG: return FileKind::file;
        case DT_DIR: return FileKind::directory;
        default: return FileKind::other;
    }
}

/// Whether `name` can be the last component of a plain absolute path.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos;
}

}  // namespace

struct TrashSurvey::Folder {
    /// What a folder's listing tells of one entry.
    struct ListedEntry {
        ino_t inode = 0;
        unsigned char type = DT_UNKNOWN;
    };
    using Listing = std::unordered_map<std::string, ListedEntry, TrashNameHash, std::equal_to<>>;

    /// The entries of `folder` (a descriptor of any kind) whose names end with `suffix`, named without
    /// it; absent when the folder cannot be listed whole.
    [[nodiscard]] static std::optional<Listing> list(const FileDescriptor& folder,
                                                     std::string_view suffix = {}) {
        const FileDescriptor readable(Watched::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!readable.isOpen()) {
            return std::nullopt;
        }
        Listing entries;
        FolderListing listed(readable.get());
        while (const auto entry = listed.next()) {
            std::string_view name = entry->name;
            if (name.ends_with(suffix)) {
                name.remove_suffix(suffix.size());
                entries.emplace(name, ListedEntry{entry->inode, entry->type});
            }
        }
        const bool whole = listed.isWhole();
        return whole ? std::optional(std::move(entries)) : std::nullopt;
    }

    /// The entry `name` of `listing`, when it holds one.
    [[nodiscard]] static const ListedEntry* find(const Listing& listing, std::string_view name) {
        const auto at = listing.find(name);
        return at != listing.end() ? &at->second : nullptr;
    }

    /// What every record in the folder gets when the folder could not be reached; absent when it was.
    std::optional<TrashedItemCheck> unreachable;
    /// The files folder when it is one of the user's Trash folders, and its entries when they could be
    /// listed.
    FileDescriptor files;
    std::optional<Listing> entries;
    /// What the survey's memory knows of the entries of the files folder; null without one.
    std::shared_ptr<TrashSurveyMemory::Identities> known;
    /// Where the Trash lies, when it is one of the user's (see `usersTrashTop`).
    std::optional<std::string> top;
    /// The Trash's info folder when it is the user's own, and its info files (named without their
    /// suffix) when they could be listed.
    FileDescriptor info;
    std::optional<Listing> infoFiles;

    /// Whether the Trash holds a regular info file for the entry `name`.
    [[nodiscard]] bool hasInfoFile(std::string_view name) const {
        if (infoFiles) {
            const ListedEntry* listed = find(*infoFiles, name);
            if (listed == nullptr) {
                return false;
            }
            if (const auto kind = kindListed(listed->type)) {
                return *kind == FileKind::file;
            }
        }
        int error = 0;
        const std::string infoName = std::string(name) + std::string(kTrashInfoSuffix);
        const auto status = statusAt(info.get(), infoName.c_str(), error);
        return status && S_ISREG(status->mode);
    }
};

bool TrashSurveyMemory::catchUp() {
    const FolderChanges::Changes changes = changes_.read();
    if (changes.lostTrack) {
        for (auto& [key, identities] : folders_) {
            identities->clear();
        }
    }
    for (const int key : changes.forgotten) {
        if (const auto folder = folders_.find(key); folder != folders_.end()) {
            // A survey that looked at the folder may still hold what was known of it.
            folder->second->clear();
            folders_.erase(folder);
        }
    }
    for (const auto& [key, name] : changes.touched) {
        if (const auto folder = folders_.find(key); folder != folders_.end()) {
            folder->second->erase(name);
        }
    }
    return changes.lostTrack || !changes.forgotten.empty() || !changes.touched.empty();
}

std::shared_ptr<TrashSurveyMemory::Identities> TrashSurveyMemory::entriesOf(const FileDescriptor& files) {
    const auto key = changes_.watch(files);
    if (!key) {
        return nullptr;
    }
    auto& known = folders_[*key];
    if (!known) {
        known = std::make_shared<Identities>();
    }
    return known;
}

TrashSurvey::TrashSurvey(std::string dataHomePath, TrashSurveyMemory* memory,
                         std::function<void()> afterListing, FileSystemAnswers* answers)
    : dataHomePath_(std::move(dataHomePath)),
      memory_(memory),
      afterListing_(std::move(afterListing)),
      answers_(answers) {
}

TrashSurvey::~TrashSurvey() = default;

const TrashSurvey::Folder& TrashSurvey::folder(std::string_view filesPath) {
    // Records come in runs of one Trash: most look-ups are the last one's.
    if (last_ != nullptr && filesPath == lastPath_) {
        return *last_;
    }
    auto [at, made] = folders_.try_emplace(std::string(filesPath));
    if (made) {
        auto look = std::make_unique<Folder>();
        if (filesPath != "/" && !isPlainAbsolutePath(filesPath)) {
            look->unreachable = verdict(Verdict::notInUsersTrash);
        } else if (answers_ != nullptr && !answers_->mayAsk(filesPath)) {
            // A way across a file system that did not answer is not walked.
            look->unreachable = unanswered(filesPath, *answers_);
        } else if (FolderDescent descent = FolderDescent::walk(filesPath, 4); !descent.isComplete()) {
            look->unreachable = failedLook(descent.error());
        } else {
            const uid_t uid = ::geteuid();
            look->top = usersTrashTop(descent, at->first, dataHomePath_, uid, answers_);
            // Only a Trash is listed and held open: a record may name any folder (a home, or
            // thousands in a forged history), and each such record is looked up alone.
            if (look->top) {
                // Watched before it is listed, and its reports read after: what changed before the
                // listing is forgotten, and every later change is told.
                if (memory_ != nullptr) {
                    look->known = memory_->entriesOf(descent.folder());
                }
                look->entries = Folder::list(descent.folder());
                if (afterListing_) {
                    afterListing_();
                }
                if (memory_ != nullptr) {
                    memory_->catchUp();
                }
                FileDescriptor info(Watched::openat(descent.folder(1).get(), "info", kTrashedFolderFlags));
                if (info.isOpen() && ownFolderStatus(info, uid)) {
                    look->info = std::move(info);
                    look->infoFiles = Folder::list(look->info, kTrashInfoSuffix);
                }
                look->files = descent.releaseLast();
            }
        }
        at->second = std::move(look);
    }
    lastPath_ = at->first;
    last_ = at->second.get();
    return *last_;
}

TrashedItemCheck TrashSurvey::notInTrash(std::string_view filesPath, std::string_view name) {
    // As the full check: an entry that is not there is missing before it is anywhere.
    const FolderDescent descent = FolderDescent::walk(filesPath);
    if (!descent.isComplete()) {
        return failedLook(descent.error());
    }
    struct stat st {};
    return Watched::fstatat(descent.folder().get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
               ? verdict(Verdict::notInUsersTrash)
               : failedLook(errno);
}

TrashedItemCheck TrashSurvey::check(const TrashedItemRecord& record) {
    return unlessSilent(examine(record), record.trashedPath, answers_);
}

TrashedItemCheck TrashSurvey::examine(const TrashedItemRecord& record) {
    const std::string_view path = record.trashedPath;
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string_view filesPath = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    if (slash == std::string_view::npos || !isPlainName(name)) {
        return verdict(Verdict::notInUsersTrash);
    }
    const Folder& look = folder(filesPath);
    if (look.unreachable) {
        return *look.unreachable;
    }
    if (!look.top) {
        return notInTrash(filesPath, name);
    }
    // The entry as listed; its whole identity is read only where the listing cannot answer.
    const Folder::ListedEntry* listed = nullptr;
    std::optional<FileIdentity> found;
    const auto readIdentity = [&]() -> std::optional<TrashedItemCheck> {
        if (look.known != nullptr && listed != nullptr) {
            // Unchanged since it was read, as its folder has told no change of the name.
            if (const auto known = look.known->find(name);
                known != look.known->end() && known->second.inode == listed->inode) {
                found = known->second;
                return std::nullopt;
            }
        }
        int error = 0;
        found = identityAt(look.files, std::string(name), error);
        if (memory_ != nullptr) {
            ++memory_->entriesRead_;
        }
        if (!found) {
            return failedLook(error);
        }
        if (look.known != nullptr) {
            look.known->insert_or_assign(std::string(name), *found);
        }
        return std::nullopt;
    };
    if (look.entries) {
        listed = Folder::find(*look.entries, name);
        if (listed == nullptr) {
            return verdict(Verdict::missing);
        }
    } else if (const auto failed = readIdentity()) {
        return *failed;
    }
    if (!look.info.isOpen() || !look.hasInfoFile(name)) {
        return verdict(Verdict::noInfoFile);
    }
    if (!record.identity) {
        // As for the full check: without a recorded identity only a plain file or a real folder is ours.
        std::optional<FileKind> kind = listed != nullptr ? kindListed(listed->type) : std::nullopt;
        if (!kind) {
            if (!found) {
                if (const auto failed = readIdentity()) {
                    return *failed;
                }
            }
            kind = found->kind;
        }
        return *kind == FileKind::other ? verdict(Verdict::identityChanged) : verdict(Verdict::ours);
    }
    const FileIdentity& recorded = *record.identity;
    // The listing's inode and kind answer only for a record that knows nothing more: a freed inode is
    // handed out again at once, to an object with another birth time or generation.
    const bool recordsMore = recorded.birthTime || recorded.generation;
    if (!recordsMore && listed != nullptr && listed->inode == recorded.inode &&
        kindListed(listed->type) == recorded.kind) {
        return verdict(Verdict::ours);
    }
    if (!found) {
        if (const auto failed = readIdentity()) {
            return *failed;
        }
    }
    return isSameObjectOnAnyDevice(recorded, *found) ? verdict(Verdict::ours)
                                                     : verdict(Verdict::identityChanged);
}

}  // namespace tovra

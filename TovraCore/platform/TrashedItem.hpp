#pragma once

// Whether a recorded Trash location holds an item that this program moved there for this user from
// the recorded place. A history entry or a run's journal is a record, never an instruction: before
// anything is put back, or a journaled move is taken as done, the entry must lie directly in the
// "files" folder of one of the user's Trash folders, with an info file that names the place it came
// from, and be the object that was recorded.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FolderChanges.hpp"

namespace tovra {

class FileSystemAnswers;

/// What a history entry or a run's journal says of one item that went to the Trash.
struct TrashedItemRecord {
    /// Where the item lies in the Trash (an item result's `trashedPath`).
    std::string trashedPath;
    /// Where it came from (its target's path).
    std::string originalPath;
    /// Its identity before it went, when one was recorded.
    std::optional<FileIdentity> identity;

    friend bool operator==(const TrashedItemRecord&, const TrashedItemRecord&) = default;
};

enum class TrashedItemVerdict {
    /// The item lies directly in the "files" folder of one of the user's Trash folders, its info file
    /// names the original path, and it is the recorded object (when one was recorded).
    ours,
    /// Nothing is at the trashed path, or a folder on its way is missing, not a folder or a link.
    missing,
    /// The path is not directly in the "files" folder of one of the user's Trash folders: the home
    /// Trash, or "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid" at the top folder of a mount, each a
    /// real folder of the user's (the shared ".Trash" a sticky one).
    notInUsersTrash,
    /// The Trash has no info file for the item (or one that is not a regular file).
    noInfoFile,
    /// The info file names another place, or no place that can be read.
    infoNamesAnotherPlace,
    /// The entry is not the recorded object: another inode, kind, birth time or generation. The device is not
    /// compared, so a volume that now has another device number still matches. Without a recorded
    /// identity, an entry that is neither a regular file nor a real folder (a link, a pipe, ...).
    identityChanged,
    /// A folder on the way, the entry or its info file could not be examined; `error` says why.
    unreadable,
    /// A file system that may not answer lies on the way and was asked, and did not answer in time
    /// (`silentMountPoint` names it): nothing there was looked at, so nothing is known of the item.
    didNotAnswer,
    /// A file system that may not answer lies on the way and was not asked (answers that ask nothing,
    /// or a stop came first): nothing is known of the item yet.
    notAsked,
};

/// The answer of `checkTrashedItem`. A plain value, never stored.
struct TrashedItemCheck {
    TrashedItemVerdict verdict = TrashedItemVerdict::missing;
    /// The errno of an `unreadable` verdict, else 0.
    int error = 0;
    /// The mount point of the file system that did not answer, of a `didNotAnswer` verdict; else absent.
    std::optional<std::string> silentMountPoint;

    [[nodiscard]] bool isOurs() const { return verdict == TrashedItemVerdict::ours; }

    friend bool operator==(const TrashedItemCheck&, const TrashedItemCheck&) = default;
};

/// Checks `record` against the Trash folders of this process's user, with the home Trash in the folder
/// `dataHomePath` (its "Trash"). The first test that fails decides, in the order of the verdicts above,
/// but for the two of a file system that may not answer, which come before any look. Reads only;
/// creates and changes nothing. With `answers`, nothing is looked at on a file system that did not
/// answer them (`FileSystemAnswers::mayAsk`): a trashed path whose way crosses one is `didNotAnswer`,
/// or `notAsked` where the answers did not ask it; and a data home there, or reached by a link that
/// leads there, holds no Trash of the record's.
[[nodiscard]] TrashedItemCheck checkTrashedItem(const TrashedItemRecord& record,
                                                const std::string& dataHomePath,
                                                FileSystemAnswers* answers = nullptr);

/// An item `checkTrashedItem` found to be ours, with the folders to act in held open: acting through
/// them acts on what was checked, even if a folder of the path is swapped afterwards.
struct OpenTrashedItem {
    /// The Trash's "files" folder and the item's name in it.
    FileDescriptor files;
    std::string name;
    /// The Trash's "info" folder, which holds "<name>.trashinfo".
    FileDescriptor info;
    /// The item's identity as found.
    FileIdentity identity;
};

/// The same check, giving the opened item when it is ours and the failed check otherwise.
[[nodiscard]] std::variant<OpenTrashedItem, TrashedItemCheck> openTrashedItem(
    const TrashedItemRecord& record, const std::string& dataHomePath, FileSystemAnswers* answers = nullptr);

/// A hash of names that looks a view of a name up without making a string of it.
struct TrashNameHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};

/// What surveys read of the entries of the Trash folders, kept from one survey to the next: the
/// identity of each entry read, forgotten as soon as its folder reports an entry of that name made,
/// removed or renamed (and all of it when the reports were lost). A survey reads the reports of each
/// Trash right after it lists it, so that nothing changed before the listing is taken from memory. A
/// page that surveys the Trash after each change of it so reads again only the entries that changed,
/// and can learn of those changes from the same reports (`descriptor`, `catchUp`). Holds one inotify
/// descriptor once a survey has used it; watches only the Trash folders surveys listed. For one thread.
class TrashSurveyMemory {
public:
    TrashSurveyMemory() = default;
    TrashSurveyMemory(const TrashSurveyMemory&) = delete;
    TrashSurveyMemory& operator=(const TrashSurveyMemory&) = delete;

    /// Readable while reports of the watched Trash folders wait to be read; -1 until a survey watched
    /// one, then the same for the memory's life.
    [[nodiscard]] int descriptor() const { return changes_.descriptor(); }

    /// Reads the reports that came since the last read and forgets what they may have made untrue.
    /// Whether any came: an entry made, removed or renamed, a folder no longer watched, or reports lost.
    bool catchUp();

    /// How many entries surveys with this memory read in full (one statx each, and the generation where
    /// the file system keeps no birth times): what the memory did not spare them.
    [[nodiscard]] std::size_t entriesRead() const { return entriesRead_; }

private:
    friend class TrashSurvey;
    using Identities = std::unordered_map<std::string, FileIdentity, TrashNameHash, std::equal_to<>>;

    /// What is known of the entries of `files` (a Trash's files folder), now watched; null when it
    /// cannot be watched, and nothing may then be kept. Shared with the survey that asked, which keeps
    /// it while its folder is forgotten here (it is then emptied, and no longer kept here).
    [[nodiscard]] std::shared_ptr<Identities> entriesOf(const FileDescriptor& files);

    FolderChanges changes_;
    /// Per watched folder (by its key), the identities read of its entries.
    std::unordered_map<int, std::shared_ptr<Identities>> folders_;
    std::size_t entriesRead_ = 0;
};

/// Many records checked at once, for showing whether each still lies in the Trash (a history of
/// thousands of items): each Trash folder is found, checked and listed once, the first time a record
/// names it, so that a record costs two look-ups in those listings and at most one statx instead of a
/// walk from "/" and the reads of `checkTrashedItem`. The verdicts are that check's, but cheaper: the
/// info file is looked for, not read, and the entry is compared by the inode and kind its folder
/// lists, and by its whole identity where the record has a birth time or generation (a freed inode is
/// handed out again at once) or the listing does not match: one statx (and where the file system keeps
/// no birth times, a read of the generation), or none where `memory` still knows the entry. So a record
/// this calls ours may still be refused by `checkTrashedItem` or `openTrashedItem`, which are what
/// acting on it must ask. Only the Trash folders stay open; a record that names another folder is
/// looked up alone, from "/". Reads only; the listings are those of the first look at each folder.
/// For one thread.
class TrashSurvey {
public:
    /// The home Trash is the folder "Trash" of `dataHomePath`, as for `checkTrashedItem`. With
    /// `memory` (which must outlive the survey), what earlier surveys read and what this one reads is
    /// kept there. `afterListing`, when given, runs each time a Trash's entries were listed, before
    /// the changes reported meanwhile are read: a test's way to change the Trash in between. With
    /// `answers` (which must outlive the survey), nothing is looked at on a file system that did not
    /// answer them, as for `checkTrashedItem`: a record whose Trash lies across one is `didNotAnswer`
    /// (naming it), or `notAsked` where the answers did not ask it.
    explicit TrashSurvey(std::string dataHomePath, TrashSurveyMemory* memory = nullptr,
                         std::function<void()> afterListing = {}, FileSystemAnswers* answers = nullptr);
    ~TrashSurvey();
    TrashSurvey(const TrashSurvey&) = delete;
    TrashSurvey& operator=(const TrashSurvey&) = delete;

    [[nodiscard]] TrashedItemCheck check(const TrashedItemRecord& record);

private:
    struct Folder;
    /// `check` without the look at the answers after it.
    [[nodiscard]] TrashedItemCheck examine(const TrashedItemRecord& record);
    /// The files folder at `filesPath`, looked at on first need.
    [[nodiscard]] const Folder& folder(std::string_view filesPath);
    /// The verdict for the entry `name` of the folder at `filesPath`, which is no Trash of the user's.
    [[nodiscard]] static TrashedItemCheck notInTrash(std::string_view filesPath, std::string_view name);

    std::string dataHomePath_;
    TrashSurveyMemory* memory_;
    std::function<void()> afterListing_;
    FileSystemAnswers* answers_;
    std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;
    /// The folder asked for last, and its path (a key of `folders_`).
    std::string_view lastPath_;
    const Folder* last_ = nullptr;
};

}  // namespace tovra

#include "TovraCore/platform/TrashDirectory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <ctime>
#include <optional>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/KeyFile.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/TrashLayout.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
/// For the "files" and "info" folders, which are synced: fsync needs a descriptor opened for reading.
constexpr int kSyncedFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// The entry `name` of `parent` opened as a folder (with `flags`), provided it is a real folder (not a
/// link) owned by `uid`.
std::optional<FileDescriptor> openOwnFolder(const FileDescriptor& parent, const char* name, uid_t uid,
                                            int flags = kFolderFlags) {
    FileDescriptor folder(Watched::openat(parent.get(), name, flags));
    struct stat st {};
    if (!folder.isOpen() || Watched::fstatat(folder.get(), "", &st, AT_EMPTY_PATH) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_uid != uid) {
        return std::nullopt;
    }
    return folder;
}

/// Whether the folder `name` of `parent` is there: made now (mode 0700), or there already.
enum class FolderMaking { made, wasThere, failed };

FolderMaking makeFolder(const FileDescriptor& parent, const char* name) {
    if (Watched::mkdirat(parent.get(), name, 0700) == 0) {
        return FolderMaking::made;
    }
    return errno == EEXIST ? FolderMaking::wasThere : FolderMaking::failed;
}

/// A second descriptor of `folder`, for what outlives the caller's.
FileDescriptor duplicate(const FileDescriptor& folder) {
    return FileDescriptor(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
}

/// Local time without a zone, as the freedesktop Trash specification asks ("2026-12-14T09:30:00").
std::string localDeletionDate(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

bool isPermissionError(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace

std::string encodeTrashInfoPath(std::string_view path) {
    static constexpr std::string_view kKept = "/-_.!~*'()";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || kKept.find(c) != std::string_view::npos;
        if (plain) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::optional<std::string> decodeTrashInfoPath(std::string_view encoded) {
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded.push_back(encoded[i]);
            continue;
        }
        const int high = i + 2 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(encoded[i + 2]) : -1;
        if (low < 0) {
            return std::nullopt;
        }
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // A NUL byte would end the path early wherever it is used.
    if (decoded.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<std::string> trashInfoPath(std::string_view infoText) {
    const auto group = keyFileGroup(infoText, "Trash Info");
    const auto path = group.find("Path");
    return path == group.end() ? std::nullopt : decodeTrashInfoPath(path->second);
}

std::string trashInfoText(std::string_view path, Date deletionDate) {
    return "[Trash Info]\nPath=" + encodeTrashInfoPath(path) +
           "\nDeletionDate=" + localDeletionDate(deletionDate) + "\n";
}

void TrashDirectory::MadeFolders::removeIfEmpty() const {
    // Removing a folder succeeds only while it is empty, so nothing put there since is touched.
    if (files) {
        (void)Watched::unlinkat(trash.get(), "files", AT_REMOVEDIR);
    }
    if (info) {
        (void)Watched::unlinkat(trash.get(), "info", AT_REMOVEDIR);
    }
    if (holder.isOpen()) {
        (void)Watched::unlinkat(holder.get(), name.c_str(), AT_REMOVEDIR);
    }
}

void TrashDirectory::removeFoldersMadeIfEmpty() const {
    made_.removeIfEmpty();
}

TrashDirectoryOpening TrashDirectory::openContents(const FileDescriptor& folder, std::string path, uid_t uid,
                                                   MadeFolders* made) {
    const auto fail = [made](LocalizedText reason) -> TrashDirectoryOpening {
        if (made) {
            made->removeIfEmpty();
        }
        return reason;
    };
    for (const bool isFiles : {true, false}) {
        const char* name = isFiles ? "files" : "info";
        const FolderMaking making = makeFolder(folder, name);
        if (making == FolderMaking::failed) {
            return fail(trash_reason::trashNotMade(joinPath(path, name)));
        }
        if (made && making == FolderMaking::made) {
            if (!made->trash.isOpen()) {
                made->trash = duplicate(folder);
            }
            (isFiles ? made->files : made->info) = true;
        }
    }
    auto files = openOwnFolder(folder, "files", uid, kSyncedFolderFlags);
    auto info = openOwnFolder(folder, "info", uid, kSyncedFolderFlags);
    if (!files || !info) {
        return fail(trash_reason::trashUnusable(path));
    }
    return TrashDirectory(std::move(path), std::move(*files), std::move(*info),
                          made ? std::move(*made) : MadeFolders{});
}

TrashDirectoryOpening TrashDirectory::openHome(const FileDescriptor& dataHome,
                                               const std::string& dataHomePath, uid_t uid) {
    std::string path = joinPath(dataHomePath, "Trash");
    if (makeFolder(dataHome, "Trash") == FolderMaking::failed) {
        return trash_reason::trashNotMade(path);
    }
    const auto trash = openOwnFolder(dataHome, "Trash", uid);
    if (!trash) {
        return trash_reason::trashUnusable(path);
    }
    return openContents(*trash, std::move(path), uid, nullptr);
}

TrashDirectoryOpening TrashDirectory::openOnDevice(const FileDescriptor& top, const std::string& topPath,
                                                   uid_t uid) {
    const std::string uidText = std::to_string(uid);
    // The Trash folder `name` of `holder`, opened; with what this opening made of it remembered in
    // `made`. Absent when it is not our own folder (a link, not a folder, not ours).
    const auto openMade = [uid](const FileDescriptor& holder, const std::string& name, FolderMaking making,
                                MadeFolders& made) {
        if (making == FolderMaking::made) {
            made.holder = duplicate(holder);
            made.name = name;
        }
        auto folder = openOwnFolder(holder, name.c_str(), uid);
        if (!folder) {
            made.removeIfEmpty();
        }
        return folder;
    };

    // An administrator's shared ".Trash" counts only as a real sticky folder, so that no user can
    // swap another user's Trash away inside it.
    FileDescriptor shared(Watched::openat(top.get(), ".Trash", kFolderFlags));
    struct stat st {};
    if (shared.isOpen() && Watched::fstatat(shared.get(), "", &st, AT_EMPTY_PATH) == 0 &&
        S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        MadeFolders made;
        const FolderMaking making = makeFolder(shared, uidText.c_str());
        if (making != FolderMaking::failed) {
            if (const auto own = openMade(shared, uidText, making, made)) {
                // When it is not usable, what it made is gone again, "$uid" too (openContents).
                auto opening = openContents(*own, joinPath(topPath, ".Trash/" + uidText), uid, &made);
                if (std::holds_alternative<TrashDirectory>(opening)) {
                    return opening;
                }
            }
        }
    }

    const std::string name = ".Trash-" + uidText;
    std::string path = joinPath(topPath, name);
    const FolderMaking making = makeFolder(top, name.c_str());
    if (making == FolderMaking::failed) {
        return trash_reason::noTrashOnDevice(topPath);
    }
    MadeFolders made;
    const auto own = openMade(top, name, making, made);
    if (!own) {
        return trash_reason::trashUnusable(path);
    }
    return openContents(*own, std::move(path), uid, &made);
}

std::variant<TrashDirectory::ClaimedName, LocalizedText> TrashDirectory::claimName(
    const std::string& name, NameSearch& search, const std::string& itemPath, TrashNames* names) const {
    while (search.tries < kMaxNameAttempts) {
        const std::int64_t attempt = search.attempt++;
        ++search.tries;
        std::string candidate = trashCandidateName(name, attempt);
        std::string infoName = candidate + std::string(kTrashInfoSuffix);

        // The info file is the claim on the name: whoever creates it first owns the name.
        if (names) {
            names->countClaim();
        }
        FileDescriptor infoFile(Watched::openat(info_.get(), infoName.c_str(),
                                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (infoFile.isOpen()) {
            if (names) {
                names->taken(path_, name, attempt);
            }
            // An entry in files/ without an info file (another program's, or one a crash left) holds
            // the name too: one look passes it over before anything is written, synced or announced.
            if (isTaken(candidate)) {
                (void)Watched::unlinkat(info_.get(), infoName.c_str(), 0);
                continue;
            }
            return ClaimedName{std::move(candidate), std::move(infoName), std::move(infoFile)};
        }
        const int claimError = errno;
        if (claimError != EEXIST) {
            return isPermissionError(claimError) ? trash_reason::trashUnusable(path_)
                                                 : trash_reason::moveFailed(itemPath, claimError);
        }
        if (names) {
            // Read the Trash's names once, at its first taken name, instead of probing one name
            // after another.
            names->taken(path_, name, attempt);
            if (!names->hasRead(path_)) {
                names->read(path_, info_);
            }
            search.attempt = names->firstAttempt(path_, name);
        }
    }
    return trash_reason::noFreeName(itemPath);
}

bool TrashDirectory::isTaken(const std::string& name) const {
    struct stat st {};
    return Watched::fstatat(files_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<int> TrashDirectory::writeInfo(ClaimedName& claim, const std::string& content,
                                             const FileSystemCalls& calls) const {
    // A short write to a new regular file only happens when the disk is full.
    const ssize_t written = calls.write(claim.infoFile.get(), content.data(), content.size());
    if (written != static_cast<ssize_t>(content.size())) {
        const int error = written < 0 ? errno : ENOSPC;
        (void)claim.infoFile.close();
        return error;
    }
    // The record must be on the disk, its name in the folder included, before anything names it or
    // the item moves: after a power loss an item in "files" with an empty or missing info file can
    // neither be put back nor be found by the journal's check.
    if (calls.fsync(claim.infoFile.get()) != 0) {
        const int error = errno;
        (void)claim.infoFile.close();
        return error;
    }
    if (const int closeError = claim.infoFile.close(); closeError != 0) {
        return closeError;
    }
    if (calls.fsync(info_.get()) != 0) {
        return errno;
    }
    return std::nullopt;
}

void TrashDirectory::release(const ClaimedName& claim) const {
    (void)Watched::unlinkat(info_.get(), claim.infoName.c_str(), 0);
}

TrashResult TrashDirectory::moveIn(const FileDescriptor& parent, const std::string& name,
                                   const std::string& itemPath, const std::string& infoPath,
                                   const FileIdentity& expected, Date deletionDate,
                                   const FileSystemCalls& calls, const TrashMoveHooks& hooks) const {
    const std::string content = trashInfoText(infoPath, deletionDate);
    NameSearch search{hooks.names ? hooks.names->firstAttempt(path_, name) : 1};
    while (true) {
        auto claimed = claimName(name, search, itemPath, hooks.names);
        if (auto* refusal = std::get_if<LocalizedText>(&claimed)) {
            return TrashResult::refused(std::move(*refusal));
        }
        ClaimedName& claim = std::get<ClaimedName>(claimed);
        const auto giveUp = [&](LocalizedText reason) {
            release(claim);
            return TrashResult::refused(std::move(reason));
        };
        if (const auto error = writeInfo(claim, content, calls)) {
            return giveUp(trash_reason::moveFailed(itemPath, *error));
        }
        if (hooks.beforeRename && !hooks.beforeRename(path_, claim.name)) {
            return giveUp(trash_reason::notRecorded(itemPath));
        }

        // The identity is read again through the parent's descriptor at the last moment.
        int error = 0;
        const auto current = identityAt(parent, name, error);
        if (!current) {
            return giveUp(error == ENOENT ? trash_reason::missing(itemPath)
                                          : trash_reason::unreadable(itemPath, error));
        }
        if (!isSameObject(expected, *current)) {
            return giveUp(trash_reason::identityChanged(itemPath));
        }

        if (const int renameError = renameWithoutReplacing(parent, name, files_, claim.name, expected.kind,
                                                           calls, hooks.renameRefusals);
            renameError != 0) {
            switch (renameError) {
                // An entry without an info file took the name in files/ since the look; the next name.
                case EEXIST: release(claim); continue;
                // Handed to a file system that did not answer in time, or given up on a stop while it
                // was out: the rename may still happen, so the name and its info file stay for it.
                case ETIMEDOUT:
                case ECANCELED:
                    return TrashResult::pending(trash_reason::moveFailed(itemPath, renameError),
                                                joinPath(path_, "files/" + claim.name));
                case EXDEV: return giveUp(trash_reason::crossDevice(itemPath));
                case ENOENT: return giveUp(trash_reason::missing(itemPath));
                default: return giveUp(trash_reason::moveFailed(itemPath, renameError));
            }
        }
        // The move is done whatever the sync says; a failing device loses it only with the rest.
        (void)calls.fsync(files_.get());
        return verifyMoved(parent, name, claim, expected, itemPath, calls, hooks.renameRefusals);
    }
}

TrashResult TrashDirectory::verifyMoved(const FileDescriptor& parent, const std::string& name,
                                        const ClaimedName& claim, const FileIdentity& expected,
                                        const std::string& itemPath, const FileSystemCalls& calls,
                                        NoReplaceRefusals* refusals) const {
    // Between the check and the rename another entry may have taken the item's place; what was moved
    // must be the item that was checked.
    int error = 0;
    const auto moved = identityAt(files_, claim.name, error);
    if (!moved && error == ETIMEDOUT) {
        // The rename was answered; what it moved cannot be read again in time.
        return TrashResult::moved(joinPath(path_, "files/" + claim.name));
    }
    if (!moved || !isSameObject(expected, *moved)) {
        if (renameWithoutReplacing(files_, claim.name, parent, name, moved ? moved->kind : expected.kind,
                                   calls, refusals) == 0) {
            release(claim);
        }
        // When it cannot go back, it stays in the Trash with its info file, so it can be restored.
        return TrashResult::refused(trash_reason::identityChanged(itemPath));
    }
    return TrashResult::moved(joinPath(path_, "files/" + claim.name));
}

}  // namespace tovra

/*
 * Reads the kernel's mount table from /proc/self/mountinfo into MountEntry records and answers
 * questions about it: which mount holds a path, which lie below it, which may not answer, and
 * which other mount points show the same folder. parseMountInfo cuts the text into lines and
 * parseLine picks the fields around the "-" separator, decoding the kernel's octal escapes. Most
 * lookups take a vector of entries in table order, where a later entry at a mount point hides an
 * earlier one. LazyTable reads the table at most once per object, from its watch when it has one.
 * deviceLabel maps a device number to a name in a folder of links to device nodes.
 */
#include "TovraCore/platform/MountTable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <map>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/MountTableWatch.hpp"
#include "TovraCore/platform/RegularFileRead.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra::MountTable {
namespace {

constexpr std::size_t kMaxMountInfoBytes = 16 * 1024 * 1024;

/// Decodes the kernel's "\ooo" escapes (space, tab, newline and backslash are written so).
std::string decodeOctalEscapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs three more characters after the backslash; a shorter tail is copied as
        // it is.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const auto digit = [&](std::size_t k) { return text[i + k] >= '0' && text[i + k] <= '7'; };
            // A first digit of at most 3 keeps the value within one byte (octal 377 is 255);
            // "\040", for example, gives 4*8 = 32, a space.
            if (text[i + 1] <= '3' && digit(1) && digit(2) && digit(3)) {
                decoded.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                                    (text[i + 3] - '0')));
                // Skips the three digits; the loop's own step skips the backslash.
                i += 3;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        // Runs of spaces are skipped, so no field is ever empty.
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        const auto end = line.find(' ');
        fields.push_back(line.substr(0, end));
        // The rest keeps its leading space, which the next round skips.
        line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    }
    return fields;
}

std::optional<MountEntry> parseLine(std::string_view line) {
    // "id parent major:minor root mountpoint options [optional fields...] - type source superoptions"
    const auto fields = splitFields(line);
    // The six fixed fields come first, so the search for "-" starts at the first optional field.
    // In "36 35 98:0 /mnt1 /mnt2 rw master:1 - ext3 /dev/root rw" the separator is field 7, the
    // type field 8 and the source field 9.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") {
        ++separator;
    }
    // The type and the source must both follow the separator, else the line is dropped.
    if (separator + 2 >= fields.size()) {
        return std::nullopt;
    }
    const std::string_view device = fields[2];
    const auto colon = device.find(':');
    MountEntry entry;
    const std::string_view id = fields[0];
    // The id and both halves of "major:minor" must parse to their end; a line with any trailing
    // character in them, or without a colon, is dropped.
    if (std::from_chars(id.data(), id.data() + id.size(), entry.id).ptr != id.data() + id.size() ||
        colon == std::string_view::npos ||
        std::from_chars(device.data(), device.data() + colon, entry.major).ptr != device.data() + colon ||
        std::from_chars(device.data() + colon + 1, device.data() + device.size(), entry.minor).ptr !=
            device.data() + device.size()) {
        return std::nullopt;
    }
    entry.root = decodeOctalEscapes(fields[3]);
    entry.mountPoint = decodeOctalEscapes(fields[4]);
    entry.fileSystemType = std::string(fields[separator + 1]);
    entry.source = decodeOctalEscapes(fields[separator + 2]);
    // The root is kept whatever it is: the mount is in the way of a folder that holds it all the same.
    if (!entry.mountPoint.starts_with('/')) {
        return std::nullopt;
    }
    return entry;
}

/// Whether two entries are mounts of one file system.
bool isOnDeviceOf(const MountEntry& entry, const MountEntry& other) {
    // Mounts are taken as one file system when their device numbers match.
    return entry.major == other.major && entry.minor == other.minor;
}

/// `path` (held by `folder`) relative to `folder`: "" for the folder itself, else "/" and the rest.
std::string_view pathBelow(std::string_view path, std::string_view folder) {
    if (path == folder) {
        return {};
    }
    // Example: path "/a/b" in folder "/a" gives "/b"; in "/" the path itself is the rest.
    return folder == "/" ? path : path.substr(folder.size());
}

/// `folder` followed by `rest` ("" or "/" and a relative path).
std::string joined(const std::string& folder, std::string_view rest) {
    if (rest.empty()) {
        return folder;
    }
    // Leaving out "/" avoids a doubled slash: "/" with "/x" gives "/x".
    return (folder == "/" ? std::string() : folder) + std::string(rest);
}

}  // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (auto entry = parseLine(text.substr(0, end))) {
            entries.push_back(std::move(*entry));
        }
        // A last line without a newline is parsed too.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return entries;
}

std::vector<MountEntry> readMountInfo() {
    int error = 0;
    // The error is dropped: a failure gives an empty vector.
    return readMountTable(error).value_or(std::vector<MountEntry>{});
}

std::optional<std::vector<MountEntry>> readMountTable(int& error) {
    // O_NONBLOCK and O_NOCTTY keep the open from stalling or taking a terminal should the path
    // name something other than the proc file.
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    const auto text = readRegularFile(fd, kMaxMountInfoBytes);
    ::close(fd);
    auto entries = text ? parseMountInfo(*text) : std::vector<MountEntry>{};
    // A table that parses to no entries, whether unread or empty, is reported as a failure with
    // EIO, so a returned table is never empty.
    if (entries.empty()) {
        error = EIO;
        return std::nullopt;
    }
    return entries;
}

bool hasMountAtOrBelow(std::string_view canonicalPath, const std::vector<MountEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const MountEntry& entry) { return isAtOrBelow(entry.mountPoint, canonicalPath); });
}

std::optional<MountEntry> entryHolding(const std::string& canonicalPath,
                                       const std::vector<MountEntry>& entries) {
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : entries) {
        // The longest mount point holding the path wins; with ">=" a later entry at the same point
        // replaces an earlier one, as the later mount hides it.
        if (isAtOrBelow(canonicalPath, entry.mountPoint) &&
            (best == nullptr || entry.mountPoint.size() >= best->mountPoint.size())) {
            best = &entry;
        }
    }
    return best ? std::optional<MountEntry>(*best) : std::nullopt;
}

bool mayNotAnswer(std::string_view fileSystemType) {
    // "fuse", "fuseblk" and every "fuse.<server>" are answered by a program that may hang.
    static constexpr auto kMayNotAnswer = std::to_array<std::string_view>(
        {"nfs",    "nfs4", "cifs",  "smb3",      "smbfs",  "ncpfs",    "ceph",
         "9p",     "afs",  "coda",  "glusterfs", "lustre", "orangefs", "pvfs2",
         "beegfs", "gpfs", "ocfs2", "gfs2",      "davfs",  "sshfs",    "autofs", "virtiofs", "vboxsf",
         "prl_fs", "vmhgfs"});
    return fileSystemType == "fuse" || fileSystemType == "fuseblk" || fileSystemType.starts_with("fuse.") ||
           std::find(kMayNotAnswer.begin(), kMayNotAnswer.end(), fileSystemType) != kMayNotAnswer.end();
}

std::vector<std::string> mountPointsThatMayNotAnswerBelow(std::string_view path,
                                                          const std::vector<MountEntry>& entries) {
    // The last entry listed at each mount point below the path: the one mounted over the others.
    std::map<std::string_view, const MountEntry*> visible;
    for (const MountEntry& entry : entries) {
        // Only mount points strictly below the path count.
        if (entry.mountPoint != path && isAtOrBelow(entry.mountPoint, path)) {
            // The last entry at each point is kept, and the map orders the result by mount point
            // text.
            visible.insert_or_assign(entry.mountPoint, &entry);
        }
    }
    std::vector<std::string> mountPoints;
    for (const auto& [mountPoint, entry] : visible) {
        if (mayNotAnswer(entry->fileSystemType)) {
            mountPoints.emplace_back(mountPoint);
        }
    }
    return mountPoints;
}

std::vector<const MountEntry*> entriesThatMayNotAnswerOnTheWay(std::string_view path,
                                                              const std::vector<MountEntry>& entries) {
    std::vector<const MountEntry*> onTheWay;
    for (const MountEntry& entry : entries) {
        // Only mounts whose point holds the path lie on its way.
        if (!isAtOrBelow(path, entry.mountPoint)) {
            continue;
        }
        // A later mount on the same point hides the earlier one, whatever its file system.
        std::erase_if(onTheWay, [&](const MountEntry* seen) { return seen->mountPoint == entry.mountPoint; });
        onTheWay.push_back(&entry);
    }
    // Filtering after the hiding drops a may-not-answer mount that a later mount of another kind
    // covers.
    std::erase_if(onTheWay, [](const MountEntry* entry) { return !mayNotAnswer(entry->fileSystemType); });
    // Shortest mount point first, from "/" towards the path; equal lengths keep table order.
    std::stable_sort(onTheWay.begin(), onTheWay.end(), [](const MountEntry* a, const MountEntry* b) {
        return a->mountPoint.size() < b->mountPoint.size();
    });
    return onTheWay;
}

std::vector<std::string> pathsReaching(const std::string& canonicalPath,
                                       const std::vector<MountEntry>& entries) {
    std::vector<std::string> paths{canonicalPath};
    const auto holder = entryHolding(canonicalPath, entries);
    // Without a holder, or when the holder has no path root, only `canonicalPath` itself is
    // returned.
    if (!holder || !holder->hasPathRoot()) {
        return paths;
    }
    // Where the folder lies in its file system, whichever mount shows it.
    const std::string inFileSystem = joined(holder->root, pathBelow(canonicalPath, holder->mountPoint));
    for (const MountEntry& entry : entries) {
        // Only mounts of the same file system whose root holds the folder's place in it can show
        // the folder.
        if (!isOnDeviceOf(entry, *holder) || !entry.hasPathRoot() || !isAtOrBelow(inFileSystem, entry.root)) {
            continue;
        }
        std::string path = joined(entry.mountPoint, pathBelow(inFileSystem, entry.root));
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

MountsInto mountsInto(const std::string& canonicalPath, const std::vector<MountEntry>& entries) {
    MountsInto into;
    const auto holder = entryHolding(canonicalPath, entries);
    if (!holder) {
        return into;
    }
    const std::vector<std::string> reaching = pathsReaching(canonicalPath, entries);
    const std::optional<std::string> inFileSystem =
        holder->hasPathRoot()
            ? std::optional(joined(holder->root, pathBelow(canonicalPath, holder->mountPoint)))
            : std::nullopt;
    const auto isListed = [&](const std::string& mountPoint) {
        return std::find(into.mountedInside.begin(), into.mountedInside.end(), mountPoint) !=
                   into.mountedInside.end() ||
               std::find(into.showingIt.begin(), into.showingIt.end(), mountPoint) != into.showingIt.end();
    };
    for (const MountEntry& entry : entries) {
        // An automount point shows nothing until it is mounted, and a look at it would mount it.
        if (entry.fileSystemType == "autofs" || entry.mountPoint == canonicalPath ||
            isListed(entry.mountPoint)) {
            continue;
        }
        // A mount of the folder's file system whose root lies within the folder shows part of the
        // folder at another place.
        const bool showsIt = inFileSystem && isOnDeviceOf(entry, *holder) && entry.hasPathRoot() &&
                             isAtOrBelow(entry.root, *inFileSystem);
        const bool isInside = std::any_of(reaching.begin(), reaching.end(), [&](const std::string& path) {
            return entry.mountPoint != path && isAtOrBelow(entry.mountPoint, path);
        });
        // A mount that shows the folder is listed there even when it also lies inside one of the
        // reaching paths.
        if (showsIt) {
            into.showingIt.push_back(entry.mountPoint);
        } else if (isInside) {
            into.mountedInside.push_back(entry.mountPoint);
        }
    }
    return into;
}

std::optional<std::string> mountPointHolding(const std::string& path) {
    const auto canonical = FS::canonicalPath(path);
    if (!canonical) {
        return std::nullopt;
    }
    const auto entry = entryHolding(*canonical, readMountInfo());
    return entry ? std::optional<std::string>(entry->mountPoint) : std::nullopt;
}

std::vector<std::string> pathsShowing(const std::string& path) {
    const auto real = FS::canonicalPath(path);
    const auto identity = real ? FS::identity(*real) : std::nullopt;
    if (!identity) {
        return {};
    }
    std::vector<std::string> paths;
    // Each reaching path is kept only when it names the same object as the folder, by identity.
    for (std::string& reaching : pathsReaching(*real, readMountInfo())) {
        // A path below a mount point that something is mounted over leads elsewhere.
        if (const auto seen = FS::identity(reaching); seen && isSameObject(*identity, *seen)) {
            paths.push_back(std::move(reaching));
        }
    }
    return paths;
}

std::optional<std::uint64_t> LazyTable::idHolding(const std::string& canonicalPath) {
    // The table is read on the first call only; later calls reuse it, a failed read included.
    if (!read_) {
        int error = 0;
        // With a watch the entries come from it and may be null after an error; without one an
        // unreadable table becomes an empty vector, so the lookup finds no holder.
        entries_ = watch_ != nullptr ? watch_->entries(error)
                                     : std::make_shared<const std::vector<MountEntry>>(readMountInfo());
        read_ = true;
    }
    if (!entries_) {
        return std::nullopt;
    }
    const auto entry = entryHolding(canonicalPath, *entries_);
    return entry ? std::optional<std::uint64_t>(entry->id) : std::nullopt;
}

std::string decodeLabelName(std::string_view name) {
    std::string decoded;
    decoded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // "\xHH" escapes take four characters; "my\x20disk", for example, gives "my disk".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            unsigned int byte = 0;
            const std::string_view digits = name.substr(i + 2, 2);
            // When the two characters are not both hex digits, the backslash is copied as it is.
            if (std::from_chars(digits.data(), digits.data() + 2, byte, 16).ptr == digits.data() + 2) {
                decoded.push_back(static_cast<char>(byte));
                i += 3;
                continue;
            }
        }
        decoded.push_back(name[i]);
    }
    return decoded;
}

std::optional<std::string> deviceLabel(unsigned int major, unsigned int minor,
                                       const std::string& labelFolder) {
    const dev_t device = makedev(major, minor);
    for (const std::string& name : FS::contentsOfDirectory(labelFolder)) {
        // The entries are links to the device nodes; follow them.
        struct stat st {};
        // stat follows the link to its device node; the first block device in listing order with
        // the given device number gives the name.
        if (::stat((labelFolder + "/" + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
            st.st_rdev == device) {
            return decodeLabelName(name);
        }
    }
    return std::nullopt;
}

}  // namespace tovra::MountTable

#include "app/platform/OtherUsersHome.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/platform/AutostartLoginItem.hpp"

namespace tovra::app {
namespace {

/// At most how many characters of a user's name are shown.
constexpr std::size_t kMaxUserNameCharacters = 64;

/// The XDG variables of the folders `foldersWrittenInto` names.
constexpr const char* kFolderVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                            "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};

/// The owner of `path` (through links), else of the nearest folder above it that can be looked at.
std::optional<uid_t> ownerOfWhereItLies(std::string path) {
    while (true) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            return st.st_uid;
        }
        if (path == "/") {
            return std::nullopt;
        }
        path = FS::parentPath(path);
    }
}

std::optional<passwd> passwordEntry(uid_t uid, std::vector<char>& buffer) {
    passwd entry{};
    passwd* result = nullptr;
    buffer.resize(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace

std::vector<std::string> foldersWrittenInto(const std::string& home, const EnvironmentValue& value) {
    const std::optional<std::string> dataHomeValue = value("XDG_DATA_HOME");
    const std::string dataHome = dataHomePathFor(dataHomeValue, home);
    const std::string configHome = xdgBaseFolder(value("XDG_CONFIG_HOME"), home + "/.config");
    std::vector<std::string> folders{home,
                                     configHome,
                                     AutostartLoginItem::autostartFolderFor(value("XDG_CONFIG_HOME"), home),
                                     dataHome,
                                     dataFolderPathFor(dataHomeValue, home),
                                     dataHome + "/Trash",
                                     xdgBaseFolder(value("XDG_CACHE_HOME"), home + "/.cache"),
                                     xdgBaseFolder(value("XDG_STATE_HOME"), home + "/.local/state")};
    if (const auto runtime = value("XDG_RUNTIME_DIR"); runtime && runtime->starts_with('/')) {
        folders.push_back(*runtime);
    }
    return folders;
}

std::optional<OtherUsersFolder> otherUsersFolderForRoot(uid_t effectiveUser,
                                                        const std::vector<std::string>& folders) {
    if (effectiveUser != 0) {
        return std::nullopt;
    }
    for (const std::string& folder : folders) {
        if (!folder.starts_with('/')) {
            continue;
        }
        if (const auto owner = ownerOfWhereItLies(folder); owner && *owner != 0) {
            return OtherUsersFolder{folder, *owner};
        }
    }
    return std::nullopt;
}

std::string userName(uid_t uid) {
    std::vector<char> buffer;
    const auto entry = passwordEntry(uid, buffer);
    if (!entry || entry->pw_name == nullptr || entry->pw_name[0] == '\0') {
        return std::to_string(uid);
    }
    // The database's text, shown in a sentence: cut as every outside text is.
    return boundedText(FS::replacingInvalidUtf8(entry->pw_name), kMaxUserNameCharacters);
}

void leaveOtherUsersFolders(const std::string& home) {
    // The display's library reads its key from the home when XAUTHORITY does not name one: read it
    // there still, never written.
    if (std::getenv("XAUTHORITY") == nullptr) {
        ::setenv("XAUTHORITY", (home + "/.Xauthority").c_str(), 1);
    }
    for (const char* name : kFolderVariables) {
        ::unsetenv(name);
    }
    std::vector<char> buffer;
    const auto root = passwordEntry(0, buffer);
    const bool hasHome = root && root->pw_dir != nullptr && root->pw_dir[0] == '/';
    ::setenv("HOME", hasHome ? root->pw_dir : "/root", 1);
}

}  // namespace tovra::app

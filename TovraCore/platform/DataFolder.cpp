/*
 * Finds the home and data folders and creates private folders. The pure functions take the
 * XDG_DATA_HOME value and the home folder as arguments, so dataFolderPath only adds the
 * environment and password-database lookups.
 */
#include "TovraCore/platform/DataFolder.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/UserFolders.hpp"

namespace tovra {

std::string homeFolder() {
    // Written once as one slash between names, so that every folder made from it is in plain form.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return withSingleSlashes(home);
    }
    // A fixed 16 KiB buffer: an entry that does not fit makes getpwuid_r fail, and the result
    // falls back to "/".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return withSingleSlashes(result->pw_dir);
    }
    return "/";
}

std::string dataHomePathFor(const std::optional<std::string>& xdgDataHome, const std::string& home) {
    return xdgBaseFolder(xdgDataHome, home + "/.local/share");
}

std::string dataFolderPathFor(const std::optional<std::string>& xdgDataHome, const std::string& home) {
    return dataHomePathFor(xdgDataHome, home) + "/tovra";
}

std::string dataFolderPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return dataFolderPathFor(xdg ? std::optional<std::string>(xdg) : std::nullopt, homeFolder());
}

bool ensurePrivateFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        // Parents are made first, recursively; their result is not checked, since the mkdir below
        // fails anyway when a parent is missing. For /a/b/c with only /a present, /a/b is made,
        // then /a/b/c.
        ensurePrivateFolder(path.substr(0, slash));
    }
    // EEXIST is accepted because the folder may appear between the stat and the mkdir; the final
    // stat then checks that it is a folder.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tovra

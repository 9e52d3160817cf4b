/*
 * Finds the core resource bundle from this process's executable path. The candidate and search
 * functions take their folders as arguments, so they work without the process path; only
 * coreResourceBundle ties them to this executable and caches the answer.
 */
#include "TovraCore/model/CoreResourceBundle.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "TovraCore/platform/ProcFS.hpp"

namespace tovra {
namespace {

std::string executableFolder() {
    const std::string path = ProcFS::ownExecutablePath().value_or("");
    const auto slash = path.find_last_of('/');
    // The folder is everything before the last slash; an executable directly under the root, such
    // as "/tovra", yields "/" rather than an empty string. An unknown path or one without a slash
    // yields an empty string.
    return slash == std::string::npos ? std::string{} : path.substr(0, slash == 0 ? 1 : slash);
}

ResourceBundle lookUpOrStop() {
    const std::string folder = executableFolder();
    // An empty folder skips the search, so it is never turned into relative candidates such as
    // "/../share/tovra".
    auto bundle = folder.empty() ? std::nullopt : findCoreBundle(coreBundleCandidates(folder));
    if (!bundle) {
        std::fputs("unable to find bundle named TovraCore_TovraCore\n", stderr);
        std::abort();
    }
    return *bundle;
}

}  // namespace

std::vector<std::string> coreBundleCandidates(const std::string& executableFolder) {
    return {executableFolder, executableFolder + "/../share/tovra"};
}

std::optional<ResourceBundle> findCoreBundle(const std::vector<std::string>& candidateFolders) {
    for (const auto& folder : candidateFolders) {
        const std::string path = folder + "/" + std::string(kCoreBundleName);
        // stat follows symbolic links, so a link counts when the folder it names is a directory
        // that passes the write check.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
            return ResourceBundle{path};
        }
    }
    return std::nullopt;
}

const ResourceBundle& coreResourceBundle() {
    // A function-local static is initialised once, and concurrent first callers wait for it.
    static const ResourceBundle bundle = lookUpOrStop();
    return bundle;
}

}  // namespace tovra

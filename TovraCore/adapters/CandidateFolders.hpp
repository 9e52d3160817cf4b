#pragma once

#include <string>
#include <vector>

namespace tovra {

/// One entry of a listed folder that may become a finding's path.
struct CandidateFolder {
    std::string name;
    /// The listed folder + "/" + `name`.
    std::string path;

    friend bool operator==(const CandidateFolder&, const CandidateFolder&) = default;
};

/// The entries of `folder` that are directories by `lstat` (a link to a folder is none), in
/// ascending name order. Names that are not valid UTF-8 are left out: they can be neither a
/// finding's path nor a stored text. Empty when the folder is missing or cannot be listed.
[[nodiscard]] std::vector<CandidateFolder> candidateFolders(const std::string& folder);

}  // namespace tovra

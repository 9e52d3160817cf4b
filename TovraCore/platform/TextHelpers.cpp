#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {

std::string_view trimmed(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

std::string withSingleSlashes(std::string_view path) {
    std::string single;
    single.reserve(path.size());
    for (const char c : path) {
        if (c != '/' || !single.ends_with('/')) {
            single += c;
        }
    }
    return std::string(withoutTrailingSlashes(single));
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder == "/" ? std::string_view() : folder);
    path.reserve(path.size() + 1 + name.size());
    path += '/';
    path += name;
    return path;
}

std::string leadingComponents(std::string_view path, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        end = path.find('/', end + 1);
        if (end == std::string_view::npos) {
            return std::string(path);
        }
    }
    return count == 0 ? std::string("/") : std::string(path.substr(0, end));
}

}  // namespace tovra

#include "app/model/PathText.hpp"

#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra::app::PathText {
namespace {

/// Whether a path may begin right after `c`. A slash counts: "//home/al" and "file:///home/al" name
/// the home folder too.
bool opensPath(char c) {
    return isSpace(c) || std::string_view("/\"'`([{<=:,").find(c) != std::string_view::npos;
}

/// Whether the path ends, or goes on into the folder, at `at` of `text`.
bool endsOrEntersPath(std::string_view text, std::size_t at) {
    if (at == text.size()) {
        return true;
    }
    const char c = text[at];
    if (c == '/' || isSpace(c) || std::string_view("\"'`)]}>").find(c) != std::string_view::npos) {
        return true;
    }
    // Sentence punctuation, when nothing of a name follows it.
    return std::string_view(".,;:!?").find(c) != std::string_view::npos &&
           (at + 1 == text.size() || isSpace(text[at + 1]));
}

}  // namespace

std::string abbreviatingHome(std::string_view path, std::string_view home) {
    home = withoutTrailingSlashes(home);
    if (home.empty() || home == "/" || !path.starts_with(home)) {
        return std::string(path);
    }
    const std::string_view rest = path.substr(home.size());
    if (rest.empty()) {
        return "~";
    }
    if (rest.front() != '/') {
        return std::string(path);
    }
    return "~" + std::string(rest);
}

std::string abbreviatingHomeInText(std::string_view text, std::string_view home) {
    home = withoutTrailingSlashes(home);
    if (home.empty() || home == "/") {
        return std::string(text);
    }
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = text.find(home); at != std::string_view::npos; at = text.find(home, at + 1)) {
        const std::size_t end = at + home.size();
        if ((at == 0 || opensPath(text[at - 1])) && endsOrEntersPath(text, end)) {
            result.append(text.substr(copied, at - copied)).append("~");
            copied = end;
            at = end - 1;
        }
    }
    return result.append(text.substr(copied));
}

}  // namespace tovra::app::PathText

#include "app/model/PathText.hpp"

#include <algorithm>

#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra::app::PathText {
namespace {

/// The forms that can lead a path, longest first, so that the most particular one wins.
std::vector<std::string_view> usableForms(const std::vector<std::string>& homes) {
    std::vector<std::string_view> forms;
    for (const std::string& home : homes) {
        const std::string_view form = withoutTrailingSlashes(home);
        if (!form.empty() && form != "/") {
            forms.push_back(form);
        }
    }
    std::stable_sort(forms.begin(), forms.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    return forms;
}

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

std::optional<std::string_view> restAfterHome(std::string_view path, const std::vector<std::string>& homes) {
    for (const std::string_view home : usableForms(homes)) {
        if (path.starts_with(home) && (path.size() == home.size() || path[home.size()] == '/')) {
            return path.substr(home.size());
        }
    }
    return std::nullopt;
}

std::string abbreviatingHome(std::string_view path, const std::vector<std::string>& homes) {
    const auto rest = restAfterHome(path, homes);
    return rest ? "~" + std::string(*rest) : std::string(path);
}

std::string abbreviatingHomeInText(std::string_view text, const std::vector<std::string>& homes) {
    const std::vector<std::string_view> forms = usableForms(homes);
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (at > 0 && !opensPath(text[at - 1])) {
            continue;
        }
        const auto form = std::find_if(forms.begin(), forms.end(), [&](std::string_view home) {
            return text.substr(at).starts_with(home) && endsOrEntersPath(text, at + home.size());
        });
        if (form != forms.end()) {
            result.append(text.substr(copied, at - copied)).append("~");
            copied = at + form->size();
            at = copied - 1;
        }
    }
    return result.append(text.substr(copied));
}

LocalizedText withPathsFromHome(LocalizedText text, const std::vector<std::string>& homes) {
    for (std::string& arg : text.args) {
        arg = abbreviatingHome(arg, homes);
    }
    return text;
}

}  // namespace tovra::app::PathText

#include "app/model/PathText.hpp"

#include <algorithm>
#include <string_view>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/TextInPlace.hpp"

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

std::string abbreviatingHome(std::string_view path, const std::vector<std::string>& homes,
                             std::size_t limit) {
    const auto rest = restAfterHome(path, homes);
    if (!rest) {
        return boundedText(path, limit);
    }
    if (limit < 2) {
        // Room for the "~" alone, or for the "…" alone.
        return rest->empty() && limit == 1 ? std::string("~") : boundedText(path, limit);
    }
    // The rest begins with "/" (or is empty), so the "~" is a grapheme of its own.
    return "~" + boundedText(*rest, limit - 1);
}

QString shownPath(std::string_view path, const std::vector<std::string>& homes) {
    return pathInPlace(
        withBidiControlsShown(QString::fromStdString(abbreviatingHome(path, homes, kValueCharacters))));
}

QString shownWholePath(std::string_view path) {
    return pathInPlace(boundedValue(path));
}

namespace {

constexpr std::string_view kEllipsis = "\u2026";

/// `abbreviatingHomeInText`; with `cutBefore`, a text that ends in "…" where it was cut, which may have
/// cut a form of the home inside: such a part, right before the "…", is written "~" too.
std::string writtenFromHome(std::string_view text, const std::vector<std::string>& homes, bool cutBefore) {
    const std::vector<std::string_view> forms = usableForms(homes);
    const std::string_view cutPart = cutBefore && text.ends_with(kEllipsis)
                                         ? text.substr(0, text.size() - kEllipsis.size())
                                         : std::string_view();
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
            continue;
        }
        // Two characters of a form are enough to hide: less of it tells nothing of whose home it is.
        const std::string_view tail = at < cutPart.size() ? cutPart.substr(at) : std::string_view();
        if (tail.size() >= 2 && std::any_of(forms.begin(), forms.end(),
                                            [&](std::string_view home) { return home.starts_with(tail); })) {
            return result.append(text.substr(copied, at - copied)).append("~").append(kEllipsis);
        }
    }
    return result.append(text.substr(copied));
}

}  // namespace

std::string abbreviatingHomeInText(std::string_view text, const std::vector<std::string>& homes) {
    return writtenFromHome(text, homes, false);
}

std::string abbreviatingHomeInText(std::string_view text, const std::vector<std::string>& homes,
                                   std::size_t limit) {
    // Cut first, far enough past the limit that without a form of the home the cut falls as it would in
    // the whole text; with forms, written shorter, the text may end sooner, in its own "…".
    return boundedText(writtenFromHome(boundedText(text, limit + kPartLookahead), homes, true), limit);
}

namespace {

/// Whether an argument, written from the home, names a path.
bool namesPath(std::string_view argument) {
    return argument.starts_with('/') || argument == "~" || argument.starts_with("~/");
}

/// A text's key and arguments as they are shown: each cut, its bidirectional controls shown.
std::string shownPart(std::string_view part, std::size_t limit) {
    return withBidiControlsShown(QString::fromStdString(boundedText(part, limit))).toStdString();
}

}  // namespace

QString lineFromHome(const LocalizedText& text, const std::vector<std::string>& homes) {
    // The parts are shown before the text is put together, so that the marks that keep a path's names
    // in place are the only bidirectional controls in it.
    LocalizedText shown =
        withPartsCut(text, kLineCharacters, [&homes](std::string_view arg, std::size_t limit) {
            const std::string written = abbreviatingHome(arg, homes, limit);
            return namesPath(written)
                       ? pathInPlace(withBidiControlsShown(QString::fromStdString(written))).toStdString()
                       : shownPart(written, limit);
        });
    shown.key = shownPart(shown.key, kLineCharacters + kPartLookahead);
    return boundedLineInPlace(QString::fromStdString(Localizer::shared().string(shown)));
}

QString lineWithWholePaths(const LocalizedText& text) {
    return lineFromHome(text, {});
}

}  // namespace tovra::app::PathText

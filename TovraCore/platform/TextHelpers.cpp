#include "TovraCore/platform/TextHelpers.hpp"

#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace tovra {

std::string_view trimmed(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string leadingCharacters(std::string_view text, std::size_t count) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        breaks->setText(utext.get(), status);
    }
    if (U_FAILURE(status)) {
        return std::string(text.substr(0, count));  // ICU without its data: bytes are the best we can do
    }
    // Over UTF-8 text the iterator's boundaries are byte offsets.
    std::int32_t end = breaks->first();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t next = breaks->next();
        if (next == icu::BreakIterator::DONE) {
            return std::string(text);
        }
        end = next;
    }
    return std::string(text.substr(0, static_cast<std::size_t>(end)));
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

/*
 * Cuts UTF-8 text to a count of code points by counting lead bytes, keeping one place free for the
 * closing ellipsis.
 */
#include "app/model/BoundedText.hpp"

namespace tovra::app {

std::string boundedText(std::string_view utf8, std::size_t limit) {
    // A character never takes fewer bytes than one.
    if (utf8.size() <= limit) {
        return std::string(utf8);
    }
    // For limit 3 and "abcde": kept is 2, cut lands at byte 2, the fourth character returns "ab…".
    const std::size_t kept = limit == 0 ? 0 : limit - 1;
    std::size_t characters = 0;
    std::size_t cut = utf8.size();
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const bool startsCharacter = (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80;
        if (!startsCharacter) {
            continue;
        }
        if (characters == kept && cut == utf8.size()) {
            cut = at;
        }
        if (++characters > limit) {
            return std::string(utf8.substr(0, cut)) + "\u2026";
        }
    }
    // Reached when only multibyte characters made the bytes exceed limit.
    return std::string(utf8);
}

}  // namespace tovra::app

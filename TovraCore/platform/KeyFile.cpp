/*
 * Reads a key-file text line by line, keeping the Key=Value lines of one group in a map while each
 * header line switches that group on or off.
 */
#include "TovraCore/platform/KeyFile.hpp"

#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {

std::map<std::string, std::string> keyFileGroup(std::string_view text, std::string_view name) {
    std::map<std::string, std::string> entries;
    bool inGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline takes the rest of the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // A later header with the same name turns the group back on, and its entries are added
            // too.
            inGroup =
                line.size() == name.size() + 2 && line.back() == ']' && line.substr(1, name.size()) == name;
            continue;
        }
        const auto equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) {
            continue;
        }
        // emplace leaves an existing key alone, so the first value wins.
        entries.emplace(std::string(trimmed(line.substr(0, equals))),
                        std::string(trimmed(line.substr(equals + 1))));
    }
    return entries;
}

}  // namespace tovra

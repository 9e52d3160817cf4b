/*
 * Quotes a program path into a desktop-entry Exec= value, splits such a value back into arguments,
 * and rewrites keys of the main group line by line. execValue applies two escape layers: argument
 * quoting first, then string-level escaping. execArguments undoes them in the reverse order.
 * withMainGroupChanged copies the text unchanged except for the lines of the keys it changes. It
 * then inserts any missing keys after the first matching header.
 */
#include "app/platform/DesktopEntry.hpp"

#include <algorithm>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/KeyFile.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra::app::desktop_entry {
namespace {

constexpr std::string_view kMainGroup = "Desktop Entry";

/// Undoes the escapes of the string value type: "\s", "\n", "\t", "\r" and "\\". Any other backslash
/// stays as it is, for the quoting rules to read.
std::string unescapedString(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end is copied as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[i + 1]) {
            case 's': text += ' '; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case '\\': text += '\\'; break;
            // For any other escape only the backslash is written, and the loop continues without
            // skipping, so the next character is read on its own. For example, a backslash before
            // a quote stays for the quoting rules.
            default: text += '\\'; continue;
        }
        // Skips the escape's second character, which has already been written.
        ++i;
    }
    return text;
}

bool isQuotedEscape(char character) {
    return character == '"' || character == '`' || character == '$' || character == '\\';
}

// Each pair of percent signs becomes one, and a single one stays. For example, "a%%%b" gives
// "a%%b".
std::string withPercentsUndone(std::string_view argument) {
    std::string text;
    text.reserve(argument.size());
    for (std::size_t i = 0; i < argument.size(); ++i) {
        text += argument[i];
        if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') {
            ++i;
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> execValue(std::string_view program) {
    if (program.empty() || !FS::isValidUtf8(program)) {
        return std::nullopt;
    }
    // First layer: the path in double quotes, with each of the four quotable characters preceded
    // by a backslash.
    std::string quoted = "\"";
    for (const char character : program) {
        if (isQuotedEscape(character)) {
            quoted += '\\';
        }
        quoted += character;
    }
    quoted += '"';

    // Second layer, the string-level escape. For example, /a b"c first becomes "/a b\"c" and then
    // "/a b\\"c".
    std::string value;
    // Every character grows to at most two, so twice the size is always enough room.
    value.reserve(quoted.size() * 2);
    for (const char character : quoted) {
        switch (character) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\r': value += "\\r"; break;
            case '\t': value += "\\t"; break;
            case '%': value += "%%"; break;
            default: value += character;
        }
    }
    return value;
}

std::optional<std::vector<std::string>> execArguments(std::string_view value) {
    const std::string text = unescapedString(value);
    std::vector<std::string> arguments;
    std::string current;
    bool inWord = false;
    // Spaces and tabs end a word, and a quote may open in the middle of a word. For example, "a"b
    // c gives ab and c.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char character = text[i];
        if (character == ' ' || character == '\t') {
            if (inWord) {
                // Percent pairs are undone per word, after the quotes have been read.
                arguments.push_back(withPercentsUndone(current));
                current.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (character != '"') {
            current += character;
            continue;
        }
        // A quoted part runs to the next unescaped quote.
        bool closed = false;
        for (++i; i < text.size(); ++i) {
            // Inside quotes, a backslash escapes only the four quotable characters. Before any
            // other character it is kept as it stands.
            if (text[i] == '\\' && i + 1 < text.size() && isQuotedEscape(text[i + 1])) {
                current += text[++i];
            } else if (text[i] == '"') {
                closed = true;
                break;
            } else {
                current += text[i];
            }
        }
        if (!closed) {
            // A quote left open makes the whole value unreadable, rather than giving a partial
            // list of words.
            return std::nullopt;
        }
    }
    if (inWord) {
        arguments.push_back(withPercentsUndone(current));
    }
    // An empty or all-blank value gives an empty list, which autostartEntryStarts reads as
    // starting nothing.
    return arguments;
}

std::map<std::string, std::string> mainGroup(std::string_view text) {
    return keyFileGroup(text, kMainGroup);
}

std::optional<std::string> withMainGroupChanged(std::string_view text,
                                                const std::vector<KeyChange>& changes) {
    std::string changed;
    changed.reserve(text.size() + 256);
    // Marks which changes met an existing line, in any part of the group, so that only the others
    // are added.
    std::vector<bool> isPresent(changes.size(), false);
    // The offset in the output just past the first main-group header, where added keys go. It
    // stays empty when there is no such header, and then there is no result.
    std::optional<std::size_t> afterFirstHeader;
    // Added lines copy that header's line end: a header ending in "\r\n" gives "\r\n" to each
    // added key.
    std::string_view headerEnd = "\n";
    bool inGroup = false;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view whole =
            text.substr(0, newline == std::string_view::npos ? text.size() : newline + 1);
        text.remove_prefix(whole.size());
        // The line without its end ("\n", "\r\n" or none, at the end of the text).
        std::string_view line = whole.substr(0, whole.size() - (newline == std::string_view::npos ? 0 : 1));
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::string_view lineEnd = whole.substr(line.size());
        const std::string_view content = trimmed(line);
        if (content.starts_with('[')) {
            // Every header switches the state: a later "[Desktop Entry]" header starts changes
            // again, and any other header stops them. Only exactly that name, after trimming,
            // counts.
            inGroup = content.size() == kMainGroup.size() + 2 && content.ends_with(']') &&
                      content.substr(1, kMainGroup.size()) == kMainGroup;
            changed += whole;
            if (inGroup && !afterFirstHeader) {
                // A header on the last line with no line end gets a "\n", so that added keys start
                // on their own line.
                if (lineEnd.empty()) {
                    changed += '\n';
                }
                afterFirstHeader = changed.size();
                headerEnd = lineEnd.starts_with('\r') ? "\r\n" : "\n";
            }
            continue;
        }
        const auto equals = content.find('=');
        // Lines outside the group, comment lines and lines without "=" are copied as they are.
        if (!inGroup || content.starts_with('#') || equals == std::string_view::npos) {
            changed += whole;
            continue;
        }
        const std::string_view key = trimmed(content.substr(0, equals));
        const auto change = std::find_if(changes.begin(), changes.end(),
                                         [key](const KeyChange& candidate) { return candidate.key == key; });
        if (change == changes.end()) {
            changed += whole;
            continue;
        }
        isPresent[static_cast<std::size_t>(change - changes.begin())] = true;
        // The line is rebuilt from the change's key and value, so spaces around "=" and the old
        // value are dropped, but the line's own line end stays.
        changed.append(change->key).append("=").append(change->value).append(lineEnd);
    }
    if (!afterFirstHeader) {
        return std::nullopt;
    }
    std::string added;
    for (std::size_t index = 0; index < changes.size(); ++index) {
        if (changes[index].isAddedWhenMissing && !isPresent[index]) {
            added.append(changes[index].key).append("=").append(changes[index].value).append(headerEnd);
        }
    }
    // Added keys go in together at the remembered offset, even when the group has later parts.
    changed.insert(*afterFirstHeader, added);
    return changed;
}

}  // namespace tovra::app::desktop_entry

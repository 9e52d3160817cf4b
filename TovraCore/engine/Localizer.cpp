/*
 * Loads per-language string tables from the resource bundle and renders LocalizedText by key
 * lookup and placeholder filling. currentTable loads the table lazily after setLanguage clears the
 * cache. It falls back to the development language's table and then to an empty table, so
 * rendering always has a table. stringInLanguage loads a table for one call and leaves the cache
 * untouched. format is one pass that copies literal text and replaces each placeholder with its
 * argument.
 */
#include "TovraCore/engine/Localizer.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

/// Letters, digits, "-" and "_" only: the code comes from the user's settings file and must not
/// lead the lookup out of the bundle ("../").
bool isPlainLanguageCode(std::string_view code) {
    // Codes longer than 32 characters are refused as well.
    return !code.empty() && code.size() <= 32 && std::all_of(code.begin(), code.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

}  // namespace

Localizer::Localizer(ResourceBundle bundle) : bundle_(std::move(bundle)) {
}

Localizer& Localizer::shared() {
    // Built once, on the first call, with no language set.
    static Localizer localizer{coreResourceBundle()};
    return localizer;
}

void Localizer::setLanguage(std::optional<std::string> code) {
    const std::lock_guard lock(mutex_);
    language_ = std::move(code);
    cachedTable_.reset();
}

std::optional<std::string> Localizer::language() const {
    const std::lock_guard lock(mutex_);
    return language_;
}

std::string Localizer::string(const LocalizedText& text) const {
    // The shared_ptr copy keeps the table alive while it renders, even if setLanguage drops the
    // cache meanwhile.
    return render(*currentTable(), text);
}

std::string Localizer::stringInLanguage(const LocalizedText& text, const std::string& language) const {
    if (const auto table = loadTable(language)) {
        return render(*table, text);
    }
    return string(text);
}

std::shared_ptr<const Localizer::Table> Localizer::loadTable(std::string_view code) const {
    if (!isPlainLanguageCode(code)) {
        return nullptr;
    }
    const auto text = FS::readDataFile(bundle_.resourcePath(std::string(code) + ".lproj/Localizable.json"));
    if (!text) {
        return nullptr;
    }
    auto table = json::decodeDocument<std::map<std::string, std::string>>(*text);
    if (!table) {
        return nullptr;
    }
    return std::make_shared<const Table>(table->begin(), table->end());
}

std::shared_ptr<const Localizer::Table> Localizer::defaultTable() const {
    auto table = loadTable(developmentLanguage);
    // An empty table makes every key render as the key itself.
    return table ? table : std::make_shared<const Table>();
}

std::shared_ptr<const Localizer::Table> Localizer::currentTable() const {
    const std::lock_guard lock(mutex_);
    if (!cachedTable_) {
        // With no language, or when that language's table fails to load, the default table is
        // cached in its place.
        cachedTable_ = language_ ? loadTable(*language_) : nullptr;
        if (!cachedTable_) {
            cachedTable_ = defaultTable();
        }
    }
    return cachedTable_;
}

LocalizedText Localizer::plural(std::string_view stem, std::int64_t count, std::vector<std::string> args) {
    // A count of 1 picks ".one"; 0, 2 and negative counts pick ".other".
    return LocalizedText{std::string(stem) + (count == 1 ? ".one" : ".other"), std::move(args)};
}

std::string Localizer::render(const Table& table, const LocalizedText& text) {
    auto it = table.find(text.key);
    if (it == table.end()) {
        // A bare stem such as "x" finds the text of "x.other".
        it = table.find(text.key + ".other");
    }
    const std::string& found = it == table.end() ? text.key : it->second;
    // Without arguments the text is not formatted, so a "%" in it stays.
    return text.args.empty() ? found : format(found, text.args);
}

namespace {

/// The length of the conversion that starts `rest` ("@", "d", "ld", "lld"); 0 when there is none.
std::size_t conversionLength(std::string_view rest, Localizer::Placeholders placeholders) {
    if (rest.starts_with('@')) {
        return 1;
    }
    if (placeholders == Localizer::Placeholders::textAndInteger) {
        for (const std::string_view integer : {"d", "ld", "lld"}) {
            if (rest.starts_with(integer)) {
                return integer.size();
            }
        }
    }
    return 0;
}

}  // namespace

std::string Localizer::format(std::string_view format, const std::vector<std::string>& args,
                              Placeholders placeholders) {
    std::string result;
    result.reserve(format.size());
    std::size_t nextArgument = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const auto percent = format.find('%', i);
        // A "%" as the very last character is copied as it is.
        if (percent == std::string_view::npos || percent + 1 >= format.size()) {
            result.append(format.substr(i));
            break;
        }
        result.append(format.substr(i, percent - i));
        if (format[percent + 1] == '%') {
            result.push_back('%');
            i = percent + 2;
            continue;
        }
        // An optional position "N$" (N counted from 1), then the conversion.
        std::size_t j = percent + 1;
        std::size_t position = 0;
        // The limit stops the number from growing without bound: for "%12345$@" reading stops at
        // 1234 with j on '5', which is not '$', so nothing is replaced.
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) != 0 &&
               position < 1000) {
            position = position * 10 + static_cast<std::size_t>(format[j] - '0');
            ++j;
        }
        const bool positional = j > percent + 1 && j < format.size() && format[j] == '$';
        const std::size_t conversion = positional ? j + 1 : percent + 1;
        // Digits without a following '$' (as in "%5d") make no placeholder: length stays 0.
        const std::size_t length =
            positional || j == percent + 1 ? conversionLength(format.substr(conversion), placeholders) : 0;
        if (length == 0) {
            result.push_back('%');
            // Only the '%' is consumed; what follows is copied as plain text on the next round.
            i = percent + 1;
            continue;
        }
        const std::size_t end = conversion + length;
        // Positional placeholders do not advance the running argument index, so "%2$@ of %1$@"
        // with args {"3", "5"} gives "5 of 3".
        const std::size_t index = positional ? position - 1 : nextArgument++;
        // Position 0 fails the first test and is written back unchanged, like a placeholder whose
        // argument is missing.
        if ((!positional || position >= 1) && index < args.size()) {
            result.append(args[index]);
        } else {
            result.append(format.substr(percent, end - percent));
        }
        i = end;
    }
    return result;
}

}  // namespace tovra

#pragma once

// Renders the core's LocalizedText values with the string tables of the core resource bundle:
// "<code>.lproj/Localizable.json", one JSON object of key -> text per language.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/model/CoreResourceBundle.hpp"
#include "TovraCore/model/LocalizedText.hpp"

namespace tovra {

class Localizer {
public:
    /// The table used when no language is set, or when the chosen language has no usable table.
    static constexpr std::string_view developmentLanguage = "en";

    /// A localizer over the tables of `bundle`, with no language set.
    explicit Localizer(ResourceBundle bundle);

    /// The process-wide localizer over the core resource bundle. Its language is the one piece of
    /// process-wide state of the core: set by the app on the main thread, read from any thread.
    [[nodiscard]] static Localizer& shared();

    /// Stores the language code (absent: none chosen) and drops the cached table, under one lock,
    /// so a reader sees either the old language and table or the new ones.
    void setLanguage(std::optional<std::string> code);
    [[nodiscard]] std::optional<std::string> language() const;

    /// The text in the current language. A missing key renders as the key; a text without
    /// arguments is returned exactly as written (a "%" in it stays).
    [[nodiscard]] std::string string(const LocalizedText& text) const;

    /// The text in `language` without touching the stored state or the cache; when that language
    /// has no usable table, the same as `string`.
    [[nodiscard]] std::string stringInLanguage(const LocalizedText& text, const std::string& language) const;

    /// The tables' plural rule: the text of `stem` + ".one" when `count` is exactly 1, else of `stem` +
    /// ".other" (also for 0), with `args`. A text whose key is a bare stem (a record stored before
    /// its text took plural forms) renders as the ".other" form.
    [[nodiscard]] static LocalizedText plural(std::string_view stem, std::int64_t count,
                                              std::vector<std::string> args);

    /// Which conversions `format` fills: the core's texts have only "%@"; the application's also count
    /// with "%d", "%ld" and "%lld", whose arguments it renders itself.
    enum class Placeholders { text, textAndInteger };

    /// Fills "%@" (the next argument) and "%N$@" (argument N, counted from 1) in one pass, and with
    /// `textAndInteger` the same forms of "d", "ld" and "lld": an argument is inserted as it is and
    /// never read as a format itself. "%%" gives "%"; a placeholder without its argument, and any
    /// other "%", stay as written.
    [[nodiscard]] static std::string format(std::string_view format, const std::vector<std::string>& args,
                                            Placeholders placeholders = Placeholders::text);

private:
    using Table = std::map<std::string, std::string, std::less<>>;

    /// The table of `code`, or absent when the code is no plain language code or its table is
    /// missing, unreadable or not a JSON object of texts.
    [[nodiscard]] std::shared_ptr<const Table> loadTable(std::string_view code) const;
    [[nodiscard]] std::shared_ptr<const Table> defaultTable() const;
    [[nodiscard]] std::shared_ptr<const Table> currentTable() const;
    [[nodiscard]] static std::string render(const Table& table, const LocalizedText& text);

    ResourceBundle bundle_;
    mutable std::mutex mutex_;
    std::optional<std::string> language_;
    mutable std::shared_ptr<const Table> cachedTable_;
};

}  // namespace tovra

/*
 * Checks the localizer in several ways. `format` fills placeholders in a single pass. `string`
 * reads per-language JSON tables from a bundle folder and falls back to the English table or to
 * the key itself. Plural keys pick their form from a count, and a chosen table stays cached until
 * `setLanguage` runs again. A fixture builds a bundle of good and broken tables; other cases use
 * the shared localizer with the core's own tables and a fixture list of stored keys.
 */
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "TovraCore/engine/Localizer.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

// A sequential %@ takes the next argument and %n$@ takes argument n, counting from 1. Substituted
// text is never scanned again, and %% gives one percent sign. Anything unmatched is copied through
// as written: an index of 0 or past the end, a lone %, or another conversion. Multi-byte UTF-8
// text passes through unchanged.
TEST(Localizer, FormatFillsPlaceholdersInOnePass) {
    struct Row {
        const char* format;
        std::vector<std::string> args;
        const char* expected;
    };
    const Row rows[] = {
        {"%@ of %@", {"a", "b"}, "a of b"},
        {"%2$@ before %1$@", {"first", "second"}, "second before first"},
        {"%1$@ and %1$@", {"x"}, "x and x"},
        {"%@ then %2$@", {"a", "b"}, "a then b"},
        {"100%% of %@", {"disk"}, "100% of disk"},
        {"%@", {"%@ %1$@ %%"}, "%@ %1$@ %%"},  // an argument is never read as a format
        {"%@ %@", {"%@", "b"}, "%@ b"},
        {"%@ and %@", {"only"}, "only and %@"},  // a missing argument leaves its placeholder
        {"%3$@!", {"a"}, "%3$@!"},
        {"%0$@", {"a"}, "%0$@"},
        {"50% off %@", {"x"}, "50% off x"},
        {"%d %s %@", {"x"}, "%d %s x"},
        {"ends with %", {"x"}, "ends with %"},
        {"%12", {"x"}, "%12"},
        {"ü %@ ğ", {"ş"}, "ü ş ğ"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Localizer::format(row.format, row.args), row.expected) << row.format;
    }
}

// In textAndInteger mode, %d, %ld and %lld, plain or positional, also take arguments, inserted as
// given text such as "12,345". %s, %x and %i stay literal, as does a third placeholder when only
// two arguments exist.
TEST(Localizer, IntegerPlaceholdersOnlyWhenAsked) {
    struct Row {
        const char* format;
        std::vector<std::string> args;
        const char* expected;
    };
    const Row rows[] = {
        {"%d items", {"12,345"}, "12,345 items"},   {"%ld and %lld", {"1", "2"}, "1 and 2"},
        {"%2$d of %1$lld", {"3", "4"}, "4 of 3"},   {"%d %@ %d", {"1", "a"}, "1 a %d"},
        {"%1$s %x %i %%d", {"a"}, "%1$s %x %i %d"}, {"%0$d %llx", {"a"}, "%0$d %llx"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Localizer::format(row.format, row.args, Localizer::Placeholders::textAndInteger),
                  row.expected)
            << row.format;
    }
    // In the default mode %d stays literal and uses up no argument, so %@ still gets "a".
    EXPECT_EQ(Localizer::format("%d %@", {"a", "b"}), "%d a");
}

// Builds one bundle with a full English table, a partial Turkish one, one that is not JSON, one
// whose value is a number, and a language folder with no table, plus a table outside the bundle
// for the path escape case.
class LocalizerTables : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeFile(bundle_ + "/en.lproj/Localizable.json",
                        R"({"greeting": "Hello %@", "percent": "100% sure", "only.en": "English"})");
        test::writeFile(bundle_ + "/tr.lproj/Localizable.json", R"({"greeting": "Merhaba %@"})");
        test::writeFile(bundle_ + "/xx.lproj/Localizable.json", R"({"greeting": "broken)");
        test::writeFile(bundle_ + "/yy.lproj/Localizable.json", R"({"greeting": 1})");
        test::makeDirs(bundle_ + "/zz.lproj");
        test::writeFile(dir_ / "outside.lproj/Localizable.json", R"({"greeting": "Outside %@"})");
    }

    test::TempDir dir_;
    std::string bundle_ = dir_ / "TovraCore_TovraCore.bundle";
};

// setLanguage stores whatever it is given, so language() reports it back, while the text falls
// back to English whenever the chosen table cannot be used.
TEST_F(LocalizerTables, LanguageChoosesTheTable) {
    Localizer localizer{ResourceBundle{bundle_}};
    const LocalizedText greeting{"greeting", {"Al"}};
    EXPECT_EQ(localizer.language(), std::nullopt);
    EXPECT_EQ(localizer.string(greeting), "Hello Al");

    struct Row {
        std::optional<std::string> language;
        const char* expected;
    };
    const Row rows[] = {
        {"tr", "Merhaba Al"},       {"fr", "Hello Al"},  // no folder: the development language
        {"xx", "Hello Al"},                              // not JSON
        {"yy", "Hello Al"},                              // not a table of texts
        {"zz", "Hello Al"},                              // a folder without a table
        {"../outside", "Hello Al"},                      // never looked up outside the bundle
        {"", "Hello Al"},           {std::nullopt, "Hello Al"},
    };
    for (const auto& row : rows) {
        localizer.setLanguage(row.language);
        EXPECT_EQ(localizer.language(), row.language);
        EXPECT_EQ(localizer.string(greeting), row.expected) << row.language.value_or("(none)");
    }
}

// A key missing from every table is itself used as the format, so its placeholders still take the
// arguments.
TEST_F(LocalizerTables, MissingKeysAndUnformattedTexts) {
    Localizer localizer{ResourceBundle{bundle_}};
    EXPECT_EQ(localizer.string({"percent", {}}), "100% sure");
    EXPECT_EQ(localizer.string({"no.such.key", {}}), "no.such.key");
    EXPECT_EQ(localizer.string({"missing %@ key", {"a"}}), "missing a key");  // the key is the format

    // A key missing from the chosen table renders as the key, not as another language's text.
    localizer.setLanguage("tr");
    EXPECT_EQ(localizer.string({"only.en", {}}), "only.en");
}

// plural picks "names.one" for a count of 1 and "names.other" for 0 and 2. The table is rewritten
// before the localizer is built, so the localizer sees these two keys.
TEST_F(LocalizerTables, PluralFormsFollowTheTablesRule) {
    test::writeFile(bundle_ + "/en.lproj/Localizable.json",
                    R"({"names.one": "the name %@ was kept", "names.other": "the names %@ were kept"})");
    Localizer localizer{ResourceBundle{bundle_}};
    const std::pair<std::int64_t, const char*> counts[] = {
        {1, "the name a was kept"}, {2, "the names a were kept"}, {0, "the names a were kept"}};
    for (const auto& [count, expected] : counts) {
        EXPECT_EQ(localizer.string(Localizer::plural("names", count, {"a"})), expected) << count;
    }
    // A record stored before its text took plural forms names the bare key: the plural form shows.
    EXPECT_EQ(localizer.string({"names", {"a, b"}}), "the names a, b were kept");
    // A stored key that already names a plural form resolves directly.
    EXPECT_EQ(localizer.string({"names.one", {"a"}}), "the name a was kept");
}

// The file is rewritten after the first lookup. The cached table keeps the old text until
// setLanguage runs again, even with the same language, and reloads it.
TEST_F(LocalizerTables, TableIsCachedUntilTheLanguageChanges) {
    Localizer localizer{ResourceBundle{bundle_}};
    localizer.setLanguage("tr");
    const LocalizedText greeting{"greeting", {"Al"}};
    EXPECT_EQ(localizer.string(greeting), "Merhaba Al");
    test::writeFile(bundle_ + "/tr.lproj/Localizable.json", R"({"greeting": "Selam %@"})");
    EXPECT_EQ(localizer.string(greeting), "Merhaba Al");
    localizer.setLanguage("tr");
    EXPECT_EQ(localizer.string(greeting), "Selam Al");
}

// stringInLanguage reads another table without changing the current language. When the asked
// language cannot be used, it falls back to the current language (tr here, not English). A key
// missing from the asked table still renders as the key.
TEST_F(LocalizerTables, ExplicitLanguageLeavesTheStateAlone) {
    Localizer localizer{ResourceBundle{bundle_}};
    localizer.setLanguage("en");
    const LocalizedText greeting{"greeting", {"Al"}};
    EXPECT_EQ(localizer.stringInLanguage(greeting, "tr"), "Merhaba Al");
    EXPECT_EQ(localizer.string(greeting), "Hello Al");
    EXPECT_EQ(localizer.language(), "en");

    localizer.setLanguage("tr");
    EXPECT_EQ(localizer.stringInLanguage(greeting, "fr"),
              "Merhaba Al");  // falls back to the current language
    EXPECT_EQ(localizer.stringInLanguage(greeting, "../outside"), "Merhaba Al");
    EXPECT_EQ(localizer.stringInLanguage({"only.en", {}}, "tr"), "only.en");
}

// Four readers each read 200 times while this thread switches language 200 times; any text other
// than the two full greetings would show a half-switched table. The jthreads join when the block
// ends, so `unexpected` is complete before the check, and the mutex serializes the readers'
// pushes.
TEST_F(LocalizerTables, ReadersSeeOneLanguageOrTheOther) {
    Localizer localizer{ResourceBundle{bundle_}};
    const LocalizedText greeting{"greeting", {"Al"}};
    std::vector<std::string> unexpected;
    std::mutex unexpectedMutex;
    {
        std::vector<std::jthread> readers;
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&] {
                for (int j = 0; j < 200; ++j) {
                    const std::string text = localizer.string(greeting);
                    if (text != "Hello Al" && text != "Merhaba Al") {
                        const std::lock_guard lock(unexpectedMutex);
                        unexpected.push_back(text);
                    }
                }
            });
        }
        for (int j = 0; j < 200; ++j) {
            localizer.setLanguage(j % 2 == 0 ? "tr" : "en");
        }
    }
    EXPECT_TRUE(unexpected.empty());
}

// The shared localizer is one object that reads the core's own tables; the language is reset to
// none at the end because other tests share this state.
TEST(Localizer, SharedLocalizerUsesTheCoreTables) {
    Localizer& shared = Localizer::shared();
    EXPECT_EQ(&shared, &Localizer::shared());
    shared.setLanguage("tr");
    EXPECT_EQ(shared.string({"issue.ruleMissing", {"node.modules"}}),
              "Temizlik kuralı bulunamadı: node.modules");
    shared.setLanguage("en");
    EXPECT_EQ(shared.string({"issue.ruleMissing", {"node.modules"}}),
              "The cleanup rule node.modules is missing.");
    shared.setLanguage(std::nullopt);
}

// A record keeps the key it was written with, and the tables outlive many such keys: each key a
// version shipped renders in words in both languages, with every argument it was stored with.
TEST(Localizer, EveryKeyEverShippedReadsInWordsInBothLanguages) {
    std::ifstream list(TOVRA_TEST_FIXTURES "/stored-text-keys.txt");
    ASSERT_TRUE(list.is_open());
    const Localizer& shared = Localizer::shared();
    std::size_t keys = 0;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        std::istringstream fields(line);
        std::string key;
        std::size_t count = 0;
        ASSERT_TRUE(fields >> key >> count) << line;
        ++keys;
        std::vector<std::string> args;
        for (std::size_t arg = 1; arg <= count; ++arg) {
            args.push_back("<argument " + std::to_string(arg) + ">");
        }
        for (const char* language : {"en", "tr"}) {
            const std::string text = shared.stringInLanguage({key, args}, language);
            EXPECT_NE(text, key) << language << " " << key;
            EXPECT_EQ(text.find(key), std::string::npos) << language << " " << key << ": " << text;
            for (const std::string& arg : args) {
                EXPECT_NE(text.find(arg), std::string::npos) << language << " " << key << ": " << text;
            }
        }
    }
    // The list is read whole: a list cut short would pass over the keys it lost.
    EXPECT_GT(keys, 290u);
}

}  // namespace
}  // namespace tovra

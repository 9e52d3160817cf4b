/*
 * Checks the localization layer: choosing the language, switching the string table, Qt's own
 * translations, the locale and the core engine's language together, then filling placeholders,
 * plurals, sizes, relative times and dates in English and Turkish. L10n::apply changes
 * process-wide state, so the fixture restores English after every test, and each row applies its
 * own language before it formats. The last test reads both string tables from the resources and
 * checks that they hold the same keys with the same placeholders, so a translation cannot drop or
 * add an argument.
 */
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/model/Json.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {
namespace {

class L10nTest : public ::testing::Test {
protected:
    // Restores English after each test, since apply changes the default locale and the core's
    // language, and later tests assume English.
    void TearDown() override { L10n::apply(AppLanguage::en); }
};

TEST_F(L10nTest, LanguageCodeFollowsTheChoiceOrATurkishSystem) {
    struct Row {
        AppLanguage language;
        const char* system;
        const char* expected;
    };
    // With the system choice, only a Turkish locale, in any region, gives Turkish; every other
    // system language falls back to English. An explicit choice ignores the system locale.
    const Row rows[] = {
        {AppLanguage::system, "tr_TR", "tr"}, {AppLanguage::system, "tr_CY", "tr"},
        {AppLanguage::system, "de_DE", "en"}, {AppLanguage::system, "en_US", "en"},
        {AppLanguage::en, "tr_TR", "en"},     {AppLanguage::tr, "en_US", "tr"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(L10n::languageCode(row.language, QLocale(QString::fromLatin1(row.system))).toStdString(),
                  row.expected)
            << storedText(row.language) << " on " << row.system;
    }
}

TEST_F(L10nTest, ApplySwitchesTableLocaleAndCoreLanguage) {
    L10n::apply(AppLanguage::tr);
    EXPECT_EQ(L10n::text(QStringLiteral("ai.settings.title")), QStringLiteral("Analiz hizmeti"));
    EXPECT_EQ(L10n::locale().language(), QLocale::Turkish);
    // QLocale() is the process default, so apply sets the default locale too, not only the one
    // L10n keeps.
    EXPECT_EQ(QLocale().language(), QLocale::Turkish);
    // The core engine's shared localizer follows the same switch, so core texts and app texts
    // agree.
    EXPECT_EQ(Localizer::shared().language(), std::optional<std::string>("tr"));

    L10n::apply(AppLanguage::en);
    EXPECT_EQ(L10n::text(QStringLiteral("ai.settings.title")), QStringLiteral("Analysis service"));
    EXPECT_EQ(L10n::locale().language(), QLocale::English);
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(Localizer::shared().language(), std::optional<std::string>("en"));
}

TEST_F(L10nTest, QtsOwnTextsFollowTheLanguage) {
    // The standard buttons of message boxes and Qt's file dialogs.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const auto folder = [] { return QCoreApplication::translate("QFileDialog", "Directory:"); };
    // Stops at once unless Qt's texts start in English; otherwise the Turkish checks below would
    // prove nothing.
    ASSERT_EQ(cancel(), QStringLiteral("Cancel"));
    L10n::apply(AppLanguage::tr);
    EXPECT_EQ(cancel(), QStringLiteral("İptal"));
    EXPECT_EQ(folder(), QStringLiteral("Dizin:"));
    // Applying the same language a second time must keep Qt's translation in place rather than
    // remove it.
    L10n::apply(AppLanguage::tr);
    EXPECT_EQ(cancel(), QStringLiteral("İptal"));
    L10n::apply(AppLanguage::en);
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(folder(), QStringLiteral("Directory:"));
}

TEST_F(L10nTest, MissingKeysShowAsThemselvesAndArgumentsAreFilledOnce) {
    L10n::apply(AppLanguage::en);
    // A key absent from the table comes back as the key itself, and format leaves it unfilled even
    // when it is given arguments.
    EXPECT_EQ(L10n::text(QStringLiteral("ai.no.such.key")), QStringLiteral("ai.no.such.key"));
    EXPECT_EQ(L10n::format(QStringLiteral("ai.no.such.key"), {QStringLiteral("boom")}),
              QStringLiteral("ai.no.such.key"));
    // The argument's own %@ and %1$@ stay literal: placeholders are filled in one pass over the
    // template, never again inside a value already put in.
    EXPECT_EQ(L10n::format(QStringLiteral("ai.error.network"), {QStringLiteral("%@ 100% %1$@")}),
              QStringLiteral("The analysis service could not be reached: %@ 100% %1$@"));
    // This key's template takes two positional arguments, %1$@ and %2$@, as the table test below
    // pins.
    EXPECT_EQ(L10n::format(QStringLiteral("ai.footer"), {QStringLiteral("high"), QStringLiteral("today")}),
              QStringLiteral("high · answered today"));
}

TEST_F(L10nTest, IntegersAreGroupedByTheLocaleAndArgumentsNeverOverrun) {
    // Formats are keys missing from the table, so each key is its own format.
    struct Row {
        AppLanguage language;
        const char* format;
        // Each argument is either a text or a 64-bit integer.
        std::vector<L10n::FormatArgument> arguments;
        const char* expected;
    };
    // Integers are grouped by the applied locale: 12345 becomes 12,345 in English and 12.345 in
    // Turkish. The l and ll prefixes read as plain integers. A placeholder with no argument left
    // stays as written, extra arguments are ignored, and an integer given to %@ is still grouped.
    const Row rows[] = {
        {AppLanguage::en, "%d files", {std::int64_t{12345}}, "12,345 files"},
        {AppLanguage::tr, "%d dosya", {std::int64_t{12345}}, "12.345 dosya"},
        {AppLanguage::en, "%ld of %lld", {std::int64_t{-1234567}, std::int64_t{7}}, "-1,234,567 of 7"},
        {AppLanguage::en,
         "%2$d before %1$@",
         {QStringLiteral("text"), std::int64_t{1000}},
         "1,000 before text"},
        {AppLanguage::en, "%@ and %d and %@", {QStringLiteral("only")}, "only and %d and %@"},
        {AppLanguage::en, "%d", {}, "%d"},
        {AppLanguage::en, "%@", {std::int64_t{5000}}, "5,000"},
        {AppLanguage::en, "plain", {QStringLiteral("extra"), std::int64_t{1}}, "plain"},
    };
    for (const auto& row : rows) {
        // Applied on every row because rows switch between languages.
        L10n::apply(row.language);
        EXPECT_EQ(L10n::format(QString::fromUtf8(row.format), row.arguments).toStdString(), row.expected)
            << row.format;
    }
}

TEST_F(L10nTest, PluralTakesOneOnlyForExactlyOne) {
    L10n::apply(AppLanguage::en);
    // Only a count of exactly 1 takes the one form; 0, 2 and -1 take the other form, and the count
    // itself is grouped, as in 1,500.
    const std::pair<std::int64_t, const char*> rows[] = {
        {1, "1 item"}, {0, "0 items"}, {2, "2 items"}, {-1, "-1 items"}, {1500, "1,500 items"}};
    for (const auto& [count, expected] : rows) {
        EXPECT_EQ(L10n::plural(QStringLiteral("summary.items"), count).toStdString(), expected) << count;
    }
    // A missing stem shows the key that was looked up.
    EXPECT_EQ(L10n::plural(QStringLiteral("no.such"), 1), QStringLiteral("no.such.one"));
    // A missing stem shows the full key that was looked up, the stem plus .one or .other, which
    // tells which form was chosen.
    EXPECT_EQ(L10n::plural(QStringLiteral("no.such"), 3), QStringLiteral("no.such.other"));
}

TEST_F(L10nTest, SizeTextFollowsTheConfidence) {
    const auto measurement = [](MeasurementConfidence confidence, std::optional<std::int64_t> allocated,
                                std::optional<std::int64_t> logical) {
        ByteMeasurement size;
        size.confidence = confidence;
        size.allocatedBytes = allocated;
        size.logicalBytes = logical;
        // A large value that no expected text shows, proving that the size text ignores the
        // reclaimable estimate.
        size.estimatedReclaimableBytes = 999'999'999;
        return size;
    };
    struct Row {
        AppLanguage language;
        ByteMeasurement size;
        const char* expected;
    };
    // Unavailable confidence says the size is unknown even when bytes are present, and partial
    // adds "At least". Allocated bytes win over logical ones: 12,345 allocated with 1 logical
    // shows 12 KB. With neither known, the size is 0 bytes.
    const Row rows[] = {
        {AppLanguage::en, measurement(MeasurementConfidence::unavailable, 1'000, 2'000), "Size unknown"},
        {AppLanguage::en, measurement(MeasurementConfidence::partial, 1'500'000, std::nullopt),
         "At least 1.5 MB"},
        {AppLanguage::tr, measurement(MeasurementConfidence::partial, 1'500'000, std::nullopt),
         "En az 1,5 MB"},
        {AppLanguage::en, measurement(MeasurementConfidence::toolReported, std::nullopt, 2'000'000'000),
         "2 GB"},
        {AppLanguage::en, measurement(MeasurementConfidence::measured, std::nullopt, std::nullopt),
         "0 bytes"},
        {AppLanguage::en, measurement(MeasurementConfidence::measured, 12'345, 1), "12 KB"},
    };
    for (const auto& row : rows) {
        L10n::apply(row.language);
        EXPECT_EQ(L10n::sizeText(row.size).toStdString(), row.expected) << row.expected;
    }
}

TEST_F(L10nTest, KeyBuildersAppendTheStoredText) {
    // Keys are built from the stored text without a table lookup, so no language needs to be
    // applied first.
    EXPECT_EQ(L10n::protectionKey(ProtectionState::usageUncertain),
              QStringLiteral("protection.usageUncertain"));
    EXPECT_EQ(L10n::reversibilityKey(Reversibility::irreversibleToolAction),
              QStringLiteral("reversibility.irreversibleToolAction"));
    L10n::apply(AppLanguage::en);
    // Every case must have an English text; a missing one would come back as its key unchanged.
    for (const ProtectionState state : allCases<ProtectionState>()) {
        EXPECT_NE(L10n::text(L10n::protectionKey(state)), L10n::protectionKey(state));
    }
    for (const Reversibility reversibility : allCases<Reversibility>()) {
        EXPECT_NE(L10n::text(L10n::reversibilityKey(reversibility)), L10n::reversibilityKey(reversibility));
    }
}

TEST_F(L10nTest, RelativeTimeSaysJustNowWithinAMinuteEitherWay) {
    // A fixed instant, so only the offsets decide each row.
    const Date now = *parseIso8601("2026-12-14T09:30:00Z");
    using std::chrono::seconds;
    struct Row {
        AppLanguage language;
        seconds offset;
        const char* expected;
    };
    // Within 60 seconds either way the text is just now, and 61 seconds is 1 minute. Units round
    // down: 3 hours 59 minutes is 3 hours, 15 days is 2 weeks, 400 days is 1 year. Times ahead
    // read as "in".
    const Row rows[] = {
        {AppLanguage::en, seconds(30), "just now"},
        {AppLanguage::en, seconds(-30), "just now"},
        {AppLanguage::en, seconds(-59), "just now"},
        {AppLanguage::en, seconds(-61), "1 minute ago"},
        {AppLanguage::en, seconds(-3 * 3600 - 59 * 60), "3 hours ago"},
        {AppLanguage::en, seconds(2 * 86400 + 5), "in 2 days"},
        {AppLanguage::en, seconds(-15 * 86400), "2 weeks ago"},
        {AppLanguage::en, seconds(-400 * 86400), "1 year ago"},
        {AppLanguage::tr, seconds(30), "az önce"},
        {AppLanguage::tr, seconds(-30), "az önce"},
        {AppLanguage::tr, seconds(-61), "1 dakika önce"},
    };
    for (const auto& row : rows) {
        L10n::apply(row.language);
        EXPECT_EQ(L10n::relativeTime(now + row.offset, now).toStdString(), row.expected)
            << storedText(row.language) << " " << row.offset.count();
    }
}

TEST_F(L10nTest, TheSafeguardAndTheNotInUseReasonNameTheRulesChecksAndPromiseNoOpenFileCheck) {
    struct Row {
        AppLanguage language;
        const char* rule;
        const char* openFiles;
    };
    // Each language gives a word that must appear, its word for rule, and one that must not
    // appear, its word for open.
    for (const Row& row : {Row{AppLanguage::en, "rule", "open"}, Row{AppLanguage::tr, "kural", "açık"}}) {
        L10n::apply(row.language);
        const QString safeguard = L10n::text(QStringLiteral("protected.engine.3"));
        // The reason comes from the core's localizer, which apply switched together with the app's
        // table.
        const QString reason = QString::fromStdString(
            Localizer::shared().string(LocalizedText{"reason.protection.inactiveVerified", {}}));
        for (const QString& text : {safeguard, reason}) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(row.rule), Qt::CaseInsensitive))
                << text.toStdString();
            EXPECT_FALSE(text.contains(QString::fromUtf8(row.openFiles), Qt::CaseInsensitive))
                << text.toStdString();
        }
    }
}

TEST_F(L10nTest, DatesFollowTheLocaleAndItsMonthNames) {
    const Date date = *parseIso8601("2026-12-14T09:30:00Z");
    L10n::apply(AppLanguage::en);
    // English puts the month first and uses a 12-hour time, with a narrow no-break space before
    // AM; Turkish below puts the day first and uses a 24-hour time.
    EXPECT_EQ(formattedDate(date), QStringLiteral("Dec 14, 2026"));
    EXPECT_EQ(formattedDateTime(date), QString::fromUtf8("Dec 14, 2026, 9:30\u202fAM"));
    L10n::apply(AppLanguage::tr);
    EXPECT_EQ(formattedDate(date), QStringLiteral("14 Ara 2026"));
    EXPECT_EQ(formattedDateTime(date), QStringLiteral("14 Ara 2026 09:30"));
}

/// The placeholders of a text, as a sorted list ("%@", "%1$@", ...).
std::multiset<std::string> placeholdersOf(const std::string& text) {
    // Matches %@, %d, %ld and %lld, each with an optional position such as 1$, so a positional and
    // a plain placeholder count as different entries. Static, so the pattern is compiled once.
    static const QRegularExpression placeholder(QStringLiteral("%(?:[0-9]+\\$)?(?:@|l{0,2}d)"));
    // A multiset, so a placeholder used twice in one language must be used twice in the other.
    std::multiset<std::string> found;
    for (auto it = placeholder.globalMatch(QString::fromStdString(text)); it.hasNext();) {
        found.insert(it.next().captured().toStdString());
    }
    return found;
}

std::map<std::string, std::string> tableOf(const char* code) {
    // Reads the table that the Qt resources hold for the given language code.
    QFile file(QStringLiteral(":/tovra/%1.lproj/Localizable.json").arg(QString::fromLatin1(code)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code;
    const QByteArray bytes = file.readAll();
    const auto table = json::decodeDocument<std::map<std::string, std::string>>(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A failed read or decode is reported but still returns an empty table, leaving the caller's
    // checks to decide whether to stop.
    EXPECT_TRUE(table.has_value()) << code << " is not a JSON object of texts";
    return table.value_or(std::map<std::string, std::string>{});
}

TEST_F(L10nTest, BothTablesHoldTheSameKeysWithTheSamePlaceholders) {
    const auto english = tableOf("en");
    const auto turkish = tableOf("tr");
    // An empty English table would let the loop below pass with nothing checked.
    ASSERT_FALSE(english.empty());
    for (const auto& [key, text] : english) {
        const auto it = turkish.find(key);
        ASSERT_NE(it, turkish.end()) << key << " has no Turkish text";
        EXPECT_EQ(placeholdersOf(text), placeholdersOf(it->second)) << key;
    }
    // Together with every English key being found in Turkish, equal sizes mean that neither table
    // has a key the other lacks.
    EXPECT_EQ(english.size(), turkish.size());
    // Pins the argument count of keys the code fills, so a table edit cannot silently change how
    // many arguments they take.
    EXPECT_EQ(placeholdersOf(english.at("ai.error.server")).size(), 1u);
    EXPECT_EQ(placeholdersOf(english.at("ai.error.network")).size(), 1u);
    EXPECT_EQ(placeholdersOf(english.at("ai.error.notConfigured")).size(), 0u);
    EXPECT_EQ(placeholdersOf(english.at("ai.footer")), (std::multiset<std::string>{"%1$@", "%2$@"}));
}

}  // namespace
}  // namespace tovra::app

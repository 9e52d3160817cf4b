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
    void TearDown() override { L10n::apply(AppLanguage::en); }
};

TEST_F(L10nTest, LanguageCodeFollowsTheChoiceOrATurkishSystem) {
    struct Row {
        AppLanguage language;
        const char* system;
        const char* expected;
    };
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
    EXPECT_EQ(QLocale().language(), QLocale::Turkish);
    EXPECT_EQ(Localizer::shared().language(), std::optional<std::string>("tr"));

    L10n::apply(AppLanguage::en);
    EXPECT_EQ(L10n::text(QStringLiteral("ai.settings.title")), QStringLiteral("Analysis service"));
    EXPECT_EQ(L10n::locale().language(), QLocale::English);
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(Localizer::shared().language(), std::optional<std::string>("en"));
}

TEST_F(L10nTest, MissingKeysShowAsThemselvesAndArgumentsAreFilledOnce) {
    L10n::apply(AppLanguage::en);
    EXPECT_EQ(L10n::text(QStringLiteral("ai.no.such.key")), QStringLiteral("ai.no.such.key"));
    EXPECT_EQ(L10n::format(QStringLiteral("ai.no.such.key"), {QStringLiteral("boom")}),
              QStringLiteral("ai.no.such.key"));
    EXPECT_EQ(L10n::format(QStringLiteral("ai.error.network"), {QStringLiteral("%@ 100% %1$@")}),
              QStringLiteral("The analysis service could not be reached: %@ 100% %1$@"));
    EXPECT_EQ(L10n::format(QStringLiteral("ai.footer"), {QStringLiteral("high"), QStringLiteral("today")}),
              QStringLiteral("high · answered today"));
}

/// The placeholders of a text, as a sorted list ("%@", "%1$@", ...).
std::multiset<std::string> placeholdersOf(const std::string& text) {
    static const QRegularExpression placeholder(QStringLiteral("%(?:[0-9]+\\$)?@"));
    std::multiset<std::string> found;
    for (auto it = placeholder.globalMatch(QString::fromStdString(text)); it.hasNext();) {
        found.insert(it.next().captured().toStdString());
    }
    return found;
}

std::map<std::string, std::string> tableOf(const char* code) {
    QFile file(QStringLiteral(":/tovra/%1.lproj/Localizable.json").arg(QString::fromLatin1(code)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code;
    const QByteArray bytes = file.readAll();
    const auto table = json::decodeDocument<std::map<std::string, std::string>>(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    EXPECT_TRUE(table.has_value()) << code << " is not a JSON object of texts";
    return table.value_or(std::map<std::string, std::string>{});
}

TEST_F(L10nTest, BothTablesHoldTheSameKeysWithTheSamePlaceholders) {
    const auto english = tableOf("en");
    const auto turkish = tableOf("tr");
    ASSERT_FALSE(english.empty());
    for (const auto& [key, text] : english) {
        const auto it = turkish.find(key);
        ASSERT_NE(it, turkish.end()) << key << " has no Turkish text";
        EXPECT_EQ(placeholdersOf(text), placeholdersOf(it->second)) << key;
    }
    EXPECT_EQ(english.size(), turkish.size());
    EXPECT_EQ(placeholdersOf(english.at("ai.error.server")).size(), 1u);
    EXPECT_EQ(placeholdersOf(english.at("ai.error.network")).size(), 1u);
    EXPECT_EQ(placeholdersOf(english.at("ai.error.notConfigured")).size(), 0u);
    EXPECT_EQ(placeholdersOf(english.at("ai.footer")), (std::multiset<std::string>{"%1$@", "%2$@"}));
}

}  // namespace
}  // namespace tovra::app

// A row's one-line widths are summed from its characters' advances where that is safe: never less
// than the shaped width, and only a little more for Latin texts.

#include <QFontMetrics>
#include <gtest/gtest.h>

#include "app/pages/CardList.hpp"
#include "app/pages/TextWidths.hpp"
#include "app/shell/TextStyles.hpp"

namespace tovra::test {
namespace {

TEST(TextWidths, NeverNarrowerThanTheShapedTextAndCloseToItForLatinTexts) {
    struct Case {
        QString text;
        /// Summed from its characters (else shaped, and then exact).
        bool latin;
    };
    const std::vector<Case> cases{
        {QStringLiteral("node_modules of Project 17"), true},
        {QStringLiteral("1.23 GB"), true},
        {QStringLiteral("Type \"AWAY\" -Jo V.A. Tävä"), true},
        {QStringLiteral("Ünlü İşçi Ğöç — “node_modules” … ‘x’"), true},
        {QString(300, QLatin1Char('W')), true},
        {QStringLiteral("two\nlines"), false},
        {QStringLiteral("日本語のフォルダ"), false},
        {QStringLiteral("e\u0301te\u0301"), false},
        {QStringLiteral("\u202Eevil.exe"), false},
    };
    for (const QFont& font : {app::itemTitleFont(), app::textFont(app::TextStyle::caption),
                              app::textFont(app::TextStyle::callout, QFont::DemiBold)}) {
        app::TextWidths widths(font);
        const QFontMetrics metrics(font);
        for (const Case& c : cases) {
            const int shaped = metrics.horizontalAdvance(c.text);
            const int bound = widths.atLeast(c.text);
            EXPECT_GE(bound, shaped) << c.text.toStdString();
            EXPECT_LE(bound, c.latin ? shaped + shaped / 10 + 4 : shaped + 1) << c.text.toStdString();
        }
    }
}

}  // namespace
}  // namespace tovra::test

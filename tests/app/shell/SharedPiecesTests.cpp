/*
 * Checks the small shared shell pieces one by one: category symbols and tints, palette-derived
 * text tones, font sizes for the text styles, icon tile geometry, pill sizing, the section title's
 * optional trailing text, and the shared spring animation. Most checks call free functions with an
 * explicit palette, scheme or font, so their results do not depend on the running application's
 * look.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

#include "TovraCore/model/Enumerations.hpp"
#include "app/shell/Appearance.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/SectionTitle.hpp"
#include "app/shell/SharedSpring.hpp"
#include "app/shell/TextStyles.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Both schemes are checked, because a family must share its tint in light and in dark.
TEST(CategoryStyle, FamiliesShareOneSymbolAndTintAndTheTwoPhonesDiffer) {
    const std::vector<std::vector<FindingCategory>> families = {
        {FindingCategory::xcodeDerivedData, FindingCategory::xcodeArchive,
         FindingCategory::xcodeDeviceSupport},
        {FindingCategory::unityLibrary, FindingCategory::unityTemp, FindingCategory::unityBuilds},
        {FindingCategory::dockerDisk, FindingCategory::dockerBuildCache, FindingCategory::dockerImage},
    };
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QPalette colours = palette(scheme);
        for (const auto& family : families) {
            for (const FindingCategory member : family) {
                EXPECT_EQ(symbolName(member), symbolName(family.front())) << storedText(member);
                EXPECT_EQ(tint(member, colours), tint(family.front(), colours)) << storedText(member);
            }
        }
    }
    // The backup and simulator categories stay apart: their symbols differ.
    EXPECT_NE(symbolName(FindingCategory::iosBackup), symbolName(FindingCategory::simulator));
}

TEST(CategoryStyle, NamedTintsFollowTheSchemeAndFixedColoursDoNot) {
    const QPalette light = palette(ColorScheme::light);
    const QPalette dark = palette(ColorScheme::dark);
    // A named tint follows the scheme, so green in light and green in dark come from the same
    // category.
    EXPECT_EQ(tint(FindingCategory::nodeModules, light), tintColor(NamedTint::green, ColorScheme::light));
    EXPECT_EQ(tint(FindingCategory::nodeModules, dark), tintColor(NamedTint::green, ColorScheme::dark));
    EXPECT_EQ(tint(FindingCategory::largeFile, light), tintColor(NamedTint::indigo, ColorScheme::light));

    struct Row {
        FindingCategory category;
        float red, green, blue;
    };
    // These categories use fixed RGB colours, so light and dark must give the very same colour.
    const Row fixed[] = {{FindingCategory::unityTemp, 0.35F, 0.38F, 0.45F},
                         {FindingCategory::dotnetBuild, 0.42F, 0.32F, 0.82F},
                         {FindingCategory::androidAVD, 0.2F, 0.66F, 0.4F}};
    for (const auto& row : fixed) {
        const QColor colour = QColor::fromRgbF(row.red, row.green, row.blue);
        EXPECT_EQ(tint(row.category, light), colour) << storedText(row.category);
        EXPECT_EQ(tint(row.category, dark), colour) << storedText(row.category);
    }
}

TEST(Tints, TonesFollowThePalette) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QPalette colours = palette(scheme);
        EXPECT_EQ(colorScheme(colours), scheme);
        const QColor text = colours.color(QPalette::WindowText);
        EXPECT_EQ(accentColor(colours), colours.color(QPalette::Highlight));
        for (const auto& [tone, opacity] :
             {std::pair{secondaryColor(colours), 0.55}, {tertiaryColor(colours), 0.30}}) {
            EXPECT_EQ(tone.rgb(), text.rgb());
            EXPECT_NEAR(tone.alphaF(), opacity, 0.01);
        }
    }
    for (const NamedTint named : allCases<NamedTint>()) {
        EXPECT_TRUE(tintColor(named, ColorScheme::light).isValid()) << storedText(named);
        // Asking with a palette gives the same colour as asking with the scheme that palette
        // belongs to.
        EXPECT_EQ(tintColor(named, palette(ColorScheme::dark)), tintColor(named, ColorScheme::dark));
    }
}

TEST(TextStyles, StylesScaleWithTheApplicationFont) {
    QFont small;
    small.setPointSizeF(10);
    QFont large = small;
    large.setPointSizeF(20);
    EXPECT_DOUBLE_EQ(textFont(TextStyle::body, std::nullopt, small).pointSizeF(), 10);
    // Caption2 is 0.85 of the base size (10 gives 8.5, 20 gives 17), and largeTitle is twice the
    // base (20 gives 40).
    EXPECT_DOUBLE_EQ(textFont(TextStyle::caption2, std::nullopt, small).pointSizeF(), 8.5);
    EXPECT_DOUBLE_EQ(textFont(TextStyle::caption2, std::nullopt, large).pointSizeF(), 17);
    EXPECT_DOUBLE_EQ(textFont(TextStyle::largeTitle, std::nullopt, large).pointSizeF(), 40);

    QFont pixels;
    pixels.setPixelSize(20);
    // A font sized in pixels keeps pixel units: 20 pixels scale to 17.
    EXPECT_EQ(textFont(TextStyle::caption2, std::nullopt, pixels).pixelSize(), 17);

    EXPECT_EQ(textFont(TextStyle::headline, std::nullopt, small).weight(), QFont::DemiBold);
    EXPECT_EQ(textFont(TextStyle::body, std::nullopt, small).weight(), QFont::Normal);
    // An explicit weight overrides the style's own weight.
    EXPECT_EQ(textFont(TextStyle::caption, QFont::Bold, small).weight(), QFont::Bold);
}

TEST(IconTile, CornerAndGlyphFollowTheSize) {
    // Both sizes follow the tile size: the corner is 0.26 of it and the glyph 0.48 (40 gives 10.4
    // and 19.2, 26 gives 6.76).
    EXPECT_DOUBLE_EQ(iconTileGeometry(40).cornerRadius, 10.4);
    EXPECT_DOUBLE_EQ(iconTileGeometry(40).glyphSize, 19.2);
    EXPECT_DOUBLE_EQ(iconTileGeometry(26).cornerRadius, 6.76);

    IconTile tile(QStringLiteral("hammer.fill"), tintColor(NamedTint::blue, ColorScheme::light), 40);
    EXPECT_EQ(tile.focusPolicy(), Qt::NoFocus);
    const QImage image = tile.grab().toImage();
    // The middle of the tile is the white glyph or the tint, never the empty background.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 8).alpha(), 255);
}

TEST(Pill, PaddingAroundTheTextAndTheOptionalSymbol) {
    const QString text = QStringLiteral("Regenerable");
    Pill plain(text, std::nullopt, Qt::blue);
    Pill withSymbol(text, QStringLiteral("bolt.fill"), Qt::blue);
    const QFontMetricsF metrics(plain.font());
    const auto textWidth = [&](const QString& shown) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(shown)));
    };
    // The width is the text's advance rounded up plus padding on both sides, and the height is the
    // font height plus padding above and below.
    EXPECT_EQ(plain.sizeHint().width(), textWidth(text) + 2 * Pill::kHorizontalPadding);
    EXPECT_EQ(plain.sizeHint().height(), QFontMetrics(plain.font()).height() + 2 * Pill::kVerticalPadding);
    // The symbol adds more than the spacing alone, so it takes width of its own as well.
    EXPECT_GT(withSymbol.sizeHint().width(), plain.sizeHint().width() + Pill::kSpacing);
    EXPECT_EQ(plain.accessibleName(), text);

    // Text from outside stays text.
    plain.setText(QStringLiteral("<b>bold</b>"));
    // "<b>bold</b>" is measured character by character, so the tags count as text and are not
    // rendered as bold.
    EXPECT_EQ(plain.sizeHint().width(),
              textWidth(QStringLiteral("<b>bold</b>")) + 2 * Pill::kHorizontalPadding);
}

TEST(SectionTitle, TrailingTextOnlyWhenGiven) {
    QWidget host;
    auto* alone = new SectionTitle(QStringLiteral("Categories"), std::nullopt, &host);
    auto* withFigure = new SectionTitle(QStringLiteral("Categories"), QStringLiteral("12 GB"), &host);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(alone);
    layout->addWidget(withFigure);
    host.resize(400, 100);
    host.show();
    // The title without a figure hides its trailing label and begins at the left edge.
    EXPECT_FALSE(alone->trailingLabel().isVisible());
    EXPECT_TRUE(withFigure->trailingLabel().isVisible());
    EXPECT_EQ(withFigure->trailingLabel().text(), QStringLiteral("12 GB"));
    EXPECT_EQ(alone->titleLabel().x(), 0);
    EXPECT_EQ(alone->titleLabel().textFormat(), Qt::PlainText);

    // Passing no trailing text hides the label again.
    withFigure->setTrailing(std::nullopt);
    EXPECT_FALSE(withFigure->trailingLabel().isVisible());
}

TEST(SharedSpring, OffSetsAtOnceAndOnAnimatesToTheEnd) {
    QObject instant;
    instant.setProperty("value", 1.0);
    // The spring is off here, so animate() sets the value at once.
    SharedSpring::animate(instant, "value", 0.5);
    EXPECT_DOUBLE_EQ(instant.property("value").toDouble(), 0.5);

    SharedSpring::setEnabled(true);
    QObject spring;
    spring.setProperty("value", 0.0);
    SharedSpring::animate(spring, "value", 10.0);
    // A second animate() on the same property replaces the running one, so the value ends at 20
    // and never stays at 10.
    SharedSpring::animate(spring, "value", 20.0);  // replaces the first
    EXPECT_LT(spring.property("value").toDouble(), 20.0);
    const bool arrived = QTest::qWaitFor([&] { return spring.property("value").toDouble() == 20.0; }, 5000);
    // The spring is switched off before the assertion, so a timeout still leaves it off for later
    // tests.
    SharedSpring::setEnabled(false);
    ASSERT_TRUE(arrived);
    QCoreApplication::processEvents();
    // No animation stays attached to the object once it has arrived.
    EXPECT_TRUE(spring.findChildren<QAbstractAnimation*>().isEmpty());
}

}  // namespace
}  // namespace tovra::app

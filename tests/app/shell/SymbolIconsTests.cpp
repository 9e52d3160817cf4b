/*
 * Checks the symbol icon table and its drawings. Each table row names a distinct symbol whose
 * vendored SVG exists as a resource, can be tinted through currentColor and parses. Every finding
 * category's symbol is in the table, and unknown names fall back to the help-circle drawing.
 * Pixmaps take the asked colour with its opacity, are cached per colour, size and pixel ratio, and
 * fade when the icon is disabled. coverage() measures drawn pixels so the checks can compare
 * colour and alpha.
 */
#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "TovraCore/model/Enumerations.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/SymbolIcons.hpp"

namespace tovra::app {
namespace {

QString toQString(std::string_view text) {
    // A string_view need not end in a null, so the length is passed explicitly.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

/// Pixels that are drawn at all, and the largest opacity among them.
struct Coverage {
    // Number of pixels with any opacity.
    int drawn = 0;
    // Highest alpha seen among the drawn pixels.
    int maxAlpha = 0;
    // Turns false once any pixel above alpha 64 differs from the colour by more than 8 in a
    // channel.
    bool allOfColour = true;
};

Coverage coverage(const QImage& image, const QColor& colour) {
    Coverage result;
    // Converting to one fixed format lets pixelColor read every source image the same way.
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor pixel = plain.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            ++result.drawn;
            result.maxAlpha = std::max(result.maxAlpha, pixel.alpha());
            // Antialiased edges keep the colour; only the alpha varies.
            if (pixel.alpha() > 64 &&
                (std::abs(pixel.red() - colour.red()) > 8 || std::abs(pixel.green() - colour.green()) > 8 ||
                 std::abs(pixel.blue() - colour.blue()) > 8)) {
                result.allOfColour = false;
            }
        }
    }
    return result;
}

TEST(SymbolIcons, EveryRowNamesOneSymbolAndAVendoredDrawing) {
    std::set<std::string_view> symbols;
    for (const auto& entry : SymbolIcons::table()) {
        // insert() returns false in second when the symbol was already in the set, which is how a
        // repeated row shows up.
        EXPECT_TRUE(symbols.insert(entry.symbol).second) << "twice in the table: " << entry.symbol;
        const QString path = SymbolIcons::resourcePathOfFile(toQString(entry.file));
        ASSERT_TRUE(QFile::exists(path)) << entry.symbol << " -> " << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        // Without currentColor the drawing has nothing for the colour to replace, so it could not
        // be tinted.
        EXPECT_TRUE(svg.contains("currentColor")) << path.toStdString() << " cannot be tinted";
        EXPECT_TRUE(QSvgRenderer(svg).isValid()) << path.toStdString();
        // Looking up by symbol must give the same resource as looking up by file.
        EXPECT_EQ(SymbolIcons::resourcePath(toQString(entry.symbol)), path);
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/tovra/icons/outline/help-circle.svg")));
}

TEST(SymbolIcons, EveryCategorySymbolIsInTheTable) {
    for (const FindingCategory category : allCases<FindingCategory>()) {
        // file() must find a drawing for every category's symbol name.
        EXPECT_TRUE(SymbolIcons::file(symbolName(category))) << storedText(category);
    }
}

TEST(SymbolIcons, AnUnknownNameDrawsTheHelpGlyph) {
    EXPECT_FALSE(SymbolIcons::file(QStringLiteral("no.such.symbol")));
    EXPECT_EQ(SymbolIcons::resourcePath(QStringLiteral("no.such.symbol")),
              QStringLiteral(":/tovra/icons/outline/help-circle.svg"));
    const QImage unknown = SymbolIcons::pixmap(QStringLiteral("no.such.symbol"), Qt::black, 24, 1).toImage();
    const QImage other = SymbolIcons::pixmap(QStringLiteral("nor.this"), Qt::black, 24, 1).toImage();
    // More than 20 drawn pixels shows the fallback is a real glyph; two different unknown names
    // draw the same image, and "power" draws a different one.
    EXPECT_GT(coverage(unknown, Qt::black).drawn, 20);
    EXPECT_EQ(unknown, other);
    EXPECT_NE(unknown, SymbolIcons::pixmap(QStringLiteral("power"), Qt::black, 24, 1).toImage());
}

TEST(SymbolIcons, TheColourTakesThePlaceOfCurrentColourWithItsOpacity) {
    struct Row {
        const char* symbol;  // an outline (stroked) and a filled drawing
        QColor colour;
        int maxAlpha;
    };
    // The half-transparent colour must bring the peak alpha down to 128, within 2.
    const Row rows[] = {
        {"power", QColor(220, 30, 40), 255},
        {"gearshape.fill", QColor(20, 120, 240), 255},
        {"gearshape.fill", QColor(20, 120, 240, 128), 128},
    };
    for (const auto& row : rows) {
        const Coverage drawn = coverage(
            SymbolIcons::pixmap(QString::fromLatin1(row.symbol), row.colour, 32, 1).toImage(), row.colour);
        EXPECT_GT(drawn.drawn, 40) << row.symbol;
        EXPECT_TRUE(drawn.allOfColour) << row.symbol;
        EXPECT_NEAR(drawn.maxAlpha, row.maxAlpha, 2) << row.symbol;
    }
}

TEST(SymbolIcons, DrawingsAreCachedPerColourSizeAndRatio) {
    const QString power = QStringLiteral("power");
    const QPixmap first = SymbolIcons::pixmap(power, Qt::red, 16, 1);
    // The same arguments give the same cache key; changing only the colour or only the size gives
    // a new one.
    EXPECT_EQ(SymbolIcons::pixmap(power, Qt::red, 16, 1).cacheKey(), first.cacheKey());
    EXPECT_NE(SymbolIcons::pixmap(power, Qt::blue, 16, 1).cacheKey(), first.cacheKey());
    EXPECT_NE(SymbolIcons::pixmap(power, Qt::red, 18, 1).cacheKey(), first.cacheKey());

    const QPixmap sharp = SymbolIcons::pixmap(power, Qt::red, 16, 2);
    EXPECT_NE(sharp.cacheKey(), first.cacheKey());
    // At ratio 2, a 16-point pixmap holds 32×32 device pixels.
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(first.size(), QSize(16, 16));
}

TEST(SymbolIcons, AnIconDrawsAtTheSizeAskedAndFadesWhenDisabled) {
    const QIcon icon = SymbolIcons::icon(QStringLiteral("power"), QColor(0, 0, 0));
    const Coverage normal = coverage(icon.pixmap(QSize(20, 20)).toImage(), Qt::black);
    const Coverage disabled = coverage(icon.pixmap(QSize(20, 20), QIcon::Disabled).toImage(), Qt::black);
    EXPECT_EQ(icon.pixmap(QSize(20, 20)).size(), QSize(20, 20));
    EXPECT_EQ(normal.maxAlpha, 255);
    // The disabled icon peaks near 102, which is 40% of 255.
    EXPECT_NEAR(disabled.maxAlpha, 102, 2);
}

}  // namespace
}  // namespace tovra::app

/*
 * Saves one screenshot per look of a gallery window holding the shared shell pieces: an icon tile
 * for every finding category, pills with and without a symbol in several tints, and a card with a
 * section title, a secondary caption and a tile whose symbol name does not exist. gallery() builds
 * a new window for each look, so the look applied before it is built is the one the pieces pick
 * up.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "TovraCore/model/Enumerations.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/SectionTitle.hpp"
#include "app/shell/Tints.hpp"
#include "tests/app/support/views/Screenshots.hpp"

namespace tovra::app {
namespace {

/// Every category tile, the pills in a few tints, and a card with a section title, in one window.
std::unique_ptr<QWidget> gallery() {
    // The window fills its background, so the screenshot shows the look's window colour instead of
    // whatever lies underneath.
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(16, 16, 16, 16);

    auto* tiles = new QHBoxLayout;
    for (const FindingCategory category : allCases<FindingCategory>()) {
        // Every tile is 30 pixels, with its symbol and tint taken from its category.
        tiles->addWidget(new IconTile(symbolName(category), tint(category), 30, window.get()));
    }
    tiles->addStretch(1);
    column->addLayout(tiles);

    auto* pills = new QHBoxLayout;
    pills->addWidget(new Pill(L10n::text(QStringLiteral("category.nodeModules")), QStringLiteral("bolt.fill"),
                              tintColor(NamedTint::green), window.get()));
    // This pill has no symbol, and its text uses non-ASCII letters and a middle dot.
    pills->addWidget(new Pill(QStringLiteral("Çöp Kutusu · İndirilenler"), std::nullopt,
                              tintColor(NamedTint::blue), window.get()));
    pills->addWidget(new Pill(QStringLiteral("exclamationmark"),
                              QStringLiteral("exclamationmark.triangle.fill"), tintColor(NamedTint::orange),
                              window.get()));
    pills->addStretch(1);
    column->addLayout(pills);

    auto* card = new CardStyle(16, window.get());
    card->contentLayout()->addWidget(
        new SectionTitle(QStringLiteral("Kategoriler"), QStringLiteral("12,4 GB"), card));
    auto* caption = plainLabel(QStringLiteral("İkincil metin · secondary"), TextStyle::caption, card);
    setTextTone(*caption, TextTone::secondary);
    card->contentLayout()->addWidget(caption);
    card->contentLayout()->addWidget(
        new IconTile(QStringLiteral("no.such.symbol"), tintColor(NamedTint::gray), 40, card));
    column->addWidget(card);
    window->resize(1000, 260);
    return window;
}

TEST(ScreenshotsOfSharedPieces, InEveryLook) {
    // Each look is applied before the gallery is built, and the window must be exposed before it
    // is captured.
    for (const auto& look : test::allLooks()) {
        test::applyLook(look);
        const auto window = gallery();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(
            test::saveScreenshot(*window, QStringLiteral("shell"), QStringLiteral("shared-pieces"), look))
            << look.suffix().toStdString();
    }
    // An empty look is applied at the end so that later tests do not run in the last look of the
    // loop.
    test::applyLook({});
}

}  // namespace
}  // namespace tovra::app

// Names that show whole, colours that can be read, and buttons whose look says what they do.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

#include "app/shell/AppStyle.hpp"
#include "app/shell/Appearance.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/ProminentButton.hpp"
#include "app/shell/Tints.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/Screenshots.hpp"

namespace tovra::app {
namespace {

using test::contrastRatio;
using test::over;

/// A label in a column of `width`, laid out and shown.
struct Column {
    // With zero margins the label gets the full `width`, so the width and line counts checked
    // below are the column's own.
    explicit Column(int width) {
        host.setLayout(new QVBoxLayout);
        host.layout()->setContentsMargins(0, 0, 0, 0);
        host.resize(width, 400);
    }

    OutsideTextLabel& add(const QString& text) {
        // The label is parented to `host`, which owns it; the returned reference stays valid while
        // the Column lives.
        auto* label = paneLabel(text, TextStyle::body, &host);
        host.layout()->addWidget(label);
        return *label;
    }

    void show() {
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        QApplication::processEvents();
        QApplication::processEvents();
    }

    QWidget host;
};

/// What a copy of the label's selection of the shown characters from `start` to `end` gives.
QString copied(OutsideTextLabel& label, int start, int end) {
    label.selectShown(start, end);
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    return QApplication::clipboard()->text();
}

TEST(OutsideTextLabel, AWordLongerThanTheLineWrapsInsideItAndShowsWhole) {
    // One unbroken word, far wider than the 160 px column, so it can only wrap inside itself.
    const QString digest =
        QStringLiteral("sha256:4f2c1a9e0b7d3c6a5e8f1b2d4c6e8a0b2d4f6a8c0e2b4d6f8a0c2e4b6d8f0a2c");
    const QString sentence = QStringLiteral("a few short words that wrap between words");
    Column column(160);
    OutsideTextLabel& name = column.add(digest);
    OutsideTextLabel& words = column.add(sentence);
    column.show();

    const int line = name.fontMetrics().lineSpacing();
    EXPECT_EQ(name.shownText(), digest);
    EXPECT_LE(name.width(), 160);
    // As many lines as the digest needs at this width, each filled to the edge.
    EXPECT_GE(name.height(), line * (name.fontMetrics().horizontalAdvance(digest) / 160));
    EXPECT_EQ(words.shownText(), sentence);
    EXPECT_GE(words.height(), 2 * line);

    // Nothing is inserted to make the breaks: a copy is the text itself.
    name.setSelectable(true);
    EXPECT_EQ(copied(name, 0, static_cast<int>(digest.size())), digest);
}

TEST(OutsideTextLabel, WithTwoLinesItElidesTheMiddleAndACopyGivesWhatTheEllipsisStandsFor) {
    // The 120-character folder makes the path too long even for two 200 px lines, so the middle
    // must be cut.
    const QString path = QStringLiteral("~/Videos/") + QString(120, QLatin1Char('v')) +
                         QStringLiteral("/very_long_recording_file_name_final_v2.mov");
    Column column(200);
    OutsideTextLabel& line = column.add(path);
    line.setMaximumLines(2);
    line.setSelectable(true);
    column.show();

    const QFontMetrics metrics = line.fontMetrics();
    // Two pixels of slack over two line spacings.
    EXPECT_LE(line.height(), 2 * metrics.lineSpacing() + 2);
    EXPECT_GT(line.height(), metrics.lineSpacing());
    const QString shown = line.shownText();
    ASSERT_TRUE(shown.contains(QStringLiteral("…")));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("~/Videos/")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("_v2.mov")));
    EXPECT_TRUE(line.isSelectable());

    // A selection ending at the ellipsis copies the same number of characters from the start of
    // the path. One starting after it copies as many characters from the path's end as follow the
    // ellipsis in the shown text.
    const int ellipsis = static_cast<int>(shown.indexOf(QStringLiteral("…")));
    EXPECT_EQ(copied(line, 0, static_cast<int>(shown.size())), path);
    EXPECT_EQ(copied(line, 0, ellipsis), path.left(ellipsis));
    EXPECT_EQ(copied(line, ellipsis + 1, static_cast<int>(shown.size())),
              path.right(shown.size() - ellipsis - 1));

    // Wide enough, it shows the whole path again.
    column.host.resize(2000, 400);
    QApplication::processEvents();
    EXPECT_EQ(line.shownText(), path);
}

TEST(OutsideTextLabel, TheWheelScrollsThePageAroundIt) {
    QScrollArea page;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* label = paneLabel(QString(400, QLatin1Char('x')), TextStyle::body, content);
    column->addWidget(label);
    // The 2000 px spacing makes the content taller than the 300 px page, so there is room to
    // scroll.
    column->addSpacing(2000);
    page.setWidget(content);
    page.setWidgetResizable(true);
    page.resize(300, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::processEvents();

    // Qt hands a wheel event up the parents only when it comes from the window system, so the walk is
    // done here: the first that takes it must be the page, not the label (nor a Ctrl+wheel zoom of it).
    ASSERT_GT(page.verticalScrollBar()->maximum(), 0);
    const QPoint global = label->mapToGlobal(label->rect().center());
    QWidget* taker = nullptr;
    // A fresh event is built for each widget from the label upwards, at the same global point. A
    // delta of -120 is one wheel notch towards the user. The loop stops at the first widget that
    // both handles and accepts the event.
    for (QWidget* target = label; target && !taker; target = target->parentWidget()) {
        QWheelEvent wheel(target->mapFromGlobal(global), global, {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        const bool handled = QApplication::sendEvent(target, &wheel);
        taker = handled && wheel.isAccepted() ? target : nullptr;
    }
    // A QScrollArea takes wheel events on its viewport, so that widget, not the label, must be the
    // first taker.
    EXPECT_EQ(taker, page.viewport());
    EXPECT_GT(page.verticalScrollBar()->value(), 0);
}

TEST(AppStyle, PushButtonsLeaveRoomAroundTheirLabels) {
    // Turkish and English labels of different lengths; each must leave at least
    // kButtonLabelPadding of room.
    for (const QString& text : {QStringLiteral("Önerilenleri seç"), QStringLiteral("Yeniden denetle"),
                                QStringLiteral("Select recommended")}) {
        QPushButton button(text);
        button.adjustSize();
        EXPECT_GE(test::labelRoom(button), AppStyle::kButtonLabelPadding) << text.toStdString();
    }
}

TEST(AppStyle, ACheckBoxsBoxStandsOutFromTheWindowInBothSchemes) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        test::applyLook({AppLanguage::en, scheme});
        QWidget window;
        // Filling its background makes the window paint its palette colour behind the box, which
        // gives the contrast check a real surrounding colour.
        window.setAutoFillBackground(true);
        auto* box = new QCheckBox(QStringLiteral("I understand"), &window);
        box->adjustSize();
        window.resize(box->width() + 20, box->height() + 20);
        box->move(10, 10);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // The box must reach a contrast of at least 3.0 against its surroundings in both schemes.
        EXPECT_GE(test::boxContrast(*box), 3.0) << storedText(scheme);
    }
    // Restores the default look so that later tests do not inherit the last scheme applied here.
    test::applyLook({});
}

TEST(ProminentButton, FilledWithTheAccentOrTheGivenTintAndWithAFadedFillWhenDisabled) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        test::applyLook({AppLanguage::en, scheme});
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* accent = new QPushButton(QStringLiteral("Continue"), &host);
        auto* red = new QPushButton(QStringLiteral("Clean up"), &host);
        auto* disabled = new QPushButton(QStringLiteral("Preview"), &host);
        for (QPushButton* button : {accent, red, disabled}) {
            layout->addWidget(button);
        }
        makeProminent(*accent);
        makeProminent(*red, tintColor(NamedTint::red));
        makeProminent(*disabled);
        disabled->setEnabled(false);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

        EXPECT_TRUE(test::isFilledWith(*accent, accentColor())) << storedText(scheme);
        EXPECT_TRUE(test::isFilledWith(*red, tintColor(NamedTint::red))) << storedText(scheme);
        const QColor window = host.palette().color(QPalette::Window);
        // A disabled prominent button must show the accent at 45% opacity drawn over the window
        // colour.
        EXPECT_TRUE(test::isFilledWith(*disabled, over(withOpacity(accentColor(), 0.45), window)))
            << storedText(scheme);
        EXPECT_GE(test::labelRoom(*accent), 14);
    }
    test::applyLook({});
}

TEST(Tints, YellowTextCanBeReadOnALightCardAndDarkKeepsItsYellow) {
    const QColor card = palette(ColorScheme::light).color(QPalette::Base);
    const QColor window = palette(ColorScheme::light).color(QPalette::Window);
    const QColor amber = tintColor(NamedTint::yellow, ColorScheme::light);
    // As a pill draws it: on its own wash over the card.
    EXPECT_GE(contrastRatio(amber, over(withOpacity(amber, 0.12), card)), 4.5);
    EXPECT_GE(contrastRatio(amber, window), 4.5);
    EXPECT_EQ(tintColor(NamedTint::yellow, ColorScheme::dark), QColor(255, 214, 10));
}

}  // namespace
}  // namespace tovra::app

/*
 * Checks the label used for text that comes from outside the app: it shows that text as plain
 * text, wraps words too long for the line instead of widening its column, treats each kind of line
 * break as one break, and, once made selectable, selects and copies exactly the text it shows.
 * OutsideColumn puts one label in a fixed-width column and lays it out before the checks run.
 */
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/shell/OutsideTextLabel.hpp"

namespace tovra::app {
namespace {

constexpr int kWidth = 200;

/// A label in a column of `kWidth`, laid out and shown.
struct OutsideColumn {
    // The frame owns the layout and the label through Qt parenting, so the label pointer stays
    // valid as long as the frame lives.
    explicit OutsideColumn(const QString& text) {
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(0, 0, 0, 0);
        label = new OutsideTextLabel(text, TextStyle::body, &frame);
        column->addWidget(label);
        frame.setFixedWidth(kWidth);
        // The frame's height is taken from heightForWidth at kWidth, so the label gets the full
        // height its wrapped text needs and is not clipped.
        frame.resize(kWidth, frame.heightForWidth(kWidth));
        frame.show();
        // Processing events lets the show and the layout take effect before the test reads sizes.
        QCoreApplication::processEvents();
    }

    QWidget frame;
    OutsideTextLabel* label;
};

TEST(OutsideTextLabel, AWordLongerThanTheLineWrapsInsteadOfWideningItsPlace) {
    const QString word(4000, QLatin1Char('w'));
    OutsideColumn column(word);
    OutsideTextLabel& label = *column.label;
    EXPECT_EQ(label.text(), word);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // The minimum width stays at or below half the column, so one 4000-letter word cannot force
    // the column wider than kWidth.
    EXPECT_LE(label.minimumSizeHint().width(), kWidth / 2);
    EXPECT_EQ(label.width(), kWidth);
    const int lines = label.lineCount();
    const int perLine = kWidth / label.fontMetrics().horizontalAdvance(QLatin1Char('w'));
    // Integer division gives a lower bound on the line count: if a "w" were 10 pixels wide,
    // perLine would be 20 and the label would need at least 4000 / 21 = 190 lines.
    EXPECT_GE(lines, word.size() / (perLine + 1));
    EXPECT_GE(label.height(), lines * label.fontMetrics().height());
    // Narrower means taller.
    EXPECT_GT(label.heightForWidth(kWidth / 2), label.heightForWidth(kWidth));

    // Line breaks in the text break lines, "\r\n" as one.
    const int oneLine = OutsideTextLabel(QStringLiteral("one"), TextStyle::body).heightForWidth(1000);
    // At width 1000 nothing wraps, so exactly two lines of height means "\r\n", "\n" and "\r" each
    // made one break.
    for (const char* text : {"one two\r\nthree", "one two\nthree", "one two\rthree"}) {
        label.setText(QString::fromLatin1(text));
        EXPECT_EQ(label.heightForWidth(1000), 2 * oneLine) << text;
    }
}

TEST(OutsideTextLabel, ASelectableOneCopiesExactlyTheTextItShows) {
    // The markup and the "\r\n" are part of the text on purpose: as plain text they are shown
    // literally, so the selection and the clipboard must hold them unchanged.
    const QString text = QStringLiteral("<b>first</b> line\r\nsecond line");
    OutsideColumn column(text);
    OutsideTextLabel& label = *column.label;

    // Not selectable: the keys do nothing.
    QTest::keyClick(&label, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(label.selectedText().isEmpty());
    // A label that is not selectable takes no focus, which is why Ctrl+A above selected nothing.
    EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);

    label.setSelectable(true);
    EXPECT_EQ(label.focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(&label, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(label.selectedText(), text);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // A double click selects the word under the mouse; a drag selects from press to release.
    const int lineHeight = label.fontMetrics().lineSpacing();
    // The point sits halfway down the second line, two pixels in, so the word under it is
    // "second".
    QTest::mouseDClick(&label, Qt::LeftButton, {}, QPoint(2, lineHeight + lineHeight / 2));
    EXPECT_EQ(label.selectedText(), QStringLiteral("second"));
    // The drag runs from the top line's left edge to the last column of the second line, which
    // covers the whole text.
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(0, lineHeight / 2));
    QTest::mouseMove(&label, QPoint(label.width() - 1, lineHeight + lineHeight / 2));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() - 1, lineHeight + lineHeight / 2));
    EXPECT_EQ(label.selectedText(), text);

    // A new text drops the selection.
    label.setText(QStringLiteral("other"));
    EXPECT_TRUE(label.selectedText().isEmpty());
}

}  // namespace
}  // namespace tovra::app

/*
 * Table-driven checks of the shell's display helpers: the disk usage percent and progress bars,
 * volume names and volume lines, and window and popup placement. Most rows feed edge values such
 * as absent, out of range, NaN or infinite numbers, a bidirectional control, an overlong name or
 * right-to-left letters. Each output is compared with a value worked out by hand.
 */
#include <QProgressBar>
#include <gtest/gtest.h>

#include <limits>

#include "app/shell/DiskFigures.hpp"
#include "app/shell/TextStyles.hpp"
#include "app/shell/WindowPlacement.hpp"
#include "tests/app/support/views/QtPrinters.hpp"
#include "tests/app/support/views/ReadingOrder.hpp"

namespace tovra::app {
namespace {

TEST(DiskFigures, PercentIsCutTowardsZeroAndHeldInRange) {
    struct Row {
        std::optional<double> fraction;
        const char* text;
    };
    // 0.999 gives "99%", so the value is truncated, not rounded. Absent, negative and NaN
    // fractions all give "0%", and 1.7 is capped at "100%".
    const Row rows[] = {
        {0.999, "99%"},       {0.726, "72%"}, {1.0, "100%"}, {0.0, "0%"},
        {std::nullopt, "0%"}, {1.7, "100%"},  {-0.2, "0%"},  {std::numeric_limits<double>::quiet_NaN(), "0%"},
    };
    for (const auto& row : rows) {
        // value_or(-1) prints -1 for the absent row in a failure message.
        EXPECT_EQ(usedPercentText(row.fraction).toStdString(), row.text) << row.fraction.value_or(-1);
    }
}

TEST(DiskFigures, ScanBarsCountAdaptersOutOfAtLeastOne) {
    struct Row {
        std::int64_t completed, total;
        int value, maximum;
    };
    // Completed and total map straight to value and maximum. A total of 0 becomes maximum 1, so
    // the bar never gets a zero range. In {2, -1}, the maximum is 1 and the value is held to it,
    // giving 1 of 1.
    const Row rows[] = {{0, 11, 0, 11}, {11, 11, 11, 11}, {3, 11, 3, 11}, {0, 0, 0, 1}, {2, -1, 1, 1}};
    // The same bar is reused for every row, so each row must set both value and maximum rather
    // than rely on what the last row left.
    QProgressBar bar;
    for (const auto& row : rows) {
        setScanProgress(bar, row.completed, row.total);
        EXPECT_EQ(bar.value(), row.value) << row.completed << "/" << row.total;
        EXPECT_EQ(bar.maximum(), row.maximum) << row.completed << "/" << row.total;
        EXPECT_EQ(bar.minimum(), 0);
    }
}

TEST(DiskFigures, UsedBarsAreHeldBetweenEmptyAndFull) {
    QProgressBar bar;
    const std::pair<std::optional<double>, double> rows[] = {
        {0.5, 0.5}, {std::nullopt, 0}, {1.4, 1}, {-0.3, 0}, {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& [fraction, shown] : rows) {
        setUsedFraction(bar, fraction);
        EXPECT_DOUBLE_EQ(static_cast<double>(bar.value()) / bar.maximum(), shown) << fraction.value_or(-1);
    }
}

TEST(DiskFigures, VolumeIsItsNameElseItsPath) {
    DiskMetrics disk;
    disk.volumePath = "/home";
    EXPECT_EQ(volumeDisplayName(disk), QStringLiteral("/home"));
    // An empty name counts as no name, so the path is still shown.
    disk.volumeName = "";
    EXPECT_EQ(volumeDisplayName(disk), QStringLiteral("/home"));
    disk.volumeName = "data";
    EXPECT_EQ(volumeDisplayName(disk), QStringLiteral("data"));
    EXPECT_EQ(volumeLine(disk), QStringLiteral("data (/home)"));
}

TEST(DiskFigures, AVolumesNameAndPathCannotTurnAroundWhatStandsBesideThem) {
    // A label and a mount folder are anyone's words: a bidirectional control in them is shown, and a
    // name past a name's length is cut.
    DiskMetrics disk;
    // U+202E, a right-to-left override, must come back as U+FFFD. With no name, the line is the
    // display name alone.
    disk.volumePath = "/media/u/backup\u202Egpj.exe";
    EXPECT_EQ(volumeDisplayName(disk), QString::fromUtf8("/media/u/backup\uFFFDgpj.exe"));
    EXPECT_EQ(volumeLine(disk), volumeDisplayName(disk));
    disk.volumeName = "photos\u202Egpj";
    EXPECT_EQ(volumeDisplayName(disk), QString::fromUtf8("photos\uFFFDgpj"));
    EXPECT_EQ(volumeLine(disk), QString::fromUtf8("photos\uFFFDgpj (/media/u/backup\uFFFDgpj.exe)"));
    // 5000 characters are cut to 999 kept characters plus the ellipsis, 1000 in all.
    disk.volumeName = std::string(5000, 'x');
    EXPECT_EQ(volumeDisplayName(disk), QString(999, QLatin1Char('x')) + QChar(0x2026));
}

// A volume named in Hebrew and mounted on a folder of that name, "HEBREW 2 (/HEBREW 2)", would be laid
// out as a right-to-left run with its brackets turned and its name drawn last; a path without a name
// would read another folder where a name is followed by digits. Each name keeps its place, and reads
// right to left inside it.
TEST(DiskFigures, EachNameOfAVolumeLineKeepsItsPlaceWhateverItsLetters) {
    // A right-to-left name that ends in digits, the case where brackets and order could turn
    // around.
    const QString backup = QStringLiteral("\u05D2\u05D9\u05D1\u05D5\u05D9 2");
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    struct Row {
        const char* what;
        std::optional<QString> name;
        QString path;
        QStringList parts;
        QString rightToLeft;
    };
    // `parts` lists the pieces in the order they must be drawn from left to right, and
    // `rightToLeft` is the piece that must itself be drawn right to left.
    const Row rows[] = {
        {"a mount folder named as its volume",
         backup,
         QStringLiteral("/") + backup,
         {backup, QStringLiteral(" (/"), backup, QStringLiteral(")")},
         backup},
        {"a mount folder inside another",
         backup,
         QStringLiteral("/media/al/") + backup,
         {backup, QStringLiteral(" (/media/al/"), backup, QStringLiteral(")")},
         backup},
        {"a path without a name",
         std::nullopt,
         QStringLiteral("/media/al/") + hebrew + QStringLiteral("/2024"),
         {QStringLiteral("/media/al/"), hebrew, QStringLiteral("/2024")},
         hebrew},
    };
    const QFont font = textFont(TextStyle::callout);
    for (const Row& row : rows) {
        DiskMetrics disk;
        disk.volumePath = row.path.toStdString();
        if (row.name) {
            disk.volumeName = row.name->toStdString();
        }
        const QString line = volumeLine(disk);
        // What the line should read once placing marks are ignored: "name (path)", or the path
        // alone.
        const QString read =
            row.name ? *row.name + QStringLiteral(" (") + row.path + QStringLiteral(")") : row.path;
        EXPECT_EQ(test::asRead(line), read) << row.what;
        EXPECT_TRUE(test::drawnInOrder(line, font, row.parts)) << row.what;
        EXPECT_TRUE(test::drawnRightToLeft(line, font, row.rightToLeft)) << row.what;
        const QString name = volumeDisplayName(disk);
        EXPECT_EQ(test::asRead(name), row.name.value_or(row.path)) << row.what;
        // Only the path-only display name has several pieces whose drawn order can be checked.
        if (!row.name) {
            EXPECT_TRUE(test::drawnInOrder(name, font, row.parts)) << row.what;
        }
    }
}

TEST(WindowPlacement, FirstSizeFitsTheScreenButKeepsTheMinimum) {
    const QSize preferred(1180, 780);
    const QSize minimum(860, 560);
    // A 1920x1080 screen holds the preferred 1180x780. A 1024x740 screen is smaller, so the window
    // takes the screen's size. An 800x500 screen is below the 860x560 minimum, and the minimum
    // wins even though it overflows.
    EXPECT_EQ(initialWindowSize(preferred, minimum, QRect(0, 0, 1920, 1080)), preferred);
    EXPECT_EQ(initialWindowSize(preferred, minimum, QRect(0, 28, 1024, 740)), QSize(1024, 740));
    EXPECT_EQ(initialWindowSize(preferred, minimum, QRect(0, 0, 800, 500)), minimum);
}

TEST(WindowPlacement, PopupHangsFromTheIconOrTheCursorInsideTheScreen) {
    const QRect screen(0, 0, 1600, 1000);
    const QSize popup(290, 300);
    struct Row {
        const char* what;
        std::optional<QRect> anchor;
        QPoint cursor;
        QPoint expected;
    };
    // The x values match centring the 290-wide popup on QRect::center(). For example,
    // QRect(1000,0,24,24) has centre x 1011 in Qt's inclusive coordinates, and 1011 - 145 = 866.
    // At the right edge, 1600 - 290 = 1310. For the low cursor, 990 + 300 would pass 1000, so the
    // popup goes above at 990 - 300 = 690. An empty QRect counts as no anchor.
    const Row rows[] = {
        {"under an icon of a top panel", QRect(1000, 0, 24, 24), {}, {866, 24}},
        {"above an icon of a bottom panel", QRect(1000, 976, 24, 24), {}, {866, 676}},
        {"kept inside at the right edge", QRect(1580, 0, 20, 20), {}, {1310, 20}},
        {"at the cursor without an icon position", std::nullopt, {400, 10}, {255, 10}},
        {"above a low cursor", QRect(), {400, 990}, {255, 690}},
        {"kept inside at the left edge", std::nullopt, {5, 5}, {0, 5}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(popupPosition(row.anchor, row.cursor, popup, screen), row.expected) << row.what;
    }
}

}  // namespace
}  // namespace tovra::app

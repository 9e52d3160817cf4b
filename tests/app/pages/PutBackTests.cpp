#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "TovraCore/model/JSONFileStore.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/pages/HistoryList.hpp"
#include "app/pages/HistoryView.hpp"
#include "app/pages/PutBack.hpp"
#include "app/pages/PutBackDialog.hpp"
#include "support/OwnDevice.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"

namespace tovra::test {
namespace {

using app::ExecutionFinished;
using app::ExecutionReviewing;

/// One file of "home/work" cleaned up for real into the home Trash, then put back from the history.
class PutBackTest : public PagesFixture {
protected:
    PutBackTest() : model(modelReviewing({"a"})) {
        model->execute(std::get<ExecutionReviewing>(model->execution()).plan);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::holds_alternative<ExecutionFinished>(model->execution()); }, 10'000));
        item = model->history().reports.at(0).items.at(0);
    }

    std::optional<QString> putBack() { return puttingBack(*model, item, chooser, sink, parent); }

    std::unique_ptr<app::AppModel> model;
    ItemResult item;
    QWidget parent;
    const std::string original = work + "/a";
};

TEST_F(PutBackTest, AFreePlaceTakesTheItemBackAtOnce) {
    ASSERT_TRUE(item.trashedPath);
    ASSERT_FALSE(FS::exists(original));
    EXPECT_EQ(putBack(),
              app::L10n::format(QStringLiteral("history.restored"), {QString::fromStdString(original)}));
    EXPECT_EQ(readFile(original), "cache of a");
    EXPECT_TRUE(chooser.asked.empty());
    const auto saved = JSONFileStore<HistoryLog>(env.dataFolder + "/history.json").load();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->restored.at(item.id()), original);
}

TEST_F(PutBackTest, ATakenPlaceAsksOnceAndCancellingChangesNothing) {
    writeFile(original, "new file");
    EXPECT_EQ(putBack(), std::nullopt);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].name, QStringLiteral("a (restored)"));
    EXPECT_EQ(chooser.asked[0].folder, work);
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(readFile(original), "new file");
    EXPECT_TRUE(FS::exists(*item.trashedPath));
}

TEST_F(PutBackTest, AChosenFreePlaceIsWhereTheItemGoes) {
    writeFile(original, "new file");
    chooser.answer = work + "/a (restored)";
    const auto message = putBack();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(message, sink.shown[0]);
    EXPECT_EQ(readFile(work + "/a (restored)"), "cache of a");
    EXPECT_EQ(model->history().restored.at(item.id()), work + "/a (restored)");
}

TEST_F(PutBackTest, AChosenTakenPlaceIsReportedAndNeverAskedAgain) {
    writeFile(original, "new file");
    writeFile(work + "/other", "other");
    chooser.answer = work + "/other";
    EXPECT_EQ(putBack(), app::L10n::text(QStringLiteral("history.destinationTaken")));
    EXPECT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(readFile(work + "/other"), "other");
    EXPECT_TRUE(FS::exists(*item.trashedPath));
}

TEST_F(PutBackTest, AReplacedTrashedFileIsLeftAlone) {
    // Made while the trashed file still exists, so it cannot reuse its inode.
    writeFile(*item.trashedPath + ".new", "someone else");
    std::filesystem::rename(*item.trashedPath + ".new", *item.trashedPath);
    const auto message = putBack();
    ASSERT_TRUE(message);
    EXPECT_NE(*message,
              app::L10n::format(QStringLiteral("history.restored"), {QString::fromStdString(original)}));
    EXPECT_FALSE(FS::exists(original));
    EXPECT_EQ(readFile(*item.trashedPath), "someone else");
    EXPECT_TRUE(chooser.asked.empty());
}

class PutBackOfAnOutsideName : public PagesFixture {};

// A file's name may hold a line break and a right-to-left override: the alert that says where it was put
// back is one line, the path whole, each such character shown as U+FFFD as the history's line shows it.
TEST_F(PutBackOfAnOutsideName, TheAlertIsOneLine) {
    const std::string name = "two\nlines\u202Etxt.exe";
    const auto model = modelReviewing({name});
    model->execute(std::get<ExecutionReviewing>(model->execution()).plan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                                10'000));
    const ItemResult item = model->history().reports.at(0).items.at(0);
    ASSERT_EQ(item.status, ItemStatus::succeeded);
    QWidget parent;
    const auto message = puttingBack(*model, item, chooser, sink, parent);
    EXPECT_EQ(message, app::L10n::format(
                           QStringLiteral("history.restored"),
                           {QString::fromStdString(work) + QStringLiteral("/two\uFFFDlines\uFFFDtxt.exe")}));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0], message);
    EXPECT_EQ(readFile(work + "/" + name), "cache of " + name);
}

/// What the put back dialog showed when Return was pressed in it.
struct DialogShown {
    QString name;
    /// Empty when the note was hidden.
    QString note;
    std::string folder;
};

/// Presses Return in the next put back dialog as soon as it shows, as a user who takes the offer, and
/// keeps what it showed then. A dialog that Return does not close is cancelled two seconds later, so
/// that the test fails rather than waits.
std::shared_ptr<std::optional<DialogShown>> pressReturnInTheNextPutBackDialog() {
    auto shown = std::make_shared<std::optional<DialogShown>>();
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, shown] {
        QPointer<app::PutBackDialog> dialog =
            qobject_cast<app::PutBackDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        *shown = DialogShown{dialog->nameField().text(),
                             dialog->note().isHidden() ? QString() : dialog->note().text(), dialog->folder()};
        QTest::keyClick(&dialog->nameField(), Qt::Key_Return);
        QTimer::singleShot(2'000, [dialog] {
            if (dialog && dialog->isVisible()) {
                ADD_FAILURE() << "Return left the put back dialog open";
                dialog->reject();
            }
        });
    });
    timer->start();
    return shown;
}

class PutBackUnderTheNameShown : public PagesFixture {};

// A name a save dialog reads as a list of quoted names, a chain of joined emoji, names with a
// right-to-left override or isolate and a name of 255 bytes: when their place is taken, the put back
// dialog offers the real name followed by " (restored)", its direction controls left out and the last one
// shortened to fit (the note says what was done), and Return puts the item back under exactly the name
// shown, whose alert names it in its place.
TEST_F(PutBackUnderTheNameShown, ReturnInTheDialogPutsTheItemBackUnderTheOfferedName) {
    const QString leftOut = app::L10n::text(QStringLiteral("history.name.directionLeftOut"));
    const QString shortened = app::L10n::format(QStringLiteral("history.name.shortened"), {std::int64_t{255}});
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
        QString note;
    };
    const std::vector<Case> cases{
        {"quotes", "report \"final\" v2.docx", "report \"final\" v2.docx (restored)", {}},
        {"31 joined emoji", emojiChain(), emojiChain() + " (restored)", {}},
        {"a right-to-left override", "thesis-final\u202Evkm.docx", "thesis-finalvkm.docx (restored)", leftOut},
        {"a right-to-left isolate", "sp\u2067oof.iso", "spoof.iso (restored)", leftOut},
        {"a plain name", "plain.iso", "plain.iso (restored)", {}},
        {"right-to-left letters", "\u05E9\u05DC\u05D5\u05DD 2.txt", "\u05E9\u05DC\u05D5\u05DD 2.txt (restored)", {}},
        {"255 bytes", std::string(250, 'r') + ".docx", std::string(239, 'r') + ".docx (restored)", shortened},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto model = modelReviewing({test.name});
        model->execute(std::get<ExecutionReviewing>(model->execution()).plan);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::holds_alternative<ExecutionFinished>(model->execution()); }, 10'000));
        const ItemResult item = model->history().reports.at(0).items.at(0);
        ASSERT_EQ(item.status, ItemStatus::succeeded);
        writeFile(work + "/" + test.name, "new file");

        app::DialogDestinationChooser dialogs;
        const auto shown = pressReturnInTheNextPutBackDialog();
        QWidget parent;
        const auto message = puttingBack(*model, item, dialogs, sink, parent);
        ASSERT_TRUE(shown->has_value());
        EXPECT_EQ((*shown)->name, QString::fromStdString(test.expected));
        EXPECT_EQ((*shown)->folder, work);
        EXPECT_EQ((*shown)->note, test.note);
        const std::string destination = work + "/" + test.expected;
        EXPECT_EQ(message, app::L10n::format(QStringLiteral("history.restored"),
                                             {app::pathInPlace(app::boundedValue(destination))}));
        EXPECT_EQ(readFile(destination), "cache of " + test.name);
        EXPECT_EQ(readFile(work + "/" + test.name), "new file");
        EXPECT_EQ(model->history().restored.at(item.id()), destination);
        sink.shown.clear();
    }
}

TEST_F(PutBackTest, AnEmptiedTrashIsSeenAlsoWhenTheTrashWasMadeAfterThePageOpened) {
    // The page opens while there is no Trash yet, as before the first cleanup.
    const std::string trash = std::filesystem::path(*item.trashedPath).parent_path().parent_path();
    std::filesystem::rename(trash, trash + ".aside");
    app::HistoryView page(*model, {fileViewer, chooser, sink});
    const QModelIndex row = page.list().historyModel().indexOf(0, 0);
    ASSERT_EQ(page.list().historyModel().item(row).state, app::HistoryRowState::goneFromTrash);

    std::filesystem::rename(trash + ".aside", trash);
    page.refresh();
    ASSERT_EQ(page.list().historyModel().item(row).state, app::HistoryRowState::inTrash);
    // Emptied from outside: the folder's change alone brings the row up to date.
    std::filesystem::remove(*item.trashedPath);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page.list().historyModel().item(row).state == app::HistoryRowState::goneFromTrash; },
        5'000));
}

/// How many inotify instances this process holds: each is a watcher of its own.
std::size_t inotifyInstances() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        count += std::filesystem::read_symlink(entry.path(), error) == "anon_inode:inotify" ? 1 : 0;
    }
    return count;
}

/// Files of a second disk (a tmpfs on "home/work/disk", mounted in the test's own mount namespace) and
/// one of the work folder, cleaned up for real: the disk's go to its own Trash, ".Trash-$uid" at the
/// top of its mount, the other to the home Trash.
class SecondDiskHistory : public PagesFixture {
protected:
    /// False when the disk could not be mounted.
    [[nodiscard]] bool cleanUp() {
        makeDirs(disk);
        if (!mountOwnDeviceInOwnNamespace(disk)) {
            return false;
        }
        std::vector<std::string> paths{work + "/home-item"};
        for (int n = 0; n < 20; ++n) {
            paths.push_back(disk + "/item" + std::to_string(n));
        }
        model = modelReviewingFiles(paths);
        model->execute(std::get<ExecutionReviewing>(model->execution()).plan);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::holds_alternative<ExecutionFinished>(model->execution()); }, 10'000));
        return true;
    }

    /// The history's item that was `path`.
    [[nodiscard]] std::size_t itemOf(const std::string& path) const {
        const auto& items = model->history().reports.at(0).items;
        for (std::size_t n = 0; n < items.size(); ++n) {
            if (items[n].item.target.path == path) {
                return n;
            }
        }
        ADD_FAILURE() << path << " is not in the history";
        return 0;
    }

    const std::string disk = work + "/disk";
    const std::string diskTrash = disk + "/.Trash-" + std::to_string(::geteuid());
    std::unique_ptr<app::AppModel> model;
};

// The page has one watcher of the Trash, the survey's: it refreshes the rows when an entry of any
// Trash the rows name changes (here a disk's own, changed from outside as a file manager does), and
// that refresh reads again only what changed.
TEST_F(SecondDiskHistory, APutBackOrAnEmptyingInADisksTrashRefreshesThePage) {
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    ASSERT_TRUE(cleanUp()) << "a tmpfs cannot be mounted in this mount namespace";
    const std::size_t putBack = itemOf(disk + "/item3");
    const std::size_t emptied = itemOf(disk + "/item7");
    for (const auto& result : model->history().reports.at(0).items) {
        ASSERT_EQ(result.status, ItemStatus::succeeded) << (result.reason ? result.reason->key : "");
    }
    ASSERT_EQ(model->history().reports.at(0).items.at(putBack).trashedPath, diskTrash + "/files/item3");

    const std::size_t watchersBefore = inotifyInstances();
    app::HistoryView page(*model, {fileViewer, chooser, sink});
    const app::HistoryListModel& rows = page.list().historyModel();
    const auto stateOf = [&](std::size_t item) { return rows.item(rows.indexOf(0, item)).state; };
    for (std::size_t n = 0; n < model->history().reports.at(0).items.size(); ++n) {
        ASSERT_EQ(stateOf(n), app::HistoryRowState::inTrash) << n;
    }
    EXPECT_EQ(inotifyInstances(), watchersBefore + 1);
    // The records hold birth times, so the first survey read each entry in full; the later ones take
    // what did not change from memory.
    const std::size_t read = rows.trashMemory().entriesRead();
    ASSERT_GE(read, model->history().reports.at(0).items.size());

    std::filesystem::rename(diskTrash + "/files/item3", disk + "/item3");
    std::filesystem::remove(diskTrash + "/info/item3.trashinfo");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stateOf(putBack) == app::HistoryRowState::goneFromTrash; }, 5'000));
    std::filesystem::remove(diskTrash + "/files/item7");
    std::filesystem::remove(diskTrash + "/info/item7.trashinfo");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stateOf(emptied) == app::HistoryRowState::goneFromTrash; }, 5'000));
    EXPECT_EQ(stateOf(itemOf(disk + "/item5")), app::HistoryRowState::inTrash);
    EXPECT_EQ(rows.trashMemory().entriesRead(), read);
}

/// The history page over the cleaned-up item, laid out and shown, with the item's row.
class PutBackThroughThePage : public PutBackTest {
protected:
    PutBackThroughThePage() : page(*model, {fileViewer, chooser, sink}) {
        page.resize(900, 600);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    [[nodiscard]] QModelIndex row() const { return page.list().historyModel().indexOf(0, 0); }
    [[nodiscard]] const std::vector<app::HistoryAction>& actions() const {
        return page.list().historyModel().item(row()).shows.actions;
    }

    void expectPutBack() {
        const int height = page.list().visualRect(row()).height();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.shown.empty(); }, 5'000));
        EXPECT_EQ(sink.shown[0],
                  app::L10n::format(QStringLiteral("history.restored"), {QString::fromStdString(original)}));
        EXPECT_EQ(readFile(original), "cache of a");
        // The history changed: the row loses its Trash actions and says where the item went.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page.list().historyModel().item(row()).state == app::HistoryRowState::restored; },
            5'000));
        EXPECT_TRUE(actions().empty());
        EXPECT_FALSE(page.list().historyModel().item(row()).restoredTo.isEmpty());
        // The rows are the same, but the row is laid out again to make room for that line.
        EXPECT_GT(page.list().visualRect(row()).height(), height);
    }

    app::HistoryView page;
};

TEST_F(PutBackThroughThePage, PutBackByPositionRunsOnTheNextTurnAndOnlyForARowInTheTrash) {
    ASSERT_EQ(actions(), (std::vector{app::HistoryAction::showInTrash, app::HistoryAction::putBack}));
    EXPECT_FALSE(page.putBack(0, 1));
    EXPECT_FALSE(page.putBack(1, 0));
    ASSERT_TRUE(page.putBack(0, 0));
    EXPECT_TRUE(sink.shown.empty());
    expectPutBack();
    EXPECT_FALSE(page.putBack(0, 0));
}

TEST_F(PutBackThroughThePage, AClickOnThePaintedPutBackRestoresAndShowInTrashReveals) {
    app::HistoryList& list = page.list();
    const QRect rowRect = list.visualRect(row());
    const auto show = list.rowDelegate().actionRect(rowRect, row(), app::HistoryAction::showInTrash);
    const auto putBack = list.rowDelegate().actionRect(rowRect, row(), app::HistoryAction::putBack);
    ASSERT_TRUE(show && putBack);
    EXPECT_FALSE(show->intersects(*putBack));
    ASSERT_TRUE(list.viewport()->rect().contains(*putBack));

    // The list follows the mouse, so that the button under it draws itself hovered. The pointer comes
    // from elsewhere: Qt drops a move to where the pointer already is, where an earlier test in this
    // process may have left it.
    QTest::mouseMove(list.viewport(), rowRect.topLeft());
    QTest::mouseMove(list.viewport(), putBack->center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.hoverPoint() == putBack->center(); }, 2'000));

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, show->center());
    EXPECT_EQ(fileViewer.revealed, (std::vector{*item.trashedPath}));
    // A press on the row's text acts on nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowRect.center() - QPoint(rowRect.width() / 4, 0));
    QTest::qWait(50);
    EXPECT_TRUE(sink.shown.empty());

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, putBack->center());
    expectPutBack();
}

TEST_F(PutBackThroughThePage, ReturnOnTheCurrentRowPutsItBack) {
    page.list().setFocus();
    page.list().setCurrentIndex(row());
    QTest::keyClick(&page.list(), Qt::Key_Return);
    expectPutBack();
}

}  // namespace
}  // namespace tovra::test

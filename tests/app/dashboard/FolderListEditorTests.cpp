/*
 * Tests how the folder list editor adds and removes selected roots through the fixture's picker,
 * and the rows it shows for them. It also tests the start folder of the real folder dialog and
 * FolderList::samePath. Each editor test builds a model whose settings hold given roots, then acts
 * through the editor's buttons or its addPicked, addFolders and remove methods. It checks the
 * stored roots, the number of settings saves since the action began and the visible folderRow
 * rows. Paths that differ only in Unicode normal form count as one folder throughout.
 */
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/dashboard/DialogFolderPicker.hpp"
#include "app/dashboard/FolderList.hpp"
#include "app/dashboard/FolderListEditor.hpp"
#include "tests/app/dashboard/support/SettingsFixture.hpp"

namespace tovra::test {
namespace {

using app::FolderListEditor;

// "café" with a precomposed é (NFC) and with e + combining acute accent (NFD).
const std::string kCafeNFC = "/data/caf\xC3\xA9";
const std::string kCafeNFD = "/data/cafe\xCC\x81";

class FolderListEditorTest : public SettingsFixture {
protected:
    // Copies configuredSettings(), replaces only selectedRoots and builds a model from the result.
    std::unique_ptr<app::AppModel> modelWithRoots(std::vector<std::string> roots) {
        AppSettings settings = configuredSettings();
        settings.selectedRoots = std::move(roots);
        return makeSettingsModel(settings);
    }

    // Collects folderRow children that are not hidden, so a row hidden rather than deleted is not
    // counted.
    static QList<QWidget*> rows(const FolderListEditor& editor) {
        QList<QWidget*> shown;
        for (auto* row : editor.findChildren<QWidget*>(QStringLiteral("folderRow"))) {
            if (!row->isHidden()) {
                shown.append(row);
            }
        }
        return shown;
    }
};

TEST_F(FolderListEditorTest, AddsNewFoldersInThePickersOrderWithOneSaveEach) {
    const auto model = modelWithRoots({"/known"});
    FolderListEditor editor(*model, picker);
    // The picker hands back one already-known folder between two new ones.
    picker->answer = {QStringLiteral("/new/a"), QStringLiteral("/known"), QStringLiteral("/new/b")};
    const int before = settingsSaves();

    child<QPushButton>(editor, QStringLiteral("folderAdd")).click();

    // Known roots keep their place and new ones follow in the picker's order, with the duplicate
    // dropped; there is one save per added folder, here 2.
    EXPECT_EQ(model->settings().selectedRoots, (std::vector<std::string>{"/known", "/new/a", "/new/b"}));
    EXPECT_EQ(settingsSaves() - before, 2);
    // The picker was asked exactly once, with the localized folders.panelMessage text.
    ASSERT_EQ(picker->messages.size(), 1U);
    EXPECT_EQ(picker->messages[0], app::L10n::text(QStringLiteral("folders.panelMessage")));
    // Rows are counted only after settle().
    settle();
    EXPECT_EQ(rows(editor).size(), 3);
}

TEST_F(FolderListEditorTest, ACancelledPickerChangesAndSavesNothing) {
    const auto model = modelWithRoots({"/known"});
    FolderListEditor editor(*model, picker);
    const int before = settingsSaves();

    // The picker's answer is left as the fixture set it, and neither the roots nor the save count
    // may change.
    editor.addFolders();

    EXPECT_EQ(model->settings().selectedRoots, std::vector<std::string>{"/known"});
    EXPECT_EQ(settingsSaves(), before);
}

TEST_F(FolderListEditorTest, DecomposedAndPrecomposedNamesAreOneFolder) {
    const auto model = modelWithRoots({kCafeNFC});
    FolderListEditor editor(*model, picker);
    const int before = settingsSaves();

    // Adding the decomposed form of a stored precomposed root is no change: the NFC entry stays
    // and nothing is saved.
    editor.addPicked({QString::fromStdString(kCafeNFD)});
    EXPECT_EQ(model->settings().selectedRoots, std::vector<std::string>{kCafeNFC});
    EXPECT_EQ(settingsSaves(), before);

    // Removing by the decomposed form still matches, and removes, the precomposed entry.
    editor.remove(kCafeNFD);
    EXPECT_TRUE(model->settings().selectedRoots.empty());
}

TEST_F(FolderListEditorTest, RemoveClearsEveryEqualEntryWithOneSave) {
    // An edited settings file may hold a folder twice, in either normal form.
    const auto model = modelWithRoots({kCafeNFC, "/keep", kCafeNFD, "/also"});
    FolderListEditor editor(*model, picker);
    const int before = settingsSaves();

    // There is one remove button per stored entry, duplicates included, so four here.
    const auto removeButtons = editor.findChildren<QToolButton*>(QStringLiteral("folderRemove"));
    ASSERT_EQ(removeButtons.size(), 4);
    // Clicking the first button removes both café entries, NFC and NFD, in one save and keeps the
    // other two in order.
    removeButtons.first()->click();

    EXPECT_EQ(model->settings().selectedRoots, (std::vector<std::string>{"/keep", "/also"}));
    EXPECT_EQ(settingsSaves() - before, 1);
    settle();
    EXPECT_EQ(rows(editor).size(), 2);
}

TEST_F(FolderListEditorTest, RowsShowThePathShortenedAtTheHomeBoundaryAsPlainText) {
    const std::string home = env.home;
    // The home is reached through a link: a folder chosen by its real path is in the home too.
    const std::string real = env.linkHome();
    struct Case {
        std::string path;
        QString shown;
    };
    // A prefix of home or of its real path becomes ~ only at a whole folder, so real + ly/x and
    // home + ice/x stay as written. Markup stays literal, and a folder that does not exist shows
    // unchanged.
    const std::vector<Case> cases{
        {home + "/Projects/app", QStringLiteral("~/Projects/app")},
        {real + "/Projects/site", QStringLiteral("~/Projects/site")},
        {real + "ly/x", QString::fromStdString(real + "ly/x")},
        // Only a whole leading folder is the home folder.
        {home + "ice/x", QString::fromStdString(home + "ice/x")},
        {"/srv/<b>bold</b>", QStringLiteral("/srv/<b>bold</b>")},
        {"/missing/folder", QStringLiteral("/missing/folder")},
        // One line: a line break, a tab or a separator in a folder's name shows as U+FFFD.
        {home + "/two\nlines\tand\u2028more", QStringLiteral("~/two\uFFFDlines\uFFFDand\uFFFDmore")},
    };
    std::vector<std::string> roots;
    for (const Case& row : cases) {
        roots.push_back(row.path);
    }
    const auto model = modelWithRoots(roots);
    FolderListEditor editor(*model, picker);
    // The editor, and each label below, are widened to 2000 pixels before any text is read,
    // because the expected texts are whole paths.
    editor.resize(2000, 400);

    const auto shown = rows(editor);
    // Every root must get one visible row, in the same order as the roots.
    ASSERT_EQ(shown.size(), static_cast<qsizetype>(cases.size()));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const QString full = QString::fromStdString(cases[index].path);
        auto& label = child<QLabel>(*shown[static_cast<qsizetype>(index)], QStringLiteral("folderPath"));
        auto& remove =
            child<QToolButton>(*shown[static_cast<qsizetype>(index)], QStringLiteral("folderRemove"));
        // Each row needs plain text format, so markup is not rendered, and the full unshortened
        // path as its tooltip. Its button's accessible name is Remove followed by the full path.
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.toolTip(), full);
        EXPECT_EQ(remove.accessibleName(), QStringLiteral("Remove ") + full);
        // Masks the focus policy, so any policy that includes tab focus passes.
        EXPECT_EQ(remove.focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        label.resize(2000, label.height());
        settle();
        EXPECT_EQ(label.text(), cases[index].shown) << cases[index].path;
    }
}

TEST_F(FolderListEditorTest, AFolderWhoseNameIsNotUtf8IsRefusedWithANote) {
    const auto model = modelWithRoots({});
    FolderListEditor editor(*model, picker);
    EXPECT_TRUE(rows(editor).isEmpty());
    // The dialog hands over a name of undecodable bytes with U+FFFD in their place.
    const QString garbled = QStringLiteral("/data/r\uFFFDport");

    // One refused path and one accepted path in a single call; only /data/ok is stored.
    editor.addPicked({garbled, QStringLiteral("/data/ok")});

    EXPECT_EQ(model->settings().selectedRoots, std::vector<std::string>{"/data/ok"});
    // The refusal note must be visible, contain the garbled path and use plain text.
    auto& note = child<QLabel>(editor, QStringLiteral("folderRefusedNote"));
    EXPECT_FALSE(note.isHidden());
    EXPECT_TRUE(note.text().contains(garbled));
    EXPECT_EQ(note.textFormat(), Qt::PlainText);

    // A later add with nothing refused hides the note again.
    editor.addPicked({QStringLiteral("/data/next")});
    EXPECT_TRUE(note.isHidden());
}

TEST_F(FolderListEditorTest, TheFolderDialogOpensInTheHomeFolderWhereverTheProgramStarted) {
    // The current folder is saved, changed to a temporary folder and restored at the end, so the
    // check cannot pass just because the program started in home.
    const QString started = QDir::currentPath();
    TempDir elsewhere;
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(elsewhere.path())));
    QWidget window;
    window.show();
    app::DialogFolderPicker picker;
    // The callback ignores the result; the dialog is then found as a child of window by its object
    // name and rejected after the check.
    picker.pickFolders(window, QStringLiteral("message"), [](const QStringList&) {});
    auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("folderPickerDialog"));
    ASSERT_NE(dialog, nullptr);
    // Canonical paths are compared, so a home reached through a link still matches.
    EXPECT_EQ(dialog->directory().canonicalPath(), QDir::home().canonicalPath());
    dialog->reject();
    ASSERT_TRUE(QDir::setCurrent(started));
}

// samePath equates only normal-form variants: a difference in case or a trailing slash still makes
// two paths different.
TEST(FolderList, SamePathComparesNormalFormsOnly) {
    EXPECT_TRUE(app::FolderList::samePath(kCafeNFC, kCafeNFD));
    EXPECT_FALSE(app::FolderList::samePath("/data/Cafe", "/data/cafe"));
    EXPECT_FALSE(app::FolderList::samePath("/data/cafe/", "/data/cafe"));
}

}  // namespace
}  // namespace tovra::test

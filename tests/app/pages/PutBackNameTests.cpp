// The name a trashed item is offered under when its former place is taken, what a name may not be,
// and the dialog that asks for the place: what it shows is what is written.

#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "app/model/L10n.hpp"
#include "app/pages/PutBackDialog.hpp"
#include "app/pages/PutBackName.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"

namespace tovra::test {
namespace {

using app::NameFault;

const QString kRestored = QStringLiteral(" (restored)");

ItemResult resultAt(const std::string& path) {
    ItemResult result;
    result.item.id = Uuid::random();
    result.item.target = Target::forPath(path, std::nullopt);
    result.status = ItemStatus::succeeded;
    return result;
}

// The offer is the real former name and " (restored)": quotes and a joined emoji stay as they are. What a
// one-line field cannot show as it is written is not offered: a control character is shown as U+FFFD, a
// bidirectional control left out. A name that does not fit in 255 bytes then is shortened between
// graphemes, its extension kept.
TEST(PutBackName, IsTheFormerNameWholeOrShortenedToFitBetweenGraphemes) {
    const std::string e = "e\xCC\x81";  // "é" decomposed: one grapheme of two characters
    const std::string flag = "\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7";  // two regional indicators
    struct Case {
        const char* what;
        std::string former;
        /// The offered name before " (restored)".
        QString offered;
        bool shortened;
        bool leftOut = false;
    };
    const std::vector<Case> cases{
        {"quotes", "report \"final\" v2.docx", QStringLiteral("report \"final\" v2.docx"), false},
        {"31 joined emoji", emojiChain(), QString::fromStdString(emojiChain()), false},
        {"a right-to-left override", "thesis-final\u202Evkm.docx", QStringLiteral("thesis-finalvkm.docx"), false,
         true},
        {"a right-to-left isolate", "sp\u2067oof.iso", QStringLiteral("spoof.iso"), false, true},
        {"every direction control", "a\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069\u061Cb",
         QStringLiteral("ab"), false, true},
        {"right-to-left letters", "\u05E9\u05DC\u05D5\u05DD.txt", QStringLiteral("\u05E9\u05DC\u05D5\u05DD.txt"),
         false},
        {"a plain name", "spoof.iso", QStringLiteral("spoof.iso"), false},
        {"a line break and a tab", "two\nlines\tx", QStringLiteral("two\uFFFDlines\uFFFDx"), false},
        {"244 bytes", std::string(244, 'a'), QString(244, u'a'), false},
        {"255 bytes with an extension", std::string(250, 'a') + ".docx",
         QString(239, u'a') + QStringLiteral(".docx"), true},
        {"255 bytes of two-byte letters", repeated("\xC3\xA9", 125) + ".docx",
         QString(119, QChar(0xE9)) + QStringLiteral(".docx"), true},
        {"letters with a mark each", "ab" + repeated(e, 83) + ".txt",
         QStringLiteral("ab") + QString::fromStdString(repeated(e, 79)) + QStringLiteral(".txt"), true},
        {"flags", repeated(flag, 31) + ".txt",
         QString::fromStdString(repeated(flag, 30)) + QStringLiteral(".txt"), true},
        {"no extension", std::string(255, 'x'), QString(244, u'x'), true},
        {"an extension too long to keep", std::string(235, 'a') + ".extension-of-18-b",
         QString(235, u'a') + QStringLiteral(".extensio"), true},
        {"an extension after a blank", std::string(240, 'a') + ".v2 final",
         QString(240, u'a') + QStringLiteral(".v2 "), true},
        {"one letter with more marks than fit", "x" + repeated("\xCC\x81", 127),
         QString::fromStdString("x" + repeated("\xCC\x81", 121)), true},
        {"control characters that make it too long", std::string(200, 'a') + std::string(20, '\t') + ".log",
         QString(200, u'a') + QString(13, QChar(0xFFFD)) + QStringLiteral(".log"), true},
        {"a direction control in a name too long", std::string(120, 'a') + "\u202E" + std::string(130, 'b') + ".docx",
         QString(120, u'a') + QString(119, u'b') + QStringLiteral(".docx"), true, true},
    };
    for (const Case& test : cases) {
        const app::PutBackName name = app::putBackName(resultAt("/home/u/work/" + test.former));
        EXPECT_EQ(name.name, test.offered + kRestored) << test.what;
        EXPECT_EQ(name.shortened, test.shortened) << test.what;
        EXPECT_EQ(name.directionControlsLeftOut, test.leftOut) << test.what;
        EXPECT_LE(app::utf8Bytes(name.name), app::kMaxNameBytes) << test.what;
        EXPECT_FALSE(app::nameFault(name.name)) << test.what;
    }
    // Without a path, the technical name is the former name.
    ItemResult tool;
    tool.item.technicalName = "build-cache";
    EXPECT_EQ(app::putBackName(tool).name, QStringLiteral("build-cache") + kRestored);
}

TEST(PutBackName, ANameIsRefusedOnlyForWhatCannotBeWrittenAsShown) {
    const QString lone = QString(QChar(0xD800));
    const std::vector<std::pair<QString, std::optional<NameFault>>> cases{
        {QString(), NameFault::empty},
        {QStringLiteral("."), NameFault::dots},
        {QStringLiteral(".."), NameFault::dots},
        {QStringLiteral("a/b"), NameFault::slash},
        {QStringLiteral("a\nb"), NameFault::control},
        {QStringLiteral("a\tb"), NameFault::control},
        {QStringLiteral("a\u007Fb"), NameFault::control},
        {QStringLiteral("a\u0085b"), NameFault::control},
        {QStringLiteral("a\u2028b"), NameFault::control},
        {QStringLiteral("a") + lone, NameFault::control},
        {QStringLiteral("thesis-final\u202Evkm.docx"), NameFault::direction},
        {QStringLiteral("sp\u2067oof.iso"), NameFault::direction},
        {QStringLiteral("a\u200Eb"), NameFault::direction},
        {QStringLiteral("a\u200Fb"), NameFault::direction},
        {QStringLiteral("a\u202Ab"), NameFault::direction},
        {QStringLiteral("a\u2069b"), NameFault::direction},
        {QStringLiteral("a\u061Cb"), NameFault::direction},
        {QStringLiteral("a\u202E\n"), NameFault::control},
        {QString(256, u'a'), NameFault::tooLong},
        {QString(128, QChar(0xE9)), NameFault::tooLong},
        {QString(255, u'a'), std::nullopt},
        {QString(127, QChar(0xE9)), std::nullopt},
        {QStringLiteral("report \"final\" v2.docx (restored)"), std::nullopt},
        {QStringLiteral("\"a\" \"b\""), std::nullopt},
        {QStringLiteral("~"), std::nullopt},
        {QStringLiteral("..."), std::nullopt},
        {QStringLiteral("spoof.iso"), std::nullopt},
        // Right-to-left letters, a joiner of emoji, and a zero-width space are no direction controls.
        {QStringLiteral("\u05E9\u05DC\u05D5\u05DD.txt"), std::nullopt},
        {QStringLiteral("\U0001F469\u200D\U0001F4BB"), std::nullopt},
        {QStringLiteral("a\u200Bb"), std::nullopt},
    };
    for (const auto& [name, fault] : cases) {
        EXPECT_EQ(app::nameFault(name), fault) << name.toStdString();
    }
}

class PutBackDialogTest : public PagesFixture {
protected:
    /// The dialog over `offered`, shown, with a folder choice that answers `folderAnswer`.
    std::unique_ptr<app::PutBackDialog> dialogOf(const app::PutBackName& offered) {
        auto dialog = std::make_unique<app::PutBackDialog>(
            app::L10n::text(QStringLiteral("history.chooseDestination")), offered, work,
            [this](QWidget&, const QString& start, std::function<void(const QString&)> chosen) {
                folderAskedAt.push_back(start);
                if (folderAnswer) {
                    chosen(*folderAnswer);
                }
            });
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    std::optional<QString> folderAnswer;
    std::vector<QString> folderAskedAt;
};

// Return puts the item back under the name the field shows, quotes and all; the note says when the
// offered name was shortened; a name that cannot be written keeps Put Back disabled and says why.
TEST_F(PutBackDialogTest, ReturnWritesTheShownNameAndAFaultyNameIsRefusedWithItsReason) {
    const app::PutBackName quoted{QStringLiteral("report \"final\" v2.docx (restored)"), false};
    {
        const auto dialog = dialogOf(quoted);
        EXPECT_EQ(dialog->nameField().text(), quoted.name);
        EXPECT_TRUE(dialog->note().isHidden());
        QTest::keyClick(&dialog->nameField(), Qt::Key_Return);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->destination(), work + "/report \"final\" v2.docx (restored)");
    }
    const app::PutBackName shortened{QString(239, u'a') + QStringLiteral(".docx (restored)"), true};
    const auto dialog = dialogOf(shortened);
    EXPECT_FALSE(dialog->note().isHidden());
    EXPECT_EQ(dialog->note().text(),
              app::L10n::format(QStringLiteral("history.name.shortened"), {std::int64_t{255}}));

    struct Edit {
        QString name;
        QString note;
    };
    const std::vector<Edit> edits{
        {QString(), app::L10n::text(QStringLiteral("history.name.empty"))},
        {QStringLiteral(".."), app::L10n::text(QStringLiteral("history.name.dots"))},
        {QStringLiteral("a/b"), app::L10n::text(QStringLiteral("history.name.slash"))},
        {QStringLiteral("a\tb"), app::L10n::text(QStringLiteral("history.name.control"))},
        {QStringLiteral("thesis-final\u202Evkm.docx"), app::L10n::text(QStringLiteral("history.name.direction"))},
        {QStringLiteral("sp\u2067oof.iso"), app::L10n::text(QStringLiteral("history.name.direction"))},
        {QString(300, u'b'),
         app::L10n::format(QStringLiteral("history.name.tooLong"), {std::int64_t{300}, std::int64_t{255}})},
    };
    for (const Edit& edit : edits) {
        dialog->nameField().setText(edit.name);
        EXPECT_FALSE(dialog->putBackButton().isEnabled()) << edit.name.toStdString();
        EXPECT_FALSE(dialog->note().isHidden()) << edit.name.toStdString();
        EXPECT_EQ(dialog->note().text(), edit.note) << edit.name.toStdString();
        QTest::keyClick(&dialog->nameField(), Qt::Key_Return);
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << edit.name.toStdString();
        EXPECT_TRUE(dialog->isVisible()) << edit.name.toStdString();
    }
    // Typed as a save dialog would read a list of two names: written as it shows.
    dialog->nameField().clear();
    QTest::keyClicks(&dialog->nameField(), QStringLiteral("\"a\" \"b\""));
    EXPECT_TRUE(dialog->putBackButton().isEnabled());
    EXPECT_TRUE(dialog->note().isHidden());
    QTest::keyClick(&dialog->nameField(), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->destination(), work + "/\"a\" \"b\"");
}

// An offer that left the former name's direction controls out says so, as it says that a name was
// shortened (both when both happened); a plain name says nothing. Return puts the item back under the
// name shown, which holds no control.
TEST_F(PutBackDialogTest, TheNoteSaysWhenTheOfferLeftDirectionControlsOut) {
    const QString leftOut = app::L10n::text(QStringLiteral("history.name.directionLeftOut"));
    const QString shortened = app::L10n::format(QStringLiteral("history.name.shortened"), {std::int64_t{255}});
    struct Case {
        std::string former;
        QString offered;
        QString note;
    };
    const std::vector<Case> cases{
        {"thesis-final\u202Evkm.docx", QStringLiteral("thesis-finalvkm.docx (restored)"), leftOut},
        {"sp\u2067oof.iso", QStringLiteral("spoof.iso (restored)"), leftOut},
        {"spoof.iso", QStringLiteral("spoof.iso (restored)"), QString()},
        {std::string(120, 'a') + "\u202E" + std::string(130, 'b') + ".docx",
         QString(120, u'a') + QString(119, u'b') + QStringLiteral(".docx (restored)"), leftOut + u' ' + shortened},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.former);
        const auto dialog = dialogOf(app::putBackName(resultAt(work + "/" + test.former)));
        EXPECT_EQ(dialog->nameField().text(), test.offered);
        EXPECT_EQ(dialog->note().isHidden(), test.note.isEmpty());
        EXPECT_EQ(dialog->note().text(), test.note);
        EXPECT_TRUE(dialog->putBackButton().isEnabled());
        QTest::keyClick(&dialog->nameField(), Qt::Key_Return);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->destination(), work + "/" + test.offered.toStdString());
    }
}

TEST_F(PutBackDialogTest, AnotherFolderIsShownAndIsWhereTheItemGoes) {
    const auto dialog = dialogOf({QStringLiteral("a (restored)"), false});
    const std::string other = work + "/other \"place\"";
    makeDirs(other);
    folderAnswer = QString::fromStdString(other);
    QTest::mouseClick(&dialog->chooseFolderButton(), Qt::LeftButton);
    EXPECT_EQ(folderAskedAt, (std::vector{QString::fromStdString(work)}));
    EXPECT_EQ(dialog->folder(), other);
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("putBackFolder"))->accessibleName(),
              QString::fromStdString(other));
    QTest::mouseClick(&dialog->putBackButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->destination(), other + "/a (restored)");
    // A folder dialog that is cancelled changes nothing.
    folderAnswer.reset();
    QTest::mouseClick(&dialog->chooseFolderButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->folder(), other);
}

}  // namespace
}  // namespace tovra::test

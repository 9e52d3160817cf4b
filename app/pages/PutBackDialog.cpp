/*
 * Builds the put back dialog and keeps its Put Back button and note in step with the name field.
 * The constructor lays out a heading, a folder row with a Choose button, the name field with its
 * note, and Cancel and Put Back; every edit of the name runs followName, which asks nameFault
 * whether the name can be written. Choosing another folder goes through the FolderChoice handed to
 * the constructor, whose answer can come later and is dropped if the dialog is gone or the folder
 * is empty. accept checks the name once more, and destination joins the folder shown with the
 * field's text.
 */
#include "app/pages/PutBackDialog.hpp"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

#include "TovraCore/platform/TextHelpers.hpp"
#include "app/browser/FindingText.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Each fault but tooLong returns its note from inside the switch; tooLong falls out of it so its
// note can be formatted with the name's UTF-8 bytes and the limit, e.g. a name of 300 bytes reads
// with 300 and 255.
QString faultText(NameFault fault, const QString& name) {
    switch (fault) {
        case NameFault::empty: return L10n::text(QStringLiteral("history.name.empty"));
        case NameFault::dots: return L10n::text(QStringLiteral("history.name.dots"));
        case NameFault::slash: return L10n::text(QStringLiteral("history.name.slash"));
        case NameFault::control: return L10n::text(QStringLiteral("history.name.control"));
        case NameFault::direction: return L10n::text(QStringLiteral("history.name.direction"));
        case NameFault::tooLong: break;
    }
    return L10n::format(QStringLiteral("history.name.tooLong"), {static_cast<std::int64_t>(utf8Bytes(name)),
                                                                 static_cast<std::int64_t>(kMaxNameBytes)});
}

// A body-style caption in the secondary tone, for the Folder and Name rows of the form.
QLabel* caption(const QString& key, QWidget* parent) {
    auto* label = plainLabel(L10n::text(key), TextStyle::body, parent);
    setTextTone(*label, TextTone::secondary);
    return label;
}

}  // namespace

PutBackDialog::PutBackDialog(const QString& message, PutBackName offered, std::string folder,
                             FolderChoice chooseFolder, QWidget* parent)
    : QDialog(parent),
      offered_(std::move(offered)),
      chooseFolderWith_(std::move(chooseFolder)),
      folderLabel_(new ElidedLabel({}, TextStyle::body, this)),
      chooseFolder_(new QPushButton(L10n::text(QStringLiteral("history.destination.chooseFolder")), this)),
      name_(new QLineEdit(this)),
      note_(plainLabel({}, TextStyle::caption, this)),
      putBack_(new QPushButton(L10n::text(QStringLiteral("history.restore")), this)) {
    setObjectName(QStringLiteral("putBackDialog"));
    setWindowTitle(L10n::text(QStringLiteral("history.restore")));
    setMinimumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(16);
    auto* heading = plainLabel(message, TextStyle::headline, this);
    heading->setWordWrap(true);
    column->addWidget(heading);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setColumnStretch(1, 1);
    form->addWidget(caption(QStringLiteral("history.destination.folder"), this), 0, 0);
    folderLabel_->setObjectName(QStringLiteral("putBackFolder"));
    form->addWidget(folderLabel_, 0, 1);
    chooseFolder_->setObjectName(QStringLiteral("putBackChooseFolder"));
    // Not auto-default, so focusing Choose does not take over Return; Return stays with Put Back,
    // the default button.
    chooseFolder_->setAutoDefault(false);
    form->addWidget(chooseFolder_, 0, 2);
    form->addWidget(caption(QStringLiteral("history.destination.name"), this), 1, 0);
    name_->setObjectName(QStringLiteral("putBackName"));
    name_->setText(offered_.name);
    // The name field and the note below it span columns 1 and 2, under both the folder label and
    // the Choose button.
    form->addWidget(name_, 1, 1, 1, 2);
    note_->setObjectName(QStringLiteral("putBackNote"));
    note_->setWordWrap(true);
    form->addWidget(note_, 2, 1, 1, 2);
    column->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(L10n::text(QStringLiteral("action.cancel")), this);
    cancel->setObjectName(QStringLiteral("putBackCancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    putBack_->setObjectName(QStringLiteral("putBackConfirm"));
    putBack_->setDefault(true);
    buttons->addWidget(putBack_);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(putBack_, &QPushButton::clicked, this, &QDialog::accept);
    connect(chooseFolder_, &QPushButton::clicked, this, [this] {
        // The chooser may answer after the dialog has closed and been deleted; the guarded pointer
        // makes such an answer do nothing.
        QPointer<PutBackDialog> self(this);
        // The chooser opens at the folder shown now, so a second Choose starts where the first one
        // left off.
        chooseFolderWith_(*this, QString::fromStdString(folder_), [self](const QString& chosen) {
            if (self && !chosen.isEmpty()) {
                self->setFolder(chosen.toStdString());
            }
        });
    });
    // Connected only after setText has put the offered name in the field, so the change that set
    // it was not heard; followName is run once by hand below to set the note and button for the
    // offered name.
    connect(name_, &QLineEdit::textChanged, this, &PutBackDialog::followName);
    setFolder(std::move(folder));
    followName();
    name_->setFocus();
}

void PutBackDialog::chooseWithFileDialog(QWidget& dialog, const QString& start,
                                         std::function<void(const QString&)> chosen) {
    // Opened with open(), not exec(), so this returns at once; WA_DeleteOnClose frees the panel
    // once it closes, and its window modality blocks only the put back dialog's window.
    auto* files = new QFileDialog(&dialog, L10n::text(QStringLiteral("history.chooseDestination")));
    files->setObjectName(QStringLiteral("putBackFolderDialog"));
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setWindowModality(Qt::WindowModal);
    files->setFileMode(QFileDialog::Directory);
    files->setOption(QFileDialog::ShowDirsOnly);
    files->setDirectory(start);
    // The panel itself is the connection's context, so the handler goes with it; `chosen` is
    // called only on Accepted with at least one selection, and then with the first.
    QObject::connect(files, &QFileDialog::finished, files, [files, chosen = std::move(chosen)](int result) {
        const QStringList folders = files->selectedFiles();
        if (result == QDialog::Accepted && !folders.isEmpty()) {
            chosen(folders.constFirst());
        }
    });
    files->open();
}

// The field's text is used as written, not parsed; accept lets the dialog close only when
// nameFault finds nothing in it, so an accepted destination holds a writable name.
std::string PutBackDialog::destination() const {
    return joinPath(folder_, name_->text().toStdString());
}

// The raw folder is kept for destination and the next Choose; the label shows PathText's form, and
// the tooltip carries the same text because the label may elide it.
void PutBackDialog::setFolder(std::string folder) {
    folder_ = std::move(folder);
    const QString shown = PathText::shownPath(folder_, {});
    folderLabel_->setText(shown);
    folderLabel_->setToolTip(plainToolTip(shown));
}

// A fault note, in orange, wins over everything; otherwise the shortened and direction notes show
// only while the field still holds exactly the offered name, so any edit hides them, and with
// nothing to say the note is hidden.
void PutBackDialog::followName() {
    const QString name = name_->text();
    const std::optional<NameFault> fault = nameFault(name);
    putBack_->setEnabled(!fault);
    QString note;
    if (fault) {
        note = faultText(*fault, name);
        setTextColor(*note_, tintColor(NamedTint::orange, palette()));
    } else if (name == offered_.name && (offered_.directionControlsLeftOut || offered_.shortened)) {
        QStringList notes;
        if (offered_.directionControlsLeftOut) {
            notes.append(L10n::text(QStringLiteral("history.name.directionLeftOut")));
        }
        if (offered_.shortened) {
            notes.append(L10n::format(QStringLiteral("history.name.shortened"),
                                      {static_cast<std::int64_t>(kMaxNameBytes)}));
        }
        // When the offer was both shortened and stripped of direction controls, both notes show,
        // joined by a space.
        note = notes.join(QLatin1Char(' '));
        setTextTone(*note_, TextTone::secondary);
    }
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

// Return or a direct call reaches accept even while the button is disabled; a refused accept
// leaves the dialog open with the fault's note showing.
void PutBackDialog::accept() {
    // Only a name that can be written is put back to, whoever presses the button.
    if (nameFault(name_->text())) {
        return;
    }
    QDialog::accept();
}

}  // namespace tovra::app

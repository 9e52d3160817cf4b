/*
 * Opens a Qt file dialog on the window and returns at once. The handler runs later, from the
 * dialog's finished signal. The dialog deletes itself once it closes.
 */
#include "app/dashboard/DialogFolderPicker.hpp"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace tovra::app {

void DialogFolderPicker::pickFolders(QWidget& window, const QString& message, Handler handler) {
    auto* dialog = new QFileDialog(&window);
    dialog->setObjectName(QStringLiteral("folderPickerDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    // Not the folder the program was started from, which means nothing to the user.
    dialog->setDirectory(QDir::homePath());
    // Directory mode lets one folder be chosen; its list and tree views take several.
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
        // Only views with these object names are switched to extended selection.
        if (view->objectName() == QLatin1String("listView") ||
            view->objectName() == QLatin1String("treeView")) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    // The message is added only when the dialog's layout is a grid. It goes on a new bottom row
    // spanning every column, as plain text so it is never read as markup.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* note = new QLabel(dialog);
        note->setObjectName(QStringLiteral("folderPickerMessage"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setText(message);
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, handler = std::move(handler)](int result) {
                         // A rejected or closed dialog still calls the handler, with an empty
                         // list.
                         handler(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
                     });
    dialog->open();
}

}  // namespace tovra::app

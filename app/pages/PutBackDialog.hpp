#pragma once

// Where to put an item back when its former place is taken: the folder (the former folder at first;
// "Choose…" asks for another) and the name, offered as `putBackName` makes it. The item goes exactly to
// the folder shown and the name in the field when the user confirms, quotes, "~" and all: unlike a save
// dialog, nothing reads the name as a list of quoted names or as a path. Put Back is enabled only while
// the name can be written; the line below the name says why it cannot, or that the offered name was
// shortened to fit or left the former name's direction controls out.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>

#include "app/pages/PutBackName.hpp"

namespace tovra::app {

class ElidedLabel;

class PutBackDialog final : public QDialog {
    Q_OBJECT

public:
    /// Asks the user for a folder, opening at `start`, without blocking; `chosen` gets the folder when
    /// one was chosen, and is never called otherwise.
    using FolderChoice = std::function<void(QWidget& dialog, const QString& start,
                                            std::function<void(const QString&)> chosen)>;

    /// `message` heads the dialog; `folder` is where the item would go until another is chosen.
    PutBackDialog(const QString& message, PutBackName offered, std::string folder, FolderChoice chooseFolder,
                  QWidget* parent = nullptr);

    /// Qt's own folder dialog, window-modal, folders only; the folder it gives is shown in the put back
    /// dialog before anything is written.
    static void chooseWithFileDialog(QWidget& dialog, const QString& start,
                                     std::function<void(const QString&)> chosen);

    /// The folder shown and the name in the field, joined: where the item goes when the dialog is
    /// accepted.
    [[nodiscard]] std::string destination() const;
    [[nodiscard]] const std::string& folder() const { return folder_; }

    [[nodiscard]] QLineEdit& nameField() const { return *name_; }
    /// The reason the name cannot be written, or that the offer was shortened or left direction controls
    /// out; hidden otherwise.
    [[nodiscard]] QLabel& note() const { return *note_; }
    [[nodiscard]] QPushButton& putBackButton() const { return *putBack_; }
    [[nodiscard]] QPushButton& chooseFolderButton() const { return *chooseFolder_; }

    /// Accepts only while the name can be written.
    void accept() override;

private:
    void setFolder(std::string folder);
    /// Follows the name field: the note and whether Put Back can be pressed.
    void followName();

    PutBackName offered_;
    std::string folder_;
    FolderChoice chooseFolderWith_;
    ElidedLabel* folderLabel_;
    QPushButton* chooseFolder_;
    QLineEdit* name_;
    QLabel* note_;
    QPushButton* putBack_;
};

}  // namespace tovra::app

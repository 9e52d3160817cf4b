#pragma once

// The list of scan folders with its add and remove buttons, in the settings window's scan tab and in
// the onboarding. It keeps no copy of the list: it shows the model's `selectedRoots` and writes every
// change straight back through the model (one save per folder added or removed).

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/platform/FolderPicker.hpp"

namespace tovra::app {

class AppModel;

class FolderListEditor final : public QWidget {
    Q_OBJECT

public:
    FolderListEditor(AppModel& model, std::shared_ptr<FolderPicker> picker, QWidget* parent = nullptr);

    /// Removes every entry equal to `path` (FolderList::samePath), with one save.
    void remove(const std::string& path);
    /// Asks the picker for folders; what it answers is added with `addPicked`.
    void addFolders();
    /// Appends the folders in the given order, one save each, skipping those the list holds already and
    /// refusing those whose name could not be read as text (a note names them).
    void addPicked(const QStringList& folders);

private:
    void showRoots();

    AppModel& model_;
    std::shared_ptr<FolderPicker> picker_;
    QVBoxLayout* rows_;
    QLabel* refusedNote_;
    /// The list the rows show.
    std::vector<std::string> shown_;
};

}  // namespace tovra::app

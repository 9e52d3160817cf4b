/*
 * Shows the model's selected roots as rows and sends every edit back through changeSettings. The
 * settings follower rebuilds the rows when the roots differ from shown_. Each row's remove button
 * calls remove. The add button runs the picker, whose answer reaches addPicked. addPicked refuses
 * unreadable names and skips paths already listed. The editor never edits its rows directly; they
 * change only through a rebuild.
 */
#include "app/dashboard/FolderListEditor.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

#include <utility>

#include "app/dashboard/FolderList.hpp"
#include "app/dashboard/SettingsBindings.hpp"
#include "app/dashboard/SettingsForm.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

constexpr int kFolderIconSize = 16;

QWidget* folderRow(const std::string& path, const std::vector<std::string>& homes, QWidget* parent,
                   std::function<void()> remove) {
    // A stored folder may be any length: cut as a value, as every path the views show.
    const QString full = boundedValue(path);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("folderRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(symbolLabel(QStringLiteral("folder"), kFolderIconSize, row));

    // One line: the start and the end of a path tell it apart best, so it loses its middle.
    auto* text = new OutsideTextLabel(oneLine(PathText::shownPath(path, homes)), TextStyle::body, row);
    text->setMaximumLines(1);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->setObjectName(QStringLiteral("folderPath"));
    // The tool tip and the remove button's name carry the whole bounded path, because the row's
    // text may lose its middle.
    text->setToolTip(full);
    layout->addWidget(text, 1);

    auto* removeButton = new QToolButton(row);
    removeButton->setObjectName(QStringLiteral("folderRemove"));
    removeButton->setAutoRaise(true);
    removeButton->setFocusPolicy(Qt::StrongFocus);
    removeButton->setIcon(SymbolIcons::icon(QStringLiteral("minus.circle"), secondaryColor()));
    const QString name = L10n::format(QStringLiteral("folders.remove"), {full});
    removeButton->setAccessibleName(name);
    removeButton->setToolTip(name);
    // The row is the connection's context, so the connection ends when the row is deleted.
    QObject::connect(removeButton, &QToolButton::clicked, row, std::move(remove));
    layout->addWidget(removeButton);
    return row;
}

}  // namespace

FolderListEditor::FolderListEditor(AppModel& model, std::shared_ptr<FolderPicker> picker, QWidget* parent)
    : QWidget(parent), model_(model), picker_(std::move(picker)), rows_(new QVBoxLayout) {
    setObjectName(QStringLiteral("folderListEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    column->addLayout(rows_);

    refusedNote_ = warningNote(QString(), this);
    refusedNote_->setObjectName(QStringLiteral("folderRefusedNote"));
    column->addWidget(refusedNote_);

    auto* add = new QPushButton(L10n::text(QStringLiteral("folders.add")), this);
    add->setObjectName(QStringLiteral("folderAdd"));
    // Focused or not, it opens the dialog on a click or Space only: Return belongs to the window's default.
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &FolderListEditor::addFolders);
    column->addWidget(add, 0, Qt::AlignLeft);

    // Runs when the settings change. The rows are rebuilt only when the roots themselves changed,
    // so changes to other settings leave the rows as they are.
    followSettings(model_, *this, [this] {
        if (shown_ != model_.settings().selectedRoots) {
            showRoots();
        }
    });
}

void FolderListEditor::showRoots() {
    shown_ = model_.settings().selectedRoots;
    // takeAt(0) returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // Later, not now: the click that removed a folder may still be running in its row's button.
        item->widget()->hide();
        item->widget()->deleteLater();
        // This deletes only the layout item; the widget itself goes through deleteLater.
        delete item;
    }
    for (const std::string& path : shown_) {
        // The path is captured by copy, because shown_ is replaced on the next rebuild while this
        // row may still exist until its deferred deletion.
        rows_->addWidget(folderRow(path, model_.homeForms(), this, [this, path] { remove(path); }));
    }
}

void FolderListEditor::remove(const std::string& path) {
    changeSettings(model_, [&](AppSettings& settings) {
        settings.selectedRoots = FolderList::removing(settings.selectedRoots, path);
    });
}

void FolderListEditor::addFolders() {
    // Without a picker, the add button does nothing.
    if (!picker_) {
        return;
    }
    picker_->pickFolders(*window(), L10n::text(QStringLiteral("folders.panelMessage")),
                         [self = QPointer(this)](const QStringList& folders) {
                             if (self) {
                                 self->addPicked(folders);
                             }
                         });
}

void FolderListEditor::addPicked(const QStringList& folders) {
    QStringList refused;
    for (const QString& folder : folders) {
        // Refused names are collected rather than stored, and the note names them afterwards.
        if (!FolderList::isStorable(folder)) {
            refused.append(folder);
            continue;
        }
        const std::string path = folder.toStdString();
        // The check runs against the model's current list, so a folder already listed is skipped
        // quietly, with no note.
        if (FolderList::contains(model_.settings().selectedRoots, path)) {
            continue;
        }
        // Each added folder gets its own changeSettings call.
        changeSettings(model_, [&](AppSettings& settings) { settings.selectedRoots.push_back(path); });
    }
    // A new choice replaces the note of the last one.
    refusedNote_->setText(refused.isEmpty() ? QString()
                                            : L10n::format(QStringLiteral("folders.unreadableName"),
                                                           {refused.join(QStringLiteral(", "))}));
    // Example: two unreadable names produce one note listing both, separated by a comma. A choice
    // with no refused names hides the note.
    refusedNote_->setVisible(!refused.isEmpty());
}

}  // namespace tovra::app

/*
 * Turns the updater's signals into dialogs: a requested check opens a checking dialog and a
 * finished one a result dialog, each replacing the one before through `present`. dialog_ is a
 * QPointer, so it reads null once a dialog has deleted itself.
 */
#include "app/shell/UpdatePrompt.hpp"

#include <QApplication>
#include <QWidget>

#include "app/model/Updater.hpp"

namespace tovra::app {

UpdatePrompt::UpdatePrompt(Updater& updater, QString runningVersion, std::function<void(const QUrl&)> openURL,
                           QWidget& host)
    : QObject(&host),
      updater_(updater),
      runningVersion_(std::move(runningVersion)),
      openURL_(std::move(openURL)),
      host_(host) {
    connect(&updater_, &Updater::checkRequested, this,
            [this] { present(new UpdateDialog(UpdateDialog::Checking{}, dialogParent())); });
    connect(&updater_, &Updater::checkFinished, this, &UpdatePrompt::checkFinished);
}

void UpdatePrompt::checkFinished(bool requestedByUser) {
    const std::optional<AvailableUpdate>& update = updater_.availableUpdate();
    // Checks the user did not ask for stay silent unless they found an update.
    if (!requestedByUser && !update) {
        return;
    }
    present(new UpdateDialog(update, updater_.lastFailure(), runningVersion_, openURL_, dialogParent()));
}

QWidget* UpdatePrompt::dialogParent() const {
    QWidget* parent = QApplication::activeWindow();
    // The open dialog is about to be replaced, so the new one goes over that dialog's parent
    // instead.
    if (parent != nullptr && parent == dialog_) {
        parent = dialog_->parentWidget();
    }
    return parent != nullptr ? parent : &host_;
}

void UpdatePrompt::present(UpdateDialog* dialog) {
    if (dialog_ != nullptr) {
        dialog_->close();  // deletes it
    }
    dialog_ = dialog;
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

}  // namespace tovra::app

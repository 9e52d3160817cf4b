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
    connect(&updater_, &Updater::checkFinished, this, &UpdatePrompt::checkFinished);
}

void UpdatePrompt::checkFinished(bool requestedByUser) {
    const std::optional<AvailableUpdate>& update = updater_.availableUpdate();
    if (!requestedByUser && !update) {
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    if (parent != nullptr && parent == dialog_) {
        parent = dialog_->parentWidget();
    }
    if (parent == nullptr) {
        parent = &host_;
    }
    if (dialog_ != nullptr) {
        dialog_->close();  // deletes it
    }
    dialog_ = new UpdateDialog(update, updater_.lastFailure(), runningVersion_, openURL_, parent);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

}  // namespace tovra::app

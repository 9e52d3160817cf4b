#pragma once

// Shows the checks for updates: for a check the user asked for (the Help menu, the settings) that it
// runs, from the moment it is asked for, and then whatever it found; for one the checker started by
// itself only a newer version. One dialog at a time: a new one replaces an open one (the outcome
// replaces the running check's). The dialog sits over the application's window that is active when it
// opens, else over the host.

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

#include "app/shell/UpdateDialog.hpp"

class QWidget;

namespace tovra::app {

class Updater;

class UpdatePrompt final : public QObject {
    Q_OBJECT

public:
    /// `runningVersion` is this build's; `openURL` opens a download page in the desktop's browser.
    UpdatePrompt(Updater& updater, QString runningVersion, std::function<void(const QUrl&)> openURL,
                 QWidget& host);

    /// The open dialog, if any.
    [[nodiscard]] UpdateDialog* dialog() const { return dialog_; }

private:
    void checkFinished(bool requestedByUser);
    /// Shows `dialog` in place of the open one.
    void present(UpdateDialog* dialog);
    /// Where a new dialog goes: the active window of the application other than the open dialog.
    [[nodiscard]] QWidget* dialogParent() const;

    Updater& updater_;
    QString runningVersion_;
    std::function<void(const QUrl&)> openURL_;
    QWidget& host_;
    QPointer<UpdateDialog> dialog_;
};

}  // namespace tovra::app

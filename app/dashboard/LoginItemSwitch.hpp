#pragma once

// The launch-at-login switch, shared by the settings window and the onboarding. It goes through the
// model, which registers or unregisters the login item and stores what the system then holds; with the
// note, a failed change shows it until a change succeeds. While the model reads the item where it may
// wait (a login entry on a share), the switch says "checking" and waits.

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace tovra::app {

class AppModel;

class LoginItemSwitch final : public QWidget {
    Q_OBJECT

public:
    enum class Note { shown, none };

    LoginItemSwitch(AppModel& model, Note note, QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox& toggle() const { return *toggle_; }

private:
    void refresh();

    AppModel& model_;
    QCheckBox* toggle_;
    /// "Checking…" while the model reads the login item off the window's thread.
    QLabel* checkingNote_;
    QLabel* failedNote_ = nullptr;
    bool failed_ = false;
};

}  // namespace tovra::app

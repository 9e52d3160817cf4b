#pragma once

// The low-disk notifications switch, shared by the settings window and the onboarding. Turning it off
// stores false at once. Turning it on stores nothing yet: the box stays off while the model asks
// whether notifications can be shown, and the answer, on the main thread, writes only
// `notificationsEnabled` into the settings as they are then, so changes made meanwhile survive. With
// the note, a refusal shows it until a later request is granted (turning the switch off keeps it).

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace tovra::app {

class AppModel;

class NotificationsSwitch final : public QWidget {
    Q_OBJECT

public:
    enum class Note { shown, none };

    NotificationsSwitch(AppModel& model, Note note, QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox& toggle() const { return *toggle_; }
    /// Whether the last request was refused.
    [[nodiscard]] bool isDenied() const { return denied_; }

private:
    void refresh();
    void userToggled(bool on);

    AppModel& model_;
    QCheckBox* toggle_;
    QLabel* deniedNote_ = nullptr;
    bool denied_ = false;
};

}  // namespace tovra::app

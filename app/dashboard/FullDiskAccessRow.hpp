#pragma once

// Whether the app can read what it must, and what that means. On Linux nothing can be granted: the
// probe asks whether the home folder can be listed, and the row explains that the app reads what the
// user's account can read. While the home folder cannot be read it shows how to check its permissions
// and a button that probes again. The row probes again too whenever the application becomes active
// while the row is visible. There is no settings pane to open, so that button does not exist here.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace tovra::app {

class ActivationNotifier;
class AppModel;

class FullDiskAccessRow final : public QWidget {
    Q_OBJECT

public:
    FullDiskAccessRow(AppModel& model, ActivationNotifier& activation, QWidget* parent = nullptr);

    /// Probes again and stores the answer in the model.
    void recheck();

private:
    void refresh();

    AppModel& model_;
    QWidget* statusLine_ = nullptr;
    QWidget* steps_;
};

}  // namespace tovra::app

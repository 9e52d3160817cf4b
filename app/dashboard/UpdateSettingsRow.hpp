#pragma once

// The update checker's settings: the automatic-check switch, which shows the checker's own value after
// every change, and "check now", enabled while a check can start; while one runs it reads "checking".

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

namespace tovra::app {

class Updater;

class UpdateSettingsRow final : public QWidget {
    Q_OBJECT

public:
    explicit UpdateSettingsRow(Updater& updater, QWidget* parent = nullptr);

private:
    void refresh();

    Updater& updater_;
    QCheckBox* automatic_;
    QPushButton* check_;
};

}  // namespace tovra::app

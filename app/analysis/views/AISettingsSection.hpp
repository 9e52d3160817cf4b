#pragma once

// The analysis tab's content: the consent switch and what it means, or, in a build without an
// analysis service, only a note saying so. The switch always mirrors the stored setting, also when a
// consent sheet turned it on.

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace tovra::app {

class AIStore;
class AppModel;

class AISettingsSection final : public QWidget {
    Q_OBJECT

public:
    /// `ai` may be null (the model made no store): then there is no service either.
    AISettingsSection(AppModel& model, const AIStore* ai, QWidget* parent = nullptr);

    /// Null without a configured service.
    [[nodiscard]] QCheckBox* enabledSwitch() const { return switch_; }
    /// Null with a configured service.
    [[nodiscard]] QLabel* notConfiguredLabel() const { return notConfigured_; }

private:
    void refresh();

    AppModel& model_;
    QCheckBox* switch_ = nullptr;
    QLabel* notConfigured_ = nullptr;
};

}  // namespace tovra::app

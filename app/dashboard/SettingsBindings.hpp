#pragma once

// Controls bound to one field of the model's settings. A user's change takes the model's current
// settings, changes that one field and hands them back (one save); the control then reads the model
// again, so it always shows what is stored. Refreshes set the control's value with its signals
// blocked, so a refresh never saves.

#include <QCheckBox>
#include <QSpinBox>
#include <QString>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>

#include "TovraCore/model/AppSettings.hpp"

namespace tovra::app {

class AppModel;

/// Runs `refresh` now and after every change of the model's settings, for as long as `owner` lives.
void followSettings(AppModel& model, QObject& owner, const std::function<void()>& refresh);

/// Writes one change: the model's current settings with `change` applied.
void changeSettings(AppModel& model, const std::function<void(AppSettings&)>& change);

struct StepperField {
    std::int64_t AppSettings::*field;
    int minimum;
    int maximum;
    int step;
    /// A format with one integer: the stored value.
    QString labelKey;
    QString objectName;
};

/// A row of a label (the field's format filled with the stored value, shown as it is even when it lies
/// outside the range) and a spin box that moves by the field's step within its range. A typed number
/// is taken when editing ends (Return, or leaving the field by Tab or by closing the window), moved
/// into the range, and saved once; an emptied or unfinished number is no value and keeps the stored one.
QSpinBox* addStepperRow(QVBoxLayout& rows, AppModel& model, const StepperField& field, QWidget* parent);

/// A check box for a Boolean field.
QCheckBox* addFieldToggle(QVBoxLayout& rows, AppModel& model, bool AppSettings::*field,
                          const QString& textKey, const QString& objectName, QWidget* parent);

}  // namespace tovra::app

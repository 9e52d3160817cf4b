/*
 * Binds settings widgets to the model. followSettings runs a refresh now and again on every
 * settingsChanged. changeSettings copies the settings, applies one change and stores the whole
 * copy. addStepperRow and addFieldToggle build a row whose widget reads one AppSettings member
 * through a pointer-to-member and writes it back. Every refresh blocks the widget's signals while
 * it sets the value, so only a user's edit writes to the model.
 */
#include "app/dashboard/SettingsBindings.hpp"

#include <QSignalBlocker>

#include <algorithm>

#include "app/dashboard/SettingsForm.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"

namespace tovra::app {
namespace {

/// A spin box whose text, when editing ends, is a value only when it is a number: a number outside the
/// range becomes the range's nearest end, and an emptied or unfinished text ("", "+") is no value, so
/// the box goes back to the value it had and nothing is written.
class StoredValueSpinBox final : public QSpinBox {
public:
    explicit StoredValueSpinBox(QWidget* parent) : QSpinBox(parent) {
        // When fixup leaves the text invalid, this correction mode puts back the last accepted
        // value.
        setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    }

protected:
    // With a range of 50 to 99, typing "120" becomes 99. An empty text or "+" does not parse, so
    // the input is left unchanged, and the correction mode restores the previous value.
    void fixup(QString& input) const override {
        QString number = input;
        // The prefix and suffix are stripped so that only the number itself is parsed.
        if (number.startsWith(prefix())) {
            number.remove(0, prefix().size());
        }
        if (number.endsWith(suffix())) {
            number.chop(suffix().size());
        }
        // Group separators are removed, so where the locale groups with a comma, "10,000" parses
        // as 10000.
        number = number.trimmed().remove(locale().groupSeparator());
        bool isNumber = false;
        const qlonglong typed = locale().toLongLong(number, &isNumber);
        if (isNumber) {
            // The value is clamped as a qlonglong before the cast to int, so a huge typed number
            // ends at the maximum instead of overflowing.
            input = textFromValue(static_cast<int>(std::clamp<qlonglong>(typed, minimum(), maximum())));
        }
    }
};

}  // namespace

// The refresh runs before the connection is made, so the widget shows the current value at once.
// The connection ends when `owner` is destroyed.
void followSettings(AppModel& model, QObject& owner, const std::function<void()>& refresh) {
    refresh();
    QObject::connect(&model, &AppModel::settingsChanged, &owner, refresh);
}

// The change works on a copy, and setSettings receives the complete struct, so every other field
// keeps the model's current value.
void changeSettings(AppModel& model, const std::function<void(AppSettings&)>& change) {
    AppSettings settings = model.settings();
    change(settings);
    model.setSettings(std::move(settings));
}

QSpinBox* addStepperRow(QVBoxLayout& rows, AppModel& model, const StepperField& field, QWidget* parent) {
    // The label starts empty. Each refresh formats the label key with the stored value.
    auto* label = plainLabel(QString(), TextStyle::body, parent);
    label->setObjectName(field.objectName + QStringLiteral("Label"));
    auto* spin = new StoredValueSpinBox(parent);
    spin->setObjectName(field.objectName);
    spin->setRange(field.minimum, field.maximum);
    spin->setSingleStep(field.step);
    // Typing saves once, when editing ends, not at every keystroke.
    spin->setKeyboardTracking(false);
    spin->setMinimumWidth(90);
    takeWheelOnlyWithFocus(*spin);
    addLabelledRow(rows, label, spin);

    // The refresh holds `model` by reference, so the model must outlive the spin box it updates.
    const auto refresh = [&model, field, label, spin] {
        const std::int64_t stored = model.settings().*field.field;
        label->setText(L10n::format(field.labelKey, {stored}));
        const QSignalBlocker quiet(spin);
        // Only the box is clamped: with a stored 5 and a range of 7 to 365, the label says 5 while
        // the box shows 7.
        spin->setValue(static_cast<int>(std::clamp<std::int64_t>(stored, field.minimum, field.maximum)));
    };
    followSettings(model, *spin, refresh);
    // valueChanged reaches here only from the user, because refresh blocks it. After the write,
    // refresh rereads the model so the label follows.
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [&model, field, refresh](int value) {
        changeSettings(model, [&](AppSettings& settings) { settings.*field.field = value; });
        refresh();
    });
    return spin;
}

// Works like the stepper row, but for a bool member that is shown as a checkbox.
QCheckBox* addFieldToggle(QVBoxLayout& rows, AppModel& model, bool AppSettings::*field,
                          const QString& textKey, const QString& objectName, QWidget* parent) {
    auto* toggle = new QCheckBox(L10n::text(textKey), parent);
    toggle->setObjectName(objectName);
    rows.addWidget(toggle);
    const auto refresh = [&model, field, toggle] {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(model.settings().*field);
    };
    followSettings(model, *toggle, refresh);
    // The toggle writes its field through changeSettings, then refreshes so the box shows what the
    // model stored.
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [&model, field, refresh](bool on) {
        changeSettings(model, [&](AppSettings& settings) { settings.*field = on; });
        refresh();
    });
    return toggle;
}

}  // namespace tovra::app

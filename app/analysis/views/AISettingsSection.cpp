/*
 * Shows the analysis setting: a not-configured note when there is no usable store, otherwise a
 * checkbox bound to AppSettings::aiEnabled. Toggling writes a changed copy of the settings back to
 * the model. The model's settingsChanged signal then calls refresh, which sets the box from the
 * model with its signals blocked.
 */
#include "app/analysis/views/AISettingsSection.hpp"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/analysis/AIStore.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

AISettingsSection::AISettingsSection(AppModel& model, const AIStore* ai, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("aiSettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The early return matters: switch_ stays null and refresh is never connected, because refresh
    // dereferences switch_.
    if (ai == nullptr || !ai->isConfigured()) {
        auto* row = new QHBoxLayout;
        const int size = QFontMetrics(textFont(TextStyle::body)).height();
        row->addWidget(tintedSymbolLabel(QStringLiteral("info.circle"), size, secondaryColor(), this), 0,
                       Qt::AlignTop);
        notConfigured_ =
            plainLabel(L10n::text(QStringLiteral("ai.error.notConfigured")), TextStyle::body, this);
        notConfigured_->setWordWrap(true);
        setTextTone(*notConfigured_, TextTone::secondary);
        row->addWidget(notConfigured_, 1);
        column->addLayout(row);
        return;
    }
    switch_ = new QCheckBox(L10n::text(QStringLiteral("ai.settings.enabled")), this);
    switch_->setObjectName(QStringLiteral("aiEnabledSwitch"));
    column->addWidget(switch_);
    QLabel* explain = plainLabel(L10n::text(QStringLiteral("ai.settings.explain")), TextStyle::caption, this);
    explain->setWordWrap(true);
    setTextTone(*explain, TextTone::secondary);
    column->addWidget(explain);
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
        // Copies all settings, changes one field and stores the whole set, so the other settings
        // keep their values.
        AppSettings settings = model_.settings();
        settings.aiEnabled = on;
        model_.setSettings(std::move(settings));
    });
    connect(&model_, &AppModel::settingsChanged, this, &AISettingsSection::refresh);
    refresh();
}

void AISettingsSection::refresh() {
    // Blocking toggled stops setChecked from writing the same value back into the model and
    // emitting settingsChanged again.
    const QSignalBlocker blocker(switch_);
    switch_->setChecked(model_.settings().aiEnabled);
}

}  // namespace tovra::app

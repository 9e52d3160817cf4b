#pragma once

// What the main window's sheets, inspector and settings window hold: the view in the slot the
// application filled in, or a placeholder when the slot is empty (or there are no slots at all).

#include <QWidget>

#include <functional>

#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/Finding.hpp"
#include "app/shell/ViewSlots.hpp"

namespace tovra::app {

class AppModel;

/// The first-run onboarding. Its end marks onboarding completed (saved with the settings), which
/// closes the sheet, and starts the first scan.
[[nodiscard]] QWidget* makeOnboardingContent(const ViewSlots* views, AppModel& model, QWidget* parent);

/// The cleanup sheet: the plan under review, the running cleanup or its result, after the model's
/// `execution`.
[[nodiscard]] QWidget* makeExecutionContent(const ViewSlots* views, AppModel& model, QWidget* parent);

/// The sheet of one category; `dismiss` closes it.
[[nodiscard]] QWidget* makeCategoryContent(const ViewSlots* views, AppModel& model, FindingCategory category,
                                           std::function<void()> dismiss, QWidget* parent);

/// The inspector's view of the focused finding.
[[nodiscard]] QWidget* makeInspectorContent(const ViewSlots* views, AppModel& model, const Finding& finding,
                                            QWidget* parent);

/// The settings window's content, built anew when the language changes.
[[nodiscard]] QWidget* makeSettingsContent(const ViewSlots* views, AppModel& model, QWidget* parent);

/// What the onboarding does when the user finishes it.
void finishOnboarding(AppModel& model);

}  // namespace tovra::app

#pragma once

// Why nothing is offered for cleaning while the safety policy could not look through a store of the
// user's for links that lead out of it: every finding then carries the one refusal, which names the store
// and the bound the look reached. The suggested card says it in a line, each finding page in a notice
// above its content: once where the user looks, not only in each finding's inspector.

#include <QFrame>
#include <QString>
#include <QWidget>

#include <optional>

namespace tovra::app {

class AppModel;

/// The refusal of the last session's findings while a store was not looked through, written as the views
/// write a core text that names a path (from the home, cut as a line); absent when there is none.
[[nodiscard]] std::optional<QString> storeNotLookedThroughText(const AppModel& model);

/// A line of a warning symbol and that text, named "storeNotLookedThrough"; null when there is none.
[[nodiscard]] QWidget* storeNotLookedThroughLine(const AppModel& model, QWidget* parent);

/// A notice card with a headline and that text, named "storeNotLookedThrough"; null when there is none.
[[nodiscard]] QFrame* storeNotLookedThroughCard(const AppModel& model, QWidget* parent);

}  // namespace tovra::app

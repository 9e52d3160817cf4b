#pragma once

// The inspector's card for an analysis-only finding: whether it can still be moved to the Trash by
// hand, and where it can, the unlock behind a confirmation. Unlocking is the app model's
// `unlockManualCleanup`, which also selects the finding. The card offers no way back.

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

#include "TovraCore/model/Finding.hpp"
#include "app/model/SelectionRules.hpp"

namespace tovra::app {

class AppModel;
class Confirmer;

enum class ManualState { unlocked, notPossible, unlockOffered, blocked };

/// Absent unless the operation is analyzeOnly. Then, first that applies: unlocked (overridden and
/// selectable), not possible (the rule allows no manual trashing), unlock offered (inactive and
/// verified), blocked (any other protection).
[[nodiscard]] std::optional<ManualState> manualState(const Finding& finding, const FindingIDs& overrides);

/// Why a blocked finding cannot be unlocked: "manual.blocked." + the protection's stored text.
[[nodiscard]] QString blockedTextKey(ProtectionState protection);

class ManualCleanupSection final : public QWidget {
    Q_OBJECT

public:
    ManualCleanupSection(AppModel& model, Finding finding, Confirmer& confirmer, QWidget* parent = nullptr);

    /// Shows the state the model gives the finding now.
    void refresh();

    [[nodiscard]] std::optional<ManualState> shownState() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void askToUnlock();

    AppModel& model_;
    Finding finding_;
    Confirmer& confirmer_;
    QVBoxLayout* column_;
    std::optional<ManualState> shown_;
    bool built_ = false;
};

}  // namespace tovra::app

namespace tovra {
template <>
struct EnumTexts<app::ManualState> {
    static constexpr std::array<std::string_view, 4> texts{"unlocked", "notPossible", "unlockOffered",
                                                           "blocked"};
};
}  // namespace tovra

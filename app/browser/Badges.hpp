#pragma once

// The pills of the finding browser: which text, symbol and colour a row's status pill, a data class, a
// protection state and an operation's reversibility are shown with.

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QString>

#include <optional>

#include "TovraCore/engine/Ranking.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/StoredEnum.hpp"
#include "app/model/SelectionRules.hpp"

namespace tovra::app {

/// A named tint, or one of the palette's tones.
enum class Tone { accent, secondary, red, orange, yellow, green, blue, purple, gray };

[[nodiscard]] QColor toneColor(Tone tone, const QPalette& palette = QGuiApplication::palette());

/// What a pill shows: the key of its text, its symbol and its colour.
struct Badge {
    QString key;
    QString symbol;
    Tone tone = Tone::secondary;

    friend bool operator==(const Badge&, const Badge&) = default;
};

/// The symbol and colour of a protection state, with "protection." + its stored text.
[[nodiscard]] Badge protectionBadge(ProtectionState state);
/// "class." + the data class.
[[nodiscard]] Badge dataClassBadge(DataClass dataClass);
/// "reversibility." + the reversibility of the operation.
[[nodiscard]] Badge reversibilityBadge(OperationKind operation);

/// The one status pill behind a row's title; the first rule that applies wins: unlocked for manual
/// cleanup (and still selectable), a protection other than inactive and verified, an irreversible
/// Docker action, recommended, analysis only, contained in another finding. None otherwise.
[[nodiscard]] std::optional<Badge> rowPill(const Finding& finding, const FindingIDs& overrides,
                                           const RuleBook& rules, const ActiveProjects& activeProjects);

}  // namespace tovra::app

namespace tovra {
template <>
struct EnumTexts<app::Tone> {
    static constexpr std::array<std::string_view, 9> texts{
        "accent", "secondary", "red", "orange", "yellow", "green", "blue", "purple", "gray"};
};
}  // namespace tovra

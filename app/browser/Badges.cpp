/*
 * Maps finding states to badges, each a localization key, a symbol name and a tone, and maps tones
 * to palette colours. rowPill picks at most one pill for a list row by a fixed priority: a manual
 * override, then a protection other than inactiveVerified, then the Docker operations,
 * recommended, analysis-only and contained findings. Each switch ends with a return for values
 * outside its listed enumerators.
 */
#include "app/browser/Badges.hpp"

#include "app/model/L10n.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Uses the view's explicit size, so `stored` need not be null-terminated; for example "class."
// with "userData" gives "class.userData".
QString keyOf(const char* prefix, std::string_view stored) {
    return QString::fromLatin1(prefix) +
           QString::fromLatin1(stored.data(), static_cast<qsizetype>(stored.size()));
}

}  // namespace

// Accent and secondary come from their own palette functions; each other tone maps to the
// NamedTint of the same name.
QColor toneColor(Tone tone, const QPalette& palette) {
    switch (tone) {
        case Tone::accent: return accentColor(palette);
        case Tone::secondary: return secondaryColor(palette);
        case Tone::red: return tintColor(NamedTint::red, palette);
        case Tone::orange: return tintColor(NamedTint::orange, palette);
        case Tone::yellow: return tintColor(NamedTint::yellow, palette);
        case Tone::green: return tintColor(NamedTint::green, palette);
        case Tone::blue: return tintColor(NamedTint::blue, palette);
        case Tone::purple: return tintColor(NamedTint::purple, palette);
        case Tone::gray: return tintColor(NamedTint::gray, palette);
    }
    return secondaryColor(palette);
}

Badge protectionBadge(ProtectionState state) {
    const QString key = L10n::protectionKey(state);
    switch (state) {
        case ProtectionState::inactiveVerified:
            return {key, QStringLiteral("checkmark.circle"), Tone::secondary};
        case ProtectionState::inUse: return {key, QStringLiteral("bolt.circle"), Tone::red};
        case ProtectionState::userProtected: return {key, QStringLiteral("lock.circle"), Tone::purple};
        case ProtectionState::usageUncertain:
            return {key, QStringLiteral("exclamationmark.circle"), Tone::yellow};
        case ProtectionState::permissionDenied: return {key, QStringLiteral("eye.slash.circle"), Tone::gray};
    }
    return {key, QStringLiteral("exclamationmark.circle"), Tone::secondary};
}

Badge dataClassBadge(DataClass dataClass) {
    const QString key = keyOf("class.", storedText(dataClass));
    switch (dataClass) {
        case DataClass::regenerable: return {key, QStringLiteral("arrow.triangle.2.circlepath"), Tone::green};
        case DataClass::redownloadRequired: return {key, QStringLiteral("icloud.and.arrow.down"), Tone::blue};
        case DataClass::userData: return {key, QStringLiteral("person.crop.square"), Tone::orange};
        case DataClass::unknown: return {key, QStringLiteral("questionmark.circle"), Tone::gray};
    }
    return {key, QStringLiteral("questionmark.circle"), Tone::gray};
}

Badge reversibilityBadge(OperationKind operation) {
    // The badge follows the reversibility derived from the operation, not the operation itself.
    const Reversibility reversibility = tovra::reversibility(operation);
    const QString key = L10n::reversibilityKey(reversibility);
    switch (reversibility) {
        case Reversibility::trashRestorable: return {key, QStringLiteral("trash"), Tone::secondary};
        case Reversibility::irreversibleToolAction:
            return {key, QStringLiteral("exclamationmark.triangle"), Tone::red};
        case Reversibility::analysisOnly: return {key, QStringLiteral("eye"), Tone::secondary};
    }
    return {key, QStringLiteral("eye"), Tone::secondary};
}

std::optional<Badge> rowPill(const Finding& finding, const FindingIDs& overrides, const RuleBook& rules,
                             const ActiveProjects& activeProjects) {
    // An override gives the manual pill only while isSelectable still holds with the overrides
    // applied.
    if (overrides.contains(finding.id) && isSelectable(finding, overrides)) {
        return Badge{QStringLiteral("pill.manual"), QStringLiteral("person.fill.checkmark"), Tone::orange};
    }
    // Any protection state other than inactiveVerified takes precedence, so a protected finding
    // never shows the irreversible or recommended pill.
    if (finding.protection != ProtectionState::inactiveVerified) {
        return protectionBadge(finding.protection);
    }
    // Both Docker operations get the irreversible pill, and it is checked before the
    // recommendation, so it wins over it.
    if (finding.operation == OperationKind::dockerBuildCachePrune ||
        finding.operation == OperationKind::dockerImageRemove) {
        return Badge{QStringLiteral("pill.irreversible"), QStringLiteral("exclamationmark.triangle.fill"),
                     Tone::red};
    }
    if (Ranking::isRecommended(finding, rules, activeProjects)) {
        return Badge{QStringLiteral("row.recommended"), QStringLiteral("sparkle"), Tone::accent};
    }
    if (finding.operation == OperationKind::analyzeOnly) {
        return Badge{QStringLiteral("reversibility.analysisOnly"), QStringLiteral("eye"), Tone::secondary};
    }
    if (finding.containedIn) {
        return Badge{QStringLiteral("row.contained"), QStringLiteral("square.on.square"), Tone::secondary};
    }
    // No pill when none of the cases apply, for example for an unprotected, unrecommended finding
    // that is not contained in anything.
    return std::nullopt;
}

}  // namespace tovra::app

/*
 * Turns the safety policy's store-not-looked-through reason for the current session's findings
 * into text, then wraps that text as a line or as a notice card. Both builders return null when
 * there is no session or no reason, so callers add them only when the result is non-null. Both
 * share one object name and one warning symbol.
 */
#include "app/dashboard/WithheldNotice.hpp"

#include "TovraCore/engine/SafetyPolicy.hpp"
#include "app/dashboard/DashboardPieces.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/shell/NoticeCard.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

const QString kNoticeName = QStringLiteral("storeNotLookedThrough");
const QString kNoticeSymbol = QStringLiteral("exclamationmark.triangle.fill");

}  // namespace

std::optional<QString> storeNotLookedThroughText(const AppModel& model) {
    if (!model.session()) {
        return std::nullopt;
    }
    // The reason is derived from the session's findings alone.
    const auto reason = SafetyPolicy::storeNotLookedThrough(model.session()->findings);
    // The reason's path is written from the home folder, using the model's home forms.
    return reason ? std::optional(PathText::lineFromHome(*reason, model.homeForms())) : std::nullopt;
}

QWidget* storeNotLookedThroughLine(const AppModel& model, QWidget* parent) {
    const auto text = storeNotLookedThroughText(model);
    if (!text) {
        return nullptr;
    }
    QWidget* line =
        outsideTextLine(kNoticeSymbol, tintColor(NamedTint::orange), *text, TextStyle::callout, parent);
    line->setObjectName(kNoticeName);
    return line;
}

QFrame* storeNotLookedThroughCard(const AppModel& model, QWidget* parent) {
    const auto text = storeNotLookedThroughText(model);
    if (!text) {
        return nullptr;
    }
    return noticeCard(kNoticeName, kNoticeSymbol, tintColor(NamedTint::orange),
                      L10n::text(QStringLiteral("notice.storeNotLookedThrough.title")), {*text}, parent);
}

}  // namespace tovra::app

#include "app/model/ShownFinding.hpp"

#include <string>
#include <vector>

namespace tovra::app {
namespace {

/// Whether the key or an argument of `text` has more bytes than a shown text keeps characters.
bool hasLongPart(const LocalizedText& text) {
    if (text.key.size() > kShownCharacters) {
        return true;
    }
    for (const std::string& arg : text.args) {
        if (arg.size() > kShownCharacters) {
            return true;
        }
    }
    return false;
}

/// `text` with its key and each argument cut so that, rendered and cut to the shown length, it reads
/// as the whole text would (`withPartsCut`).
LocalizedText shownCoreText(const LocalizedText& text) {
    return hasLongPart(text) ? withPartsCut(text, kShownCharacters) : text;
}

std::vector<LocalizedText> shownTexts(const std::vector<LocalizedText>& texts) {
    std::vector<LocalizedText> shown;
    shown.reserve(texts.size());
    for (const LocalizedText& text : texts) {
        shown.push_back(shownCoreText(text));
    }
    return shown;
}

}  // namespace

std::string shownText(std::string_view text) {
    // Only a text of more bytes than that can have more characters.
    return text.size() <= kShownCharacters ? std::string(text) : boundedText(text, kShownCharacters);
}

Finding shownFinding(const Finding& finding) {
    Finding shown;
    shown.id = finding.id;
    shown.adapterID = shownText(finding.adapterID);
    shown.ruleID = shownText(finding.ruleID);
    shown.ruleVersion = finding.ruleVersion;
    shown.category = finding.category;
    shown.title = shownCoreText(finding.title);
    shown.technicalName = shownText(finding.technicalName);
    if (finding.owner) {
        shown.owner = shownText(*finding.owner);
    }
    shown.ownerPath = finding.ownerPath;
    shown.targets = finding.targets;
    shown.size.logicalBytes = finding.size.logicalBytes;
    shown.size.allocatedBytes = finding.size.allocatedBytes;
    shown.size.estimatedReclaimableBytes = finding.size.estimatedReclaimableBytes;
    shown.size.confidence = finding.size.confidence;
    shown.size.measuredAt = finding.size.measuredAt;
    shown.size.notes = shownTexts(finding.size.notes);
    shown.dataClass = finding.dataClass;
    shown.protection = finding.protection;
    if (finding.protectionReason) {
        shown.protectionReason = shownCoreText(*finding.protectionReason);
    }
    shown.operation = finding.operation;
    shown.consequence = shownCoreText(finding.consequence);
    shown.reuse = shownCoreText(finding.reuse);
    shown.evidence = shownTexts(finding.evidence);
    shown.uncertainty = shownTexts(finding.uncertainty);
    shown.details.reserve(finding.details.size());
    for (const DetailRow& row : finding.details) {
        shown.details.push_back(DetailRow{shownCoreText(row.label), shownText(row.value)});
    }
    shown.lastModified = finding.lastModified;
    shown.containedIn = finding.containedIn;
    shown.manualTrashAllowed = finding.manualTrashAllowed;
    return shown;
}

}  // namespace tovra::app

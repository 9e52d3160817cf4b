#pragma once

// One explanation of the analysis service: its summary, the needed and risk badges, the recommendation,
// the labelled fields, the technical note (folded at first) and a footer with the confidence and the
// time of the answer. Every text of the service is shown as plain text, as it came (cut to its most
// characters when it was decoded), wrapping anywhere a word is longer than the line.

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

#include "app/analysis/AIAnalysis.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

class Pill;

/// The tint of a data-loss risk code; absent for a code the table does not know (secondary colour).
[[nodiscard]] std::optional<NamedTint> riskTint(const QString& code);
/// The colour of a data-loss risk code in `palette`.
[[nodiscard]] QColor riskColor(const QString& code, const QPalette& palette = QGuiApplication::palette());
/// The symbol of a recommendation code ("eye.circle.fill" for unknown codes).
[[nodiscard]] QString recommendationSymbol(const QString& code);
/// The tint of a recommendation code (orange for unknown codes).
[[nodiscard]] NamedTint recommendationTint(const QString& code);
/// The text of `prefix` + `code` ("ai.risk." + "high"); the key itself when the table has no entry,
/// shown as one line of the service's words (`serviceLine`).
[[nodiscard]] QString codeText(const QString& prefix, const std::string& code);

/// A text of the service's as the card shows it (cut when it was decoded): its bidirectional controls
/// shown as U+FFFD, so that no part of it turns the rest around; its lines kept.
[[nodiscard]] QString serviceText(const std::string& text);
/// The same kept to one line: its line breaks and other control characters shown too.
[[nodiscard]] QString serviceLine(const std::string& text);
/// The footer: "ai.footer" with the confidence text, then the answer's date and time.
[[nodiscard]] QString resultFooter(const StoredAnalysis& stored);

class AIResultCard final : public QWidget {
    Q_OBJECT

public:
    AIResultCard(StoredAnalysis stored, bool showTechnical, QWidget* parent = nullptr);

    [[nodiscard]] const StoredAnalysis& stored() const { return stored_; }
    [[nodiscard]] bool showTechnical() const;
    void setShowTechnical(bool show);

    [[nodiscard]] OutsideTextLabel& summaryLabel() const { return *summary_; }
    [[nodiscard]] Pill& neededBadge() const { return *needed_; }
    [[nodiscard]] Pill& riskBadge() const { return *risk_; }
    [[nodiscard]] OutsideTextLabel& recommendationTitle() const { return *recommendationTitle_; }
    /// Null when the detail is empty.
    [[nodiscard]] OutsideTextLabel* recommendationDetail() const { return recommendationDetail_; }
    /// The value of a field row by its title key ("ai.field.purpose"); null when the row is not shown.
    [[nodiscard]] OutsideTextLabel* fieldValue(const QString& titleKey) const;
    /// Null when there is no technical note.
    [[nodiscard]] QToolButton* technicalToggle() const { return technicalToggle_; }
    [[nodiscard]] OutsideTextLabel* technicalNote() const { return technicalNote_; }
    [[nodiscard]] OutsideTextLabel& footerLabel() const { return *footer_; }

    /// Shown in place of an empty field that is always listed.
    static constexpr QChar kEmptyValue{0x2014};

private:
    void addField(QVBoxLayout& fields, const QString& symbol, const QString& titleKey,
                  const std::string& value);

    StoredAnalysis stored_;
    OutsideTextLabel* summary_;
    Pill* needed_;
    Pill* risk_;
    OutsideTextLabel* recommendationTitle_;
    OutsideTextLabel* recommendationDetail_ = nullptr;
    std::vector<std::pair<QString, OutsideTextLabel*>> fields_;
    QToolButton* technicalToggle_ = nullptr;
    OutsideTextLabel* technicalNote_ = nullptr;
    OutsideTextLabel* footer_;
};

}  // namespace tovra::app

#pragma once

// The inspector's analysis card for one finding: it offers an explanation, asks for consent with the
// request body in view, shows a running request and the stored explanation, and the last error.
//
// Requests belong to the store: the card starts them and forgets them, so a card that goes away (or
// an inspector that moves to another finding) cancels nothing, and coming back shows the outcome. The
// request body is built on a worker thread (a folder walk and a process listing, each file system that
// may not answer on the way asked first, within the model's deadline) and handed back queued; a card
// that goes away asks the worker to stop and leaves it to end alone, never waiting for it (a look held
// by a share that stopped answering may never end), and its result then reaches nobody. Consent is read when the body
// is ready, so consent withdrawn meanwhile brings the consent sheet instead of a request; the store
// reads it once more right before the request goes out, and a request it holds back brings the sheet
// too.
//
// The store's changes for the finding are gathered into one refresh per event-loop turn, and the state
// block is built again only when its form or the explanation it shows changed.

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "TovraCore/model/Finding.hpp"
#include "app/analysis/AIPayload.hpp"
#include "app/analysis/views/AISheets.hpp"
#include "app/model/ModelWorker.hpp"
#include "app/model/QueuedCall.hpp"
#include "app/shell/OutsideTextLabel.hpp"

namespace tovra::app {

class AIResultCard;
class AIStore;
class AppModel;
class CoalescedRefresh;

/// Whether the inspector shows the card: a configured service and a finding offered an analysis.
[[nodiscard]] bool showsAnalysisCard(const AIStore* ai, const Finding& finding);

class AIAnalysisSection final : public QWidget {
    Q_OBJECT

public:
    AIAnalysisSection(AppModel& model, AIStore& ai, Finding finding, QWidget* parent = nullptr);
    ~AIAnalysisSection() override;

    enum class Form { result, loading, offer };
    [[nodiscard]] Form form() const { return form_.value_or(Form::offer); }

    /// "ai.analyze" and "ai.again": sends at once with consent, otherwise opens the consent sheet.
    void requestAnalysis();
    /// "ai.showPayload": opens the payload sheet; sends nothing.
    void showPayload();

    [[nodiscard]] bool isBuildingPayload() const { return building_.has_value(); }
    /// How many times the state block has been built (once at first, then once per change of form or
    /// of the explanation shown).
    [[nodiscard]] int stateBuilds() const { return stateBuilds_; }
    /// Null unless the form has it.
    [[nodiscard]] QPushButton* analyzeButton() const { return analyze_; }
    [[nodiscard]] QPushButton* payloadButton() const { return showPayload_; }
    [[nodiscard]] QPushButton* againButton() const { return again_; }
    [[nodiscard]] AIResultCard* resultCard() const { return resultCard_; }
    [[nodiscard]] OutsideTextLabel& errorLabel() const { return *error_; }
    /// The open sheets, if any.
    [[nodiscard]] AIConsentSheet* consentSheet() const { return consentSheet_; }
    [[nodiscard]] AIPayloadSheet* payloadSheet() const { return payloadSheet_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class PayloadUse { consent, send, preview };

    void refresh();
    void buildState(Form form);
    /// The buttons' and the busy cue's state; cheap, so clicks show at once.
    void showControls();
    void buildPayload(PayloadUse use);
    /// Takes the body the worker built (none when it could not).
    void payloadBuilt(PayloadUse use, const std::optional<AIPayload>& built);
    void openConsentSheet(AIPayload payload);
    void openPayloadSheet(const AIPayload& payload);
    void acceptConsent(const AIPayload& shown);

    AppModel& model_;
    AIStore& ai_;
    Finding finding_;
    /// The form the state block was built for; none before the first build.
    std::optional<Form> form_;
    int stateBuilds_ = 0;
    std::optional<PayloadUse> building_;
    CoalescedRefresh* refresh_;
    QWidget* state_;
    OutsideTextLabel* error_;
    /// Whether the last body could not be built for want of a thread: the card says so until the next.
    bool threadRefused_ = false;
    QPushButton* analyze_ = nullptr;
    QPushButton* showPayload_ = nullptr;
    QPushButton* again_ = nullptr;
    QProgressBar* busy_ = nullptr;
    AIResultCard* resultCard_ = nullptr;
    QPointer<AIConsentSheet> consentSheet_;
    QPointer<AIPayloadSheet> payloadSheet_;
    /// How the worker hands the body back: cut when the card goes, so that a worker left behind reaches
    /// nothing of it.
    std::shared_ptr<ModelLink> link_ = std::make_shared<ModelLink>(this);
    /// The body's worker: asked to stop when the card goes, and left to end alone.
    ModelWorker worker_;
};

/// The card for the inspector, or null when it is not shown (no store, no service, or a finding the
/// app judges by itself).
[[nodiscard]] QWidget* makeAnalysisCard(AppModel& model, const Finding& finding, QWidget* parent);

}  // namespace tovra::app

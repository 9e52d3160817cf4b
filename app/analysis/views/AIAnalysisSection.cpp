#include "app/analysis/views/AIAnalysisSection.hpp"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "TovraCore/engine/SystemProcessListing.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"
#include "app/analysis/AIStore.hpp"
#include "app/analysis/views/AIResultCard.hpp"
#include "app/analysis/views/AISheets.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

constexpr qreal kCornerRadius = 14;

QLabel* wrapping(const QString& text, TextStyle style, QWidget* parent) {
    QLabel* label = plainLabel(text, style, parent);
    label->setWordWrap(true);
    return label;
}

/// A small indeterminate progress bar: the busy cue.
QProgressBar* busyIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 8);
    return bar;
}

}  // namespace

bool showsAnalysisCard(const AIStore* ai, const Finding& finding) {
    return ai != nullptr && ai->isConfigured() && offersAnalysis(finding);
}

AIAnalysisSection::AIAnalysisSection(AppModel& model, AIStore& ai, Finding finding, QWidget* parent)
    : QWidget(parent),
      model_(model),
      ai_(ai),
      finding_(std::move(finding)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("aiAnalysisSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    const QFont subheadline = textFont(TextStyle::subheadline, QFont::DemiBold);
    header->addWidget(tintedSymbolLabel(QStringLiteral("sparkles"), QFontMetrics(subheadline).height(),
                                        palette().color(QPalette::WindowText), this));
    header->addWidget(
        plainLabel(L10n::text(QStringLiteral("ai.title")), TextStyle::subheadline, this, QFont::DemiBold));
    header->addWidget(
        new Pill(L10n::text(QStringLiteral("ai.opinion")), std::nullopt, tintColor(NamedTint::purple), this));
    header->addStretch(1);
    column->addLayout(header);

    state_ = new QWidget(this);
    auto* stateColumn = new QVBoxLayout(state_);
    stateColumn->setContentsMargins(0, 0, 0, 0);
    stateColumn->setSpacing(10);
    column->addWidget(state_);

    // The store's text is built from what the service sent: plain text only, wrapping anywhere.
    error_ = new OutsideTextLabel(QString(), TextStyle::callout, this);
    error_->setObjectName(QStringLiteral("aiError"));
    setTextColor(*error_, tintColor(NamedTint::orange));
    column->addWidget(error_);

    // An answer changes the results, the loading set and the errors at once: one refresh after them all.
    const auto follow = [this](const QString& id) {
        if (id.toStdString() == finding_.id) {
            refresh_->request();
        }
    };
    connect(&ai_, &AIStore::resultsChanged, this, follow);
    connect(&ai_, &AIStore::loadingChanged, this, follow);
    connect(&ai_, &AIStore::errorsChanged, this, follow);
    // Consent withdrawn while the store was getting the device's credentials: ask again.
    connect(&ai_, &AIStore::requestWithheld, this, [this](const QString& id) {
        if (id.toStdString() == finding_.id) {
            buildPayload(PayloadUse::consent);
        }
    });
    refresh();
}

AIAnalysisSection::~AIAnalysisSection() {
    // The worker may be held by a file system that stopped answering: it is told to stop, and nothing
    // of the card is reached from it any more, whenever it ends.
    worker_.requestStop();
    link_->cut();
}

void AIAnalysisSection::refresh() {
    const auto result = ai_.results().find(finding_.id);
    const bool loading = ai_.loading().contains(finding_.id);
    const Form form = result != ai_.results().end() ? Form::result : loading ? Form::loading : Form::offer;
    // The state block is built again only when it shows something else: a request that starts or ends
    // over the same explanation keeps its card, and what the reader unfolded or selected in it.
    const bool sameState = form_ == form && (form != Form::result || resultCard_->stored() == result->second);
    if (!sameState) {
        buildState(form);
    }
    showControls();

    const auto error = ai_.errors().find(finding_.id);
    // The service's words (cut when they came): one line, whose controls cannot turn it around.
    const QString errorText = threadRefused_              ? L10n::text(QStringLiteral("thread.refused.analysis"))
                              : error == ai_.errors().end() ? QString()
                                                            : oneLine(withBidiControlsShown(error->second));
    if (error_->text() != errorText) {
        error_->setText(errorText);
    }
    error_->setVisible(!errorText.isEmpty());
    // New wrapped texts change the height the card needs at its width.
    layout()->invalidate();
    updateGeometry();
}

void AIAnalysisSection::buildState(Form form) {
    ++stateBuilds_;
    const bool wasTechnicalShown = resultCard_ != nullptr && resultCard_->showTechnical();
    form_ = form;

    auto* column = static_cast<QVBoxLayout*>(state_->layout());
    clearLayout(*column);
    analyze_ = nullptr;
    showPayload_ = nullptr;
    again_ = nullptr;
    busy_ = nullptr;
    resultCard_ = nullptr;

    const auto buttonRow = [&] {
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        return row;
    };
    switch (form) {
        case Form::result: {
            resultCard_ = new AIResultCard(ai_.results().at(finding_.id), wasTechnicalShown, state_);
            column->addWidget(resultCard_);
            QHBoxLayout* row = buttonRow();
            again_ = new QPushButton(L10n::text(QStringLiteral("ai.again")), state_);
            again_->setObjectName(QStringLiteral("againButton"));
            again_->setFlat(true);
            connect(again_, &QPushButton::clicked, this, &AIAnalysisSection::requestAnalysis);
            row->addWidget(again_);
            busy_ = busyIndicator(state_);
            row->addWidget(busy_);
            row->addStretch(1);
            break;
        }
        case Form::loading: {
            QHBoxLayout* row = buttonRow();
            row->addWidget(busyIndicator(state_));
            QLabel* text = plainLabel(L10n::text(QStringLiteral("ai.loading")), TextStyle::body, state_);
            setTextTone(*text, TextTone::secondary);
            row->addWidget(text);
            row->addStretch(1);
            break;
        }
        case Form::offer: {
            QLabel* pitch = wrapping(L10n::text(QStringLiteral("ai.pitch")), TextStyle::callout, state_);
            setTextTone(*pitch, TextTone::secondary);
            column->addWidget(pitch);
            QHBoxLayout* row = buttonRow();
            analyze_ = new QPushButton(
                SymbolIcons::icon(QStringLiteral("sparkles"), palette().color(QPalette::ButtonText)),
                L10n::text(QStringLiteral("ai.analyze")), state_);
            analyze_->setObjectName(QStringLiteral("analyzeButton"));
            analyze_->setDefault(true);
            showPayload_ = new QPushButton(L10n::text(QStringLiteral("ai.showPayload")), state_);
            showPayload_->setObjectName(QStringLiteral("showPayloadButton"));
            showPayload_->setFlat(true);
            connect(analyze_, &QPushButton::clicked, this, &AIAnalysisSection::requestAnalysis);
            connect(showPayload_, &QPushButton::clicked, this, &AIAnalysisSection::showPayload);
            row->addWidget(analyze_);
            row->addWidget(showPayload_);
            busy_ = busyIndicator(state_);
            row->addWidget(busy_);
            row->addStretch(1);
            break;
        }
    }
    column->invalidate();
}

void AIAnalysisSection::showControls() {
    const bool loading = ai_.loading().contains(finding_.id);
    if (again_ != nullptr) {
        again_->setEnabled(!loading && !building_);
    }
    if (analyze_ != nullptr) {
        analyze_->setEnabled(!building_);
        showPayload_->setEnabled(!building_);
    }
    if (busy_ != nullptr) {
        busy_->setVisible(building_.has_value());
    }
}

void AIAnalysisSection::requestAnalysis() {
    buildPayload(model_.settings().aiEnabled ? PayloadUse::send : PayloadUse::consent);
}

void AIAnalysisSection::showPayload() {
    buildPayload(PayloadUse::preview);
}

void AIAnalysisSection::buildPayload(PayloadUse use) {
    if (building_) {
        return;
    }
    building_ = use;
    showControls();
    // Everything the worker reads is copied; it reaches the card only through the link, which the card
    // cuts when it goes (a call queued before that is dropped with the card).
    threadRefused_ = !worker_.start([card = this, link = link_, use, finding = finding_, language = L10n::language().toStdString(),
                   homes = model_.homeForms(), deadline = model_.answerDeadline()](std::stop_token stop) {
        std::optional<AIPayload> payload;
        try {
            const auto answers = FileSystemAnswers::forThisProcess(deadline, stop);
            const WatchScope watch(*answers, stop);
            const ProcessTable processes = SystemProcessListing().list();
            payload = AIPayload::make(finding, language, homes, processes, stop, answers.get());
        } catch (...) {
            // No body: the card only ends its wait.
        }
        if (stop.stop_requested()) {
            return;
        }
        // Run on the card's thread while the card lives, never after.
        link->queue([card, use, payload = std::move(payload)] { card->payloadBuilt(use, payload); });
    });
    if (threadRefused_) {
        // The card says why nothing comes, and may be asked again.
        payloadBuilt(use, std::nullopt);
        refresh();
    }
}

void AIAnalysisSection::payloadBuilt(PayloadUse use, const std::optional<AIPayload>& built) {
    building_.reset();
    if (!built) {
        showControls();
        return;
    }
    const AIPayload& payload = *built;
    // Consent may have been withdrawn in the settings while the body was being built.
    if (use == PayloadUse::send && !model_.settings().aiEnabled) {
        use = PayloadUse::consent;
    }
    switch (use) {
        case PayloadUse::consent: openConsentSheet(payload); break;
        case PayloadUse::send: ai_.analyze(finding_, payload); break;
        case PayloadUse::preview: openPayloadSheet(payload); break;
    }
    showControls();
}

void AIAnalysisSection::openConsentSheet(AIPayload payload) {
    auto* sheet = new AIConsentSheet(std::move(payload), this);
    consentSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet](int result) {
        // The sheet is already hidden; it is deleted later, so acceptance never runs against a dialog
        // being destroyed.
        const AIPayload shown = sheet->payload();
        consentSheet_ = nullptr;
        sheet->deleteLater();
        if (result == QDialog::Accepted) {
            acceptConsent(shown);
        }
    });
    sheet->open();
}

void AIAnalysisSection::openPayloadSheet(const AIPayload& payload) {
    auto* sheet = new AIPayloadSheet(payload, this);
    payloadSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        payloadSheet_ = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

void AIAnalysisSection::acceptConsent(const AIPayload& shown) {
    AppSettings settings = model_.settings();
    settings.aiEnabled = true;
    model_.setSettings(std::move(settings));
    // The body the user consented to is the body sent: not one built anew after the sheet closed.
    ai_.analyze(finding_, shown);
}

void AIAnalysisSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor purple = tintColor(NamedTint::purple, palette());
    const QColor accent = accentColor(palette());
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, kCornerRadius, kCornerRadius);
    QLinearGradient fill(area.topLeft(), area.bottomRight());
    fill.setColorAt(0, withOpacity(purple, 0.08));
    fill.setColorAt(1, withOpacity(accent, 0.06));
    painter.fillPath(shape, fill);
    QLinearGradient border(area.topLeft(), area.bottomRight());
    border.setColorAt(0, withOpacity(purple, 0.35));
    border.setColorAt(1, withOpacity(accent, 0.25));
    painter.setPen(QPen(QBrush(border), 1));
    painter.drawPath(shape);
}

QWidget* makeAnalysisCard(AppModel& model, const Finding& finding, QWidget* parent) {
    AIStore* ai = model.ai();
    if (!showsAnalysisCard(ai, finding)) {
        return nullptr;
    }
    return new AIAnalysisSection(model, *ai, finding, parent);
}

}  // namespace tovra::app

/*
 * Builds the three-page first-run sheet and the footer that steps through it. Free functions build
 * each page into a QStackedWidget: a static welcome, a card with the folder editor, and an access
 * page with the disk-access row plus the notification and login switches without their notes.
 * showStep is the only path that changes the step. It switches the page, starts its fade and slide
 * with the shared spring, moves the StepIndicator and calls refreshButtons. refreshButtons decides
 * which of Back, Continue and Finish are shown, enabled and default. Every settings change also
 * reruns refreshButtons, so Continue follows the folder list.
 */
#include "app/dashboard/OnboardingView.hpp"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include "app/dashboard/DashboardPieces.hpp"
#include "app/dashboard/FolderListEditor.hpp"
#include "app/dashboard/FullDiskAccessRow.hpp"
#include "app/dashboard/LoginItemSwitch.hpp"
#include "app/dashboard/NotificationsSwitch.hpp"
#include "app/dashboard/SettingsBindings.hpp"
#include "app/dashboard/SettingsForm.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/ProminentButton.hpp"
#include "app/shell/SharedSpring.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// The capsule sizes are in pixels: every capsule is 7 high, the current one grows to 18 wide from
// the 7 of the others, and they stand 6 apart.
constexpr int kWelcomeIconSize = 72;
constexpr qreal kCapsuleHeight = 7;
constexpr qreal kWideCapsule = 18;
constexpr qreal kCapsuleSpacing = 6;

// Each welcome point is a translation key, a symbol name and its tint. Both strings are read as
// Latin-1.
struct WelcomePoint {
    const char* key;
    const char* symbol;
    NamedTint tint;
};
constexpr std::array<WelcomePoint, 3> kWelcomePoints{
    {{"onboarding.1.point1", "desktopcomputer", NamedTint::blue},
     {"onboarding.1.point2", "hand.raised.fill", NamedTint::orange},
     {"onboarding.1.point3", "trash.fill", NamedTint::green}}};

// Every page uses the same 32-pixel margins and 16-pixel spacing between its blocks.
QVBoxLayout* pageStack(QWidget& page) {
    auto* stack = new QVBoxLayout(&page);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(16);
    return stack;
}

// The label is translated from `key`, wraps, and takes the given tone. `weight` is passed on only
// when it is given.
QLabel* wrapping(const QString& key, TextStyle style, TextTone tone, QWidget* parent,
                 std::optional<QFont::Weight> weight = std::nullopt) {
    auto* label = plainLabel(L10n::text(key), style, parent, weight);
    label->setWordWrap(true);
    setTextTone(*label, tone);
    return label;
}

QWidget* welcomePage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("onboardingWelcome"));
    QVBoxLayout* stack = pageStack(*page);
    stack->addWidget(applicationIcon(kWelcomeIconSize, page));
    stack->addWidget(wrapping(QStringLiteral("onboarding.1.title"), TextStyle::largeTitle, TextTone::primary,
                              page, QFont::Bold));
    stack->addWidget(
        wrapping(QStringLiteral("onboarding.1.body"), TextStyle::title3, TextTone::secondary, page));
    // The extra 8-pixel top margin sets the points a little apart from the body text.
    auto* points = new QVBoxLayout;
    points->setContentsMargins(0, 8, 0, 0);
    points->setSpacing(12);
    for (const WelcomePoint& point : kWelcomePoints) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new IconTile(QString::fromLatin1(point.symbol), tintColor(point.tint), 28, page));
        // The stretch factor 1 gives the text all of the row's remaining width, while the 28-pixel
        // tile keeps its size.
        row->addWidget(wrapping(QString::fromLatin1(point.key), TextStyle::body, TextTone::primary, page), 1);
        points->addLayout(row);
    }
    stack->addLayout(points);
    stack->addStretch(1);
    return page;
}

// The content is reparented into the frame, so a widget created without a parent, such as the
// folder editor here, is owned by the card.
CardStyle* card(QWidget* content, QWidget* parent) {
    auto* frame = new CardStyle(16, parent);
    content->setParent(frame);
    frame->contentLayout()->addWidget(content);
    return frame;
}

QWidget* foldersPage(AppModel& model, std::shared_ptr<FolderPicker> picker, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("onboardingFolders"));
    QVBoxLayout* stack = pageStack(*page);
    stack->addWidget(wrapping(QStringLiteral("onboarding.2.title"), TextStyle::title, TextTone::primary, page,
                              QFont::Bold));
    stack->addWidget(
        wrapping(QStringLiteral("onboarding.2.body"), TextStyle::body, TextTone::secondary, page));
    stack->addWidget(card(new FolderListEditor(model, std::move(picker)), page));
    stack->addWidget(
        wrapping(QStringLiteral("onboarding.2.note"), TextStyle::caption, TextTone::secondary, page));
    stack->addStretch(1);
    return page;
}

QWidget* accessPage(AppModel& model, ActivationNotifier& activation, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("onboardingAccess"));
    QVBoxLayout* stack = pageStack(*page);
    stack->addWidget(wrapping(QStringLiteral("onboarding.3.title"), TextStyle::title, TextTone::primary, page,
                              QFont::Bold));
    stack->addWidget(card(new FullDiskAccessRow(model, activation), page));
    auto* preferences = new CardStyle(16, page);
    QVBoxLayout& column = *preferences->contentLayout();
    // The card's width for its rows, so that the note wraps at the card's edge and keeps its height.
    column.setAlignment(Qt::AlignTop);
    column.setSpacing(8);
    // Both switches get the field palette and Note::none, so this page shows no failure or refusal
    // notes.
    for (QWidget* field : std::initializer_list<QWidget*>{
             new NotificationsSwitch(model, NotificationsSwitch::Note::none, preferences),
             new LoginItemSwitch(model, LoginItemSwitch::Note::none, preferences)}) {
        field->setPalette(fieldPalette(QGuiApplication::palette()));
        column.addWidget(field);
    }
    column.addWidget(
        wrapping(QStringLiteral("onboarding.3.note"), TextStyle::caption, TextTone::secondary, preferences));
    stack->addWidget(preferences);
    stack->addStretch(1);
    return page;
}

}  // namespace

StepIndicator::StepIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stepIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // position_ already starts at 0. This call mainly sets the accessible name for the first step.
    showStep(0);
}

void StepIndicator::setPosition(qreal position) {
    position_ = position;
    update();
}

void StepIndicator::showStep(int step) {
    // Screen readers count from one, so step 0 is announced as 1.
    setAccessibleName(L10n::format(QStringLiteral("onboarding.step"), {static_cast<std::int64_t>(step + 1)}));
    SharedSpring::animate(*this, "position", static_cast<qreal>(step));
}

QSize StepIndicator::sizeHint() const {
    // Width for three steps: 18 + 2 × (7 + 6) = 44. Height: 7 + 2 = 9.
    const qreal width = kWideCapsule + (kSteps - 1) * (kCapsuleHeight + kCapsuleSpacing);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(kCapsuleHeight) + 2};
}

void StepIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor accent = accentColor(palette());
    const QColor rest = withOpacity(secondaryColor(palette()), 0.3);
    qreal x = 0;
    const qreal top = (height() - kCapsuleHeight) / 2;
    for (int step = 0; step < kSteps; ++step) {
        // 1 for the current step, easing to 0 for its neighbours while the position moves.
        const qreal current = std::max(0.0, 1.0 - std::abs(position_ - step));
        const qreal width = kCapsuleHeight + (kWideCapsule - kCapsuleHeight) * current;
        // The colour moves from the faded secondary colour to the accent in the same proportion as
        // the width.
        painter.setBrush(mixColor(rest, accent, current));
        painter.drawRoundedRect(QRectF(x, top, width, kCapsuleHeight), kCapsuleHeight / 2,
                                kCapsuleHeight / 2);
        x += width + kCapsuleSpacing;
    }
}

OnboardingView::OnboardingView(AppModel& model, SettingsServices services, QWidget* parent)
    : QWidget(parent),
      model_(model),
      activation_(std::move(services.activation)),
      pages_(new QStackedWidget(this)),
      indicator_(new StepIndicator(this)),
      back_(new QPushButton(L10n::text(QStringLiteral("action.back")), this)),
      continue_(new QPushButton(L10n::text(QStringLiteral("action.continue")), this)),
      finish_(new QPushButton(L10n::text(QStringLiteral("onboarding.finish")), this)) {
    setObjectName(QStringLiteral("onboardingView"));
    setFixedSize(kSize);
    pages_->addWidget(welcomePage(pages_));
    pages_->addWidget(foldersPage(model_, std::move(services.folderPicker), pages_));
    // The access page is given a reference to the notifier. activation_ keeps that notifier alive
    // as long as this view lives.
    pages_->addWidget(accessPage(model_, *activation_, pages_));

    auto* sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);
    sheet->addWidget(pages_, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    sheet->addWidget(divider);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(8);
    footer->addWidget(indicator_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    back_->setObjectName(QStringLiteral("onboardingBack"));
    continue_->setObjectName(QStringLiteral("onboardingContinue"));
    finish_->setObjectName(QStringLiteral("onboardingFinish"));
    // All three buttons share one height and sit together after the stretch, at the footer's
    // trailing end.
    for (QPushButton* button : {back_, continue_, finish_}) {
        button->setMinimumHeight(32);
        // Return presses the default alone, never the focused button (Back on a page whose Continue
        // waits for a folder).
        button->setAutoDefault(false);
        footer->addWidget(button);
    }
    makeProminent(*continue_);
    makeProminent(*finish_);
    sheet->addLayout(footer);

    connect(back_, &QPushButton::clicked, this, &OnboardingView::back);
    connect(continue_, &QPushButton::clicked, this, &OnboardingView::next);
    connect(finish_, &QPushButton::clicked, this, &OnboardingView::finish);
    // Continue follows the folder list as it is edited.
    followSettings(model_, *this, [this] { refreshButtons(); });
    showStep(0);
}

void OnboardingView::back() {
    // On the first step, Back does nothing.
    if (step_ > 0) {
        showStep(step_ - 1);
    }
}

void OnboardingView::next() {
    // Testing isEnabled means a call that does not come from a click still cannot pass the folder
    // page while no folder is chosen.
    if (step_ < kLastStep && continue_->isEnabled()) {
        showStep(step_ + 1);
    }
}

void OnboardingView::finish() {
    // The flag is set on a copy of the settings, so the whole struct is stored with a single
    // setSettings.
    AppSettings settings = model_.settings();
    settings.onboardingCompleted = true;
    model_.setSettings(std::move(settings));
    model_.startScan();
}

void OnboardingView::showStep(int step) {
    step_ = step;
    pages_->setCurrentIndex(step);
    // The new page moves in from the trailing edge while it fades in, with the shared spring.
    QWidget* page = pages_->currentWidget();
    // A fresh effect is made on every step. Installing it makes Qt delete the page's previous
    // effect.
    auto* fade = new QGraphicsOpacityEffect(page);
    // With the spring off, the page starts fully opaque and is not offset, so nothing has to move.
    fade->setOpacity(SharedSpring::isEnabled() ? 0.0 : 1.0);
    page->setGraphicsEffect(fade);
    SharedSpring::animate(*fade, "opacity", 1.0);
    if (SharedSpring::isEnabled()) {
        setPageOffset(kSlideDistance);
    }
    // The spring drives the pageOffset property, so each frame passes through setPageOffset and
    // moves the page back to its place.
    SharedSpring::animate(*this, "pageOffset", 0);
    indicator_->showStep(step);
    refreshButtons();
}

void OnboardingView::setPageOffset(int offset) {
    pageOffset_ = offset;
    QWidget* page = pages_->currentWidget();
    // In right-to-left layouts the trailing edge is on the left, so an offset of 40 places the
    // page 40 pixels left of its place.
    const int trailing = layoutDirection() == Qt::RightToLeft ? -offset : offset;
    page->move(pages_->contentsRect().topLeft() + QPoint(trailing, 0));
}

void OnboardingView::refreshButtons() {
    // Step 0 shows only Continue, step 1 shows Back and Continue, and step 2 shows Back and
    // Finish.
    back_->setVisible(step_ >= 1);
    continue_->setVisible(step_ < kLastStep);
    finish_->setVisible(step_ == kLastStep);
    // Continue is disabled only on the folder step, and only while selectedRoots is empty.
    continue_->setEnabled(step_ != 1 || !model_.settings().selectedRoots.empty());
    // Return presses Continue, or Finish on the last step.
    continue_->setDefault(step_ < kLastStep);
    finish_->setDefault(step_ == kLastStep);
}

QWidget* makeOnboardingView(AppModel& model, QWidget* parent) {
    // The view is built with the application's own services, which include its folder picker.
    return new OnboardingView(model, SettingsServices::application(), parent);
}

}  // namespace tovra::app

/*
 * Builds the detail pane of one finding: a scroll area of header, size tiles, optional protection
 * banner, consequence and reuse, manual cleanup, optional analysis card, reasons, uncertainty,
 * technical disclosure and active-project box, above a fixed action bar. The finding is a copy
 * taken at construction, and all that reads only it is built once. refresh() redoes what depends
 * on the model's selection, overrides and settings: the reclaimable figure, the manual section,
 * the add button, the active-project box and the reasons. Those three model signals reach
 * refresh() through refresh_.
 */
#include "app/browser/FindingDetailView.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyleOptionButton>

#include "TovraCore/engine/Ranking.hpp"
#include "app/browser/Badges.hpp"
#include "app/browser/Confirmer.hpp"
#include "app/browser/FindingText.hpp"
#include "app/browser/ListCard.hpp"
#include "app/browser/ManualCleanupSection.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/platform/FileViewer.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/ProminentButton.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

/// A push button with the look of a window's default (the prominent one) that is not its default: in the
/// category sheet, Return belongs to the sheet and must never add or remove the picked finding.
class DefaultLookButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Adds the DefaultButton feature to the style option, so the style paints the button as the
    // default while QPushButton's own default flag stays off.
    void initStyleOption(QStyleOptionButton* option) const override {
        QPushButton::initStyleOption(option);
        option->features |= QStyleOptionButton::DefaultButton;
    }
};

Pill* pillOf(const Badge& badge, QWidget* parent) {
    // The pill's object name is "pill." followed by the badge's text key.
    auto* pill = new Pill(L10n::text(badge.key), badge.symbol, toneColor(badge.tone), parent);
    pill->setObjectName(QStringLiteral("pill.") + badge.key);
    return pill;
}

QString symbolOfOperation(OperationKind operation) {
    switch (operation) {
        case OperationKind::moveToTrash: return QStringLiteral("trash");
        case OperationKind::dockerBuildCachePrune:
        case OperationKind::dockerImageRemove: return QStringLiteral("exclamationmark.triangle");
        case OperationKind::analyzeOnly: return QStringLiteral("eye");
    }
    // A value outside the listed enumerators gets the same eye symbol as analyzeOnly.
    return QStringLiteral("eye");
}

/// A tile of a size figure on a faint wash.
class SizeTile final : public QWidget {
public:
    SizeTile(const QString& label, QWidget* parent)
        : QWidget(parent), value_(plainLabel({}, TextStyle::callout, this, QFont::DemiBold)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(2);
        auto* caption = paneLabel(label, TextStyle::caption2, this);
        setTextTone(*caption, TextTone::secondary);
        column->addWidget(caption);
        column->addWidget(value_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    [[nodiscard]] QLabel& value() const { return *value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A 4% wash of the palette's text colour with 10-pixel corners.
        painter.setBrush(withOpacity(palette().color(QPalette::WindowText), 0.04));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QLabel* value_;
};

/// The protection banner's wash.
class Banner final : public QWidget {
public:
    Banner(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // 8% of the badge's tone colour, the same colour as the banner's icon.
        painter.setBrush(withOpacity(color_, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QColor color_;
};

/// The line after the first lines of a kind: how many more there are.
OutsideTextLabel* moreLine(std::size_t hidden, const QString& name, QWidget* parent) {
    // The key goes through L10n::plural, so its wording follows the number hidden.
    auto* more = paneLabel(L10n::plural(QStringLiteral("detail.more"), static_cast<std::int64_t>(hidden)),
                           TextStyle::callout, parent);
    more->setObjectName(name);
    setTextTone(*more, TextTone::secondary);
    return more;
}

/// How many of `count` lines of a kind are not shown.
std::size_t hiddenOf(std::size_t count) {
    // If kShownLines were 5, 7 lines would hide 2 and 4 lines none; the unsigned subtraction runs
    // only when count is larger.
    return count > FindingDetailView::kShownLines ? count - FindingDetailView::kShownLines : 0;
}

QLabel* symbolIcon(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* icon = new QLabel(parent);
    // The pixmap is drawn at the parent's device pixel ratio, so parent is dereferenced and must
    // not be null.
    icon->setPixmap(SymbolIcons::pixmap(symbol, color, size, parent->devicePixelRatioF()));
    return icon;
}

}  // namespace

// Each flag depends on the finding alone, except addButton, which also goes through isSelectable
// with the manual overrides.
InspectorParts inspectorParts(const Finding& finding, const FindingIDs& overrides) {
    InspectorParts parts;
    parts.pathLine = finding.primaryPath().has_value();
    parts.protectionPill = finding.protection == ProtectionState::inactiveVerified;
    parts.banner = finding.protectionReason.has_value();
    parts.uncertainty = !finding.uncertainty.empty();
    parts.activeProject = finding.ownerPath.has_value();
    parts.revealButton = finding.primaryPath().has_value();
    parts.protectProjectEntry = finding.ownerPath.has_value();
    parts.addButton = isSelectable(finding, overrides);
    return parts;
}

FindingDetailView::FindingDetailView(AppModel& model, Finding finding, BrowserEnvironment environment,
                                     QWidget* parent)
    : QWidget(parent),
      model_(model),
      finding_(std::move(finding)),
      environment_(environment),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("findingDetail"));
    // The flags decide which optional sections are built below; the header path, reveal button and
    // protect entries test the same finding fields inside their builders.
    const InspectorParts parts = inspectorParts(finding_, model_.manualOverrides());
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent: setWidget at the end hands it to the scroll area, which sizes it to
    // the viewport width since horizontal scrolling is off.
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(16, 16, 16, 16);
    sections->setSpacing(16);

    sections->addWidget(buildHeader());
    sections->addWidget(buildSizes());
    if (parts.banner) {
        sections->addWidget(buildBanner());
    }
    // The consequence text and its reversibility pill share one widget, which buildExplanation
    // reparents into its section.
    auto* consequence = new QWidget(content);
    auto* consequenceColumn = new QVBoxLayout(consequence);
    consequenceColumn->setContentsMargins(0, 0, 0, 0);
    consequenceColumn->setSpacing(8);
    consequenceColumn->addWidget(
        paneLabel(boundedLine(finding_.consequence), TextStyle::callout, consequence));
    consequenceColumn->addWidget(pillOf(reversibilityBadge(finding_.operation), consequence), 0,
                                 Qt::AlignLeft);
    // The consequence heading's icon follows the operation kind through symbolOfOperation.
    sections->addWidget(buildExplanation(QStringLiteral("detail.consequence"),
                                         symbolOfOperation(finding_.operation), consequence));
    sections->addWidget(
        buildExplanation(QStringLiteral("detail.reuse"), QStringLiteral("arrow.uturn.backward"),
                         paneLabel(boundedLine(finding_.reuse), TextStyle::callout, content)));
    // The manual section is refreshed from refresh() below, not by model signals connected here.
    manual_ = new ManualCleanupSection(model_, finding_, environment_.confirmer, content);
    sections->addWidget(manual_);
    analysisSlot_ = new QWidget(content);
    analysisSlot_->setObjectName(QStringLiteral("analysisSlot"));
    analysisSlot_->setLayout(new QVBoxLayout);
    analysisSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    // Empty, it takes no room.
    QWidget* analysisCard =
        environment_.analysisCard ? environment_.analysisCard(model_, finding_, analysisSlot_) : nullptr;
    // The factory is optional; with no factory, or one that returns null, the slot stays hidden.
    if (analysisCard != nullptr) {
        analysisSlot_->layout()->addWidget(analysisCard);
    } else {
        analysisSlot_->hide();
    }
    sections->addWidget(analysisSlot_);
    auto* reasons = new QWidget(content);
    // Left empty here: refreshReasons() fills it on every refresh, because the reasons depend on
    // the active projects in the settings.
    reasons_ = new QVBoxLayout(reasons);
    reasons_->setContentsMargins(0, 0, 0, 0);
    reasons_->setSpacing(8);
    sections->addWidget(
        buildExplanation(QStringLiteral("detail.why"), QStringLiteral("list.bullet"), reasons));
    if (parts.uncertainty) {
        auto* uncertain = new QWidget(content);
        auto* column = new QVBoxLayout(uncertain);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        // At most kShownLines uncertainty lines show; the rest fold into one "more" line.
        const std::size_t shown = std::min(finding_.uncertainty.size(), kShownLines);
        for (std::size_t n = 0; n < shown; ++n) {
            // A refusal of the safety policy names the protected folder by its path.
            column->addWidget(paneLabel(PathText::lineFromHome(finding_.uncertainty[n], model_.homeForms()),
                                        TextStyle::callout, uncertain));
        }
        if (const std::size_t hidden = hiddenOf(finding_.uncertainty.size()); hidden > 0) {
            column->addWidget(moreLine(hidden, QStringLiteral("moreUncertainty"), uncertain));
        }
        auto* section = buildExplanation(QStringLiteral("detail.uncertainty"),
                                         QStringLiteral("questionmark.circle"), uncertain);
        section->setObjectName(QStringLiteral("uncertaintySection"));
        sections->addWidget(section);
    }
    sections->addWidget(buildTechnical());
    if (parts.activeProject) {
        // Built only when the finding has an owner path, which the click handler dereferences.
        activeProject_ = new QCheckBox(L10n::text(QStringLiteral("action.activeProject")), content);
        activeProject_->setObjectName(QStringLiteral("activeProject"));
        activeProject_->setToolTip(L10n::text(QStringLiteral("action.activeProject.help")));
        activeProject_->setFont(textFont(TextStyle::callout));
        // `clicked`, not `toggled`: refreshing the box from the settings must not toggle again.
        connect(activeProject_, &QCheckBox::clicked, this,
                [this] { model_.toggleActiveProject(*finding_.ownerPath); });
        sections->addWidget(activeProject_);
    }
    sections->addStretch(1);
    scroll->setWidget(content);
    body->addWidget(scroll, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // The rule takes 12% of the text colour, written as #AARRGGBB so the stylesheet keeps the
    // alpha.
    divider->setStyleSheet(QStringLiteral("color: ") +
                           withOpacity(palette().color(QPalette::WindowText), 0.12).name(QColor::HexArgb));
    body->addWidget(divider);
    // The action bar sits outside the scroll area, so it stays in view however long the content
    // is.
    body->addWidget(buildActionBar());

    for (const auto signal :
         {&AppModel::selectionChanged, &AppModel::manualOverridesChanged, &AppModel::settingsChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // Called once here, so the first paint already has the model-dependent parts.
    refresh();
}

QWidget* FindingDetailView::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconTile(symbolName(finding_.category), tint(finding_.category), 44, header), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Names come from the disk and the tools: a digest or a long file name shows whole, wrapped anywhere.
    // Each is one paragraph: a line break, tab or other control character in it shows as U+FFFD. Each
    // keeps its pieces in place; a screen reader reads it without the marks that do so.
    const QString titleShown = oneLine(titleText(finding_));
    auto* title = paneLabel(titleShown, TextStyle::title3, header, QFont::DemiBold);
    title->setObjectName(QStringLiteral("detailTitle"));
    title->setAccessibleName(withoutPlacingMarks(titleShown));
    texts->addWidget(title);
    const QString technicalShown = oneLine(technicalNameText(finding_));
    auto* technical = paneLabel(technicalShown, TextStyle::callout, header);
    technical->setObjectName(QStringLiteral("detailTechnicalName"));
    technical->setAccessibleName(withoutPlacingMarks(technicalShown));
    // Shown cut and with its bidirectional controls as U+FFFD; copied whole, as the tools name it.
    technical->setWholeCopy(copiedLocation(finding_.technicalName));
    QFont mono = technical->font();
    mono.setStyleHint(QFont::Monospace);
    // The style hint and the generic family name together ask for a fixed-width face for the
    // technical name.
    mono.setFamily(QStringLiteral("monospace"));
    technical->setFont(mono);
    technical->setSelectable(true);
    setTextTone(*technical, TextTone::secondary);
    texts->addWidget(technical);
    if (const auto path = finding_.primaryPath()) {
        const QString shown = oneLine(PathText::shownPath(*path, model_.homeForms()));
        auto* line = paneLabel(shown, TextStyle::caption, header);
        line->setObjectName(QStringLiteral("detailPath"));
        line->setAccessibleName(withoutPlacingMarks(shown));
        line->setMaximumLines(2);
        line->setSelectable(true);
        // Shown from the home and cut; copied whole, so that a pasted path exists.
        line->setWholeCopy(copiedLocation(*path));
        setTextTone(*line, TextTone::tertiary);
        // The tooltip uses shownWholePath, not the home-relative shownPath of the line itself.
        line->setToolTip(plainToolTip(PathText::shownWholePath(*path)));
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    return header;
}

QWidget* FindingDetailView::buildSizes() {
    auto* sizes = new QWidget;
    auto* column = new QVBoxLayout(sizes);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    auto* onDisk = new SizeTile(L10n::text(QStringLiteral("detail.size.onDisk")), sizes);
    // The on-disk figure is fixed at construction; only the reclaimable value is kept, in
    // reclaimable_, for refresh() to update.
    onDisk->value().setText(L10n::sizeText(finding_.size));
    onDisk->value().setObjectName(QStringLiteral("detailOnDisk"));
    auto* reclaimable = new SizeTile(L10n::text(QStringLiteral("detail.size.reclaimable")), sizes);
    reclaimable_ = &reclaimable->value();
    reclaimable_->setObjectName(QStringLiteral("detailReclaimable"));
    tiles->addWidget(onDisk);
    tiles->addWidget(reclaimable);
    column->addLayout(tiles);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(4);
    pills->addWidget(pillOf(dataClassBadge(finding_.dataClass), sizes));
    // The protection pill appears only for inactiveVerified, the same test inspectorParts makes
    // for protectionPill.
    if (finding_.protection == ProtectionState::inactiveVerified) {
        pills->addWidget(pillOf(protectionBadge(finding_.protection), sizes));
    }
    pills->addStretch(1);
    column->addLayout(pills);
    return sizes;
}

QWidget* FindingDetailView::buildBanner() {
    // The banner takes the icon and colour of the protection badge, the same badge as the
    // protection pill.
    const Badge badge = protectionBadge(finding_.protection);
    const QColor color = toneColor(badge.tone);
    // Made without a parent, like the other builders' widgets; adding it to the constructor's
    // layout reparents it.
    auto* banner = new Banner(color, nullptr);
    banner->setObjectName(QStringLiteral("protectionBanner"));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(symbolIcon(badge.symbol, color, 18, banner), 0, Qt::AlignTop);
    // Dereferenced without a check: the constructor calls buildBanner only when parts.banner says
    // protectionReason has a value.
    row->addWidget(paneLabel(boundedLine(*finding_.protectionReason), TextStyle::callout, banner), 1);
    return banner;
}

QWidget* FindingDetailView::buildExplanation(const QString& titleKey, const QString& symbol,
                                             QWidget* content) {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(symbolIcon(symbol, secondaryColor(), 15, section));
    auto* title = plainLabel(L10n::text(titleKey), TextStyle::subheadline, section, QFont::DemiBold);
    setTextTone(*title, TextTone::secondary);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    // content may already belong to another widget, as the constructor makes some under content;
    // it is moved here so the section owns it.
    content->setParent(section);
    column->addWidget(content);
    return section;
}

QWidget* FindingDetailView::buildTechnical() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // A checkable, auto-raised tool button with an arrow serves as the disclosure triangle.
    auto* disclosure = new QToolButton(section);
    disclosure->setObjectName(QStringLiteral("technicalDisclosure"));
    disclosure->setText(L10n::text(QStringLiteral("detail.technical")));
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setCheckable(true);
    disclosure->setAutoRaise(true);
    disclosure->setFont(textFont(TextStyle::callout));
    column->addWidget(disclosure);
    technical_ = new QWidget(section);
    technical_->setObjectName(QStringLiteral("technicalDetails"));
    auto* rows = new QGridLayout(technical_);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(4);
    rows->setColumnMinimumWidth(0, 130);
    rows->setColumnStretch(1, 1);
    // line is the next free grid row; every row added, including the "more" line and the notes,
    // bumps it so rows never overlap.
    int line = 0;
    const auto addRow = [&](const QString& label, const QString& value, const QString& name) {
        auto* key = paneLabel(label, TextStyle::callout, technical_);
        // Fixed at 130 pixels, the same as the column's minimum, so the labels line up.
        key->setFixedWidth(130);
        setTextTone(*key, TextTone::secondary);
        auto* shown = paneLabel(value, TextStyle::callout, technical_);
        shown->setObjectName(name);
        shown->setSelectable(true);
        rows->addWidget(key, line, 0, Qt::AlignTop);
        rows->addWidget(shown, line, 1);
        ++line;
    };
    const std::string_view confidence = storedText(finding_.size.confidence);
    addRow(L10n::text(QStringLiteral("detail.size.logical")), byteText(finding_.size.logicalBytes),
           QStringLiteral("detailLogical"));
    // The text key is "confidence." followed by the stored Latin-1 form of the value.
    addRow(L10n::text(QStringLiteral("detail.size.confidence")),
           L10n::text(QStringLiteral("confidence.") +
                      QString::fromLatin1(confidence.data(), static_cast<qsizetype>(confidence.size()))),
           QStringLiteral("detailConfidence"));
    addRow(L10n::text(QStringLiteral("detail.size.measuredAt")), formattedDateTime(finding_.size.measuredAt),
           QStringLiteral("detailMeasuredAt"));
    // Detail rows are capped at kShownLines; the overflow becomes one "more" line spanning both
    // columns.
    const std::size_t shownDetails = std::min(finding_.details.size(), kShownLines);
    for (std::size_t n = 0; n < shownDetails; ++n) {
        addRow(boundedLine(finding_.details[n].label), boundedValue(finding_.details[n].value),
               QStringLiteral("detailRow"));
    }
    if (const std::size_t hidden = hiddenOf(finding_.details.size()); hidden > 0) {
        rows->addWidget(moreLine(hidden, QStringLiteral("moreDetails"), technical_), line++, 0, 1, 2);
    }
    // The rule row reads its id, then " v" and the version number, so version 3 shows as the id
    // followed by "v3".
    addRow(
        L10n::text(QStringLiteral("detail.rule")),
        oneLine(boundedName(finding_.ruleID)) + QStringLiteral(" v") + QString::number(finding_.ruleVersion),
        QStringLiteral("detailRule"));
    addRow(L10n::text(QStringLiteral("detail.source")), oneLine(boundedName(finding_.adapterID)),
           QStringLiteral("detailSource"));
    // Each measurement note takes a full-width row under the table.
    for (const LocalizedText& note : finding_.size.notes) {
        auto* shown = paneLabel(boundedLine(note), TextStyle::caption, technical_);
        setTextTone(*shown, TextTone::secondary);
        rows->addWidget(shown, line++, 0, 1, 2);
    }
    // Closed until the disclosure is checked; the toggled handler flips the arrow and the
    // visibility together.
    technical_->hide();
    column->addWidget(technical_);
    connect(disclosure, &QToolButton::toggled, this, [this, disclosure](bool open) {
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        technical_->setVisible(open);
    });
    return section;
}

QWidget* FindingDetailView::buildActionBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("detailActions"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    // The icons are tinted with the palette's button text colour, like the button labels.
    const QColor buttonText = palette().color(QPalette::ButtonText);
    // Reveal exists only for a finding with a primary path, and the path is copied into the
    // handler.
    if (const auto path = finding_.primaryPath()) {
        auto* reveal = new QToolButton(bar);
        reveal->setObjectName(QStringLiteral("reveal"));
        reveal->setIcon(SymbolIcons::icon(QStringLiteral("folder"), buttonText));
        reveal->setIconSize(QSize(18, 18));
        reveal->setToolTip(L10n::text(QStringLiteral("action.revealInFinder")));
        reveal->setAccessibleName(L10n::text(QStringLiteral("action.revealInFinder")));
        connect(reveal, &QToolButton::clicked, this, [this, path = *path] { revealInFinder(path); });
        row->addWidget(reveal);
    }
    protect_ = new QToolButton(bar);
    protect_->setObjectName(QStringLiteral("protect"));
    protect_->setText(L10n::text(QStringLiteral("action.protect")));
    protect_->setIcon(SymbolIcons::icon(QStringLiteral("lock"), buttonText));
    protect_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // InstantPopup makes any click open the menu; the button has no action of its own.
    protect_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(protect_);
    menu->setObjectName(QStringLiteral("protectMenu"));
    // Each entry hands the finding and its kind to model_.protect; the project entry exists only
    // with an owner path.
    const auto entry = [this, menu](const QString& text, ProtectedEntry::Kind kind, const char* name) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, kind] { model_.protect(finding_, kind); });
    };
    entry(L10n::text(QStringLiteral("protect.target")), ProtectedEntry::Kind::target, "protectTarget");
    if (finding_.ownerPath) {
        entry(L10n::text(QStringLiteral("protect.project")), ProtectedEntry::Kind::project, "protectProject");
    }
    entry(L10n::format(QStringLiteral("protect.category"), {categoryName(finding_.category)}),
          ProtectedEntry::Kind::category, "protectCategory");
    protect_->setMenu(menu);
    row->addWidget(protect_);
    row->addStretch(1);
    add_ = new DefaultLookButton(bar);
    add_->setObjectName(QStringLiteral("addToCleanup"));
    add_->setAutoDefault(false);
    // Text and visibility are set in refresh(); a click toggles the finding in or out of the
    // selection.
    connect(add_, &QPushButton::clicked, this, [this] { model_.toggleSelection(finding_); });
    row->addWidget(add_);
    makeProminent(*add_);
    return bar;
}

void FindingDetailView::refresh() {
    reclaimable_->setText([this] {
        const std::int64_t bytes = model_.reclaimableBytes(finding_);
        // Zero or negative reclaimable bytes show as an em dash instead of a size.
        return bytes > 0 ? byteText(bytes) : QStringLiteral("—");
    }());
    manual_->refresh();
    // Hidden rather than disabled when the finding cannot be selected; the text follows whether
    // its id is in the selection.
    const bool selectable = model_.isSelectable(finding_);
    add_->setVisible(selectable);
    add_->setText(L10n::text(model_.selection().contains(finding_.id)
                                 ? QStringLiteral("action.deselect")
                                 : QStringLiteral("action.addToCleanup")));
    if (activeProject_) {
        const auto& active = model_.settings().activeProjects;
        // The blocker silences the box's signals while it is set from the settings, so no toggled
        // handler reacts to it; the box is checked only when the owner path is among the active
        // projects.
        const QSignalBlocker blocker(activeProject_);
        activeProject_->setChecked(std::find(active.begin(), active.end(), *finding_.ownerPath) !=
                                   active.end());
    }
    refreshReasons();
}

void FindingDetailView::refreshReasons() {
    // Everything is torn down and rebuilt, since the lines Ranking::reasons gives change with the
    // active projects.
    clearLayout(*reasons_);
    const auto& paths = model_.settings().activeProjects;
    const ActiveProjects activeProjects(paths.begin(), paths.end());
    QWidget* parent = reasons_->parentWidget();
    // Each line is a row of a tertiary bullet and the text; the text is reparented from the
    // reasons widget into that row.
    const auto addLine = [&](OutsideTextLabel* text) {
        auto* line = new QWidget(parent);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* bullet = plainLabel(QStringLiteral("•"), TextStyle::callout, line);
        setTextTone(*bullet, TextTone::tertiary);
        row->addWidget(bullet, 0, Qt::AlignTop);
        text->setParent(line);
        row->addWidget(text, 1);
        reasons_->addWidget(line);
    };
    const std::vector<LocalizedText> reasons = Ranking::reasons(finding_, activeProjects);
    // The evidence follows the reasons of the class and the protection; those after it stay too.
    const std::size_t evidence = std::min<std::size_t>(2, reasons.size());
    const std::size_t hidden = hiddenOf(finding_.evidence.size());
    // The evidence is taken to start at index evidence, and past kShownLines of it one "more" line
    // replaces the hidden ones. With kShownLines 3, 5 evidence lines and 8 reasons, indices 0–4
    // show; at 5 the more line is added, n jumps to 6 and the loop's step to 7, so 5 and 6 are
    // skipped and 7 shows.
    for (std::size_t n = 0; n < reasons.size(); ++n) {
        if (n == evidence + kShownLines && hidden > 0) {
            addLine(moreLine(hidden, QStringLiteral("moreReasons"), parent));
            n += hidden - 1;
            continue;
        }
        // Evidence names folders by their real paths; shown, they read from the home like every path.
        auto* text =
            paneLabel(PathText::lineFromHome(reasons[n], model_.homeForms()), TextStyle::callout, parent);
        text->setObjectName(QStringLiteral("reason"));
        addLine(text);
    }
}

void FindingDetailView::revealInFinder(const std::string& path) {
    // Delegates to the environment's file viewer.
    environment_.fileViewer.reveal(path);
}

}  // namespace tovra::app

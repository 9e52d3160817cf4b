/*
 * Builds the settings window's grouped forms and the small widgets its tabs share. A SettingsForm
 * is a scroll area whose body holds one column that ends in a stretch. addSection inserts each new
 * section just above that stretch, so sections stack from the top in call order and leftover
 * height stays at the bottom. Each section returns its rows layout, where callers place rows such
 * as those built by addLabelledRow. The wheel filter installed by takeWheelOnlyWithFocus stops a
 * wheel turn over an unfocused field from reaching that field.
 */
#include "app/dashboard/SettingsForm.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>

#include "app/shell/Appearance.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Inner padding, in pixels, of each section's rounded panel; it is passed to CardStyle.
constexpr qreal kPanelPadding = 12;

/// Passes wheel events of an unfocused field on to its parent instead.
class WheelWithFocusOnly final : public QObject {
public:
    using QObject::QObject;

protected:
    // Returns false, letting the field handle the event, for anything but a wheel event, and also
    // for a wheel event when the field has focus or has no parent widget. In every other case the
    // parent gets the event and the field never does.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* field = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Wheel || field == nullptr || field->hasFocus() ||
            field->parentWidget() == nullptr) {
            return false;
        }
        QCoreApplication::sendEvent(field->parentWidget(), event);
        return true;
    }
};

}  // namespace

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // A resizable widget keeps the body as wide as the viewport, and with the horizontal bar
    // turned off the form never scrolls sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(this);
    body->setAutoFillBackground(false);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(16, 12, 16, 12);
    column_->setSpacing(14);
    // This trailing stretch keeps sections packed at the top, and addSection always inserts above
    // it.
    column_->addStretch(1);
    setWidget(body);
    // Neither the body nor the viewport paints a fill, so the window's own background shows behind
    // the sections.
    viewport()->setAutoFillBackground(false);
}

SettingsForm::Section SettingsForm::addSection(const QString& objectName,
                                               const std::optional<QString>& header,
                                               const std::optional<QString>& footer) {
    auto* section = new QWidget(widget());
    section->setObjectName(objectName);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    if (header) {
        auto* title = plainLabel(*header, TextStyle::subheadline, section, QFont::DemiBold);
        title->setObjectName(QStringLiteral("sectionHeader"));
        setTextTone(*title, TextTone::secondary);
        title->setContentsMargins(4, 0, 0, 0);
        stack->addWidget(title);
    }
    auto* panel = new CardStyle(kPanelPadding, section);
    // The card leans its content to the leading edge; rows here take the panel's whole width.
    panel->contentLayout()->setAlignment(Qt::Alignment());
    auto* host = new QWidget(panel);
    // The host carries the field palette, so fields and check boxes on the base-coloured panel
    // keep visible outlines in dark appearance.
    host->setPalette(fieldPalette(QGuiApplication::palette()));
    auto* rows = new QVBoxLayout(host);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    panel->contentLayout()->addWidget(host);
    stack->addWidget(panel);
    if (footer) {
        auto* note = captionLabel(*footer, section);
        note->setObjectName(QStringLiteral("sectionFooter"));
        note->setContentsMargins(4, 0, 4, 0);
        stack->addWidget(note);
    }
    // Before the closing stretch.
    column_->insertWidget(column_->count() - 1, section);
    return {section, rows};
}

SettingsForm* fillWithForm(QWidget& tab) {
    // Zero margins on the tab's layout let the form reach every edge of the tab.
    auto* layout = new QVBoxLayout(&tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(&tab);
    layout->addWidget(form);
    return form;
}

QLabel* symbolLabel(const QString& symbol, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The pixmap is drawn at the label's device pixel ratio, read when the label is created, so
    // the symbol is not blurred on high-density screens.
    label->setPixmap(SymbolIcons::pixmap(symbol, secondaryColor(), size, label->devicePixelRatioF()));
    return label;
}

void takeWheelOnlyWithFocus(QWidget& field) {
    // Strong focus excludes wheel focus, so a wheel turn over the field never focuses it and the
    // filter keeps forwarding. The filter is a child of the field and is deleted with it.
    field.setFocusPolicy(Qt::StrongFocus);
    field.installEventFilter(new WheelWithFocusOnly(&field));
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, TextStyle::caption, parent);
    label->setWordWrap(true);
    setTextTone(*label, TextTone::secondary);
    return label;
}

QLabel* warningNote(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, TextStyle::caption, parent);
    label->setWordWrap(true);
    setTextColor(*label, tintColor(NamedTint::orange, QGuiApplication::palette()));
    // The note starts hidden; the caller shows it when it is needed.
    label->hide();
    return label;
}

void addLabelledRow(QVBoxLayout& rows, QLabel* label, QWidget* field) {
    label->setBuddy(field);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The label gets stretch 1 and the field stretch 0, so the label takes all spare width and
    // pushes the field to the trailing edge.
    row->addWidget(label, 1);
    row->addWidget(field, 0);
    rows.addLayout(row);
}

QPalette fieldPalette(const QPalette& application) {
    QPalette fields = application;
    // Only the Active and Inactive base colours change, and only in dark appearance. The Disabled
    // group, and every group in light appearance, keep the application's colours.
    if (colorScheme(application) == ColorScheme::dark) {
        fields.setColor(QPalette::Active, QPalette::Base,
                        application.color(QPalette::Active, QPalette::Button));
        fields.setColor(QPalette::Inactive, QPalette::Base,
                        application.color(QPalette::Inactive, QPalette::Button));
    }
    return fields;
}

}  // namespace tovra::app

/*
 * Builds the about tab inside a settings form with two sections. The identity section holds the
 * icon row, the privacy note and a button that re-runs the first-run guide. The support section
 * picks between amount buttons and an explanatory note, depending on whether the model has a
 * support URL. The helpers in the anonymous namespace build parented widget groups and return them
 * to be added to a section's rows.
 */
#include "app/dashboard/AboutSettings.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dashboard/DashboardPieces.hpp"
#include "app/dashboard/SettingsBindings.hpp"
#include "app/dashboard/SettingsForm.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

constexpr int kAboutIconSize = 64;

// The icon is vertically centred on the left. The text column gets stretch 1, so it takes all the
// spare width and its wrapped tagline can use it.
QWidget* identityRow(const AppModel& model, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    layout->addWidget(applicationIcon(kAboutIconSize, row), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(L10n::text(QStringLiteral("app.name")), TextStyle::title2, row, QFont::Bold));
    auto* version =
        plainLabel(versionLine(model.info().version, model.rules().version), TextStyle::body, row);
    // The object name lets this label be looked up with findChild.
    version->setObjectName(QStringLiteral("aboutVersion"));
    setTextTone(*version, TextTone::secondary);
    texts->addWidget(version);
    auto* tagline = plainLabel(L10n::text(QStringLiteral("about.tagline")), TextStyle::callout, row);
    tagline->setWordWrap(true);
    setTextTone(*tagline, TextTone::secondary);
    texts->addWidget(tagline);
    layout->addLayout(texts, 1);
    return row;
}

// Makes one button per entry of kSupportAmounts and centres the row between two equal stretches. A
// caption under the row says the page opens outside the application.
QWidget* supportButtons(const QUrl& url, const std::function<void(const QUrl&)>& openURL, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("supportButtons"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const char* amount : AboutSettings::kSupportAmounts) {
        auto* button = new QPushButton(QString::fromUtf8(amount), box);
        button->setObjectName(QStringLiteral("supportAmount"));
        // The amount is the user's intention only; the page is the same for each.
        QObject::connect(button, &QPushButton::clicked, box, [url, openURL] { openURL(url); });
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(captionLabel(L10n::text(QStringLiteral("settings.support.external")), box));
    return box;
}

// Shown in place of the buttons when the model has no support URL: an info symbol and a wrapping
// secondary-toned note.
QWidget* supportUnconfigured(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("supportUnconfigured"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(symbolLabel(QStringLiteral("info.circle"), 16, box));
    auto* text =
        plainLabel(L10n::text(QStringLiteral("settings.support.unconfigured")), TextStyle::body, box);
    text->setWordWrap(true);
    setTextTone(*text, TextTone::secondary);
    row->addWidget(text, 1);
    return box;
}

}  // namespace

QString versionLine(const QString& appVersion, std::int64_t rulesVersion) {
    // An empty version becomes an em dash. For example, ("", 7) formats with {"—", 7}, and ("1.2",
    // 7) formats with {"1.2", 7}.
    return L10n::format(QStringLiteral("settings.versionLine"),
                        {appVersion.isEmpty() ? QStringLiteral("\u2014") : appVersion, rulesVersion});
}

AboutSettings::AboutSettings(AppModel& model, std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("aboutSettings"));
    // Every widget below is created with the form's widget as parent and added to a section's
    // rows.
    SettingsForm* form = fillWithForm(*this);
    QWidget* body = form->widget();

    const auto identity = form->addSection(QStringLiteral("identitySection"));
    identity.rows->addWidget(identityRow(model, body));
    auto* privacy = plainLabel(L10n::text(QStringLiteral("settings.privacy")), TextStyle::callout, body);
    privacy->setWordWrap(true);
    setTextTone(*privacy, TextTone::secondary);
    identity.rows->addWidget(privacy);
    auto* rerun = new QPushButton(L10n::text(QStringLiteral("settings.rerunOnboarding")), body);
    rerun->setObjectName(QStringLiteral("rerunOnboarding"));
    // The model is captured by reference, so it must outlive this widget. Clearing
    // onboardingCompleted goes through changeSettings, like any other settings change.
    connect(rerun, &QPushButton::clicked, this, [&model] {
        changeSettings(model, [](AppSettings& settings) { settings.onboardingCompleted = false; });
    });
    identity.rows->addWidget(rerun, 0, Qt::AlignLeft);

    const auto support =
        form->addSection(QStringLiteral("supportSection"), L10n::text(QStringLiteral("settings.support")));
    auto* text = plainLabel(L10n::text(QStringLiteral("settings.support.text")), TextStyle::body, body);
    text->setWordWrap(true);
    support.rows->addWidget(text);
    // The choice is made once, at construction; a support URL that appears later does not rebuild
    // the section.
    if (const auto url = model.supportURL()) {
        support.rows->addWidget(supportButtons(*url, openURL, body));
    } else {
        support.rows->addWidget(supportUnconfigured(body));
    }
}

}  // namespace tovra::app

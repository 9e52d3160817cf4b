/*
 * Each factory returns the view from the matching ViewSlots member when views is non-null and that
 * member is set. Otherwise it builds a small placeholder widget under parent. The placeholders
 * wire their buttons straight to the model: onboarding's runs finishOnboarding, the execution
 * placeholder's calls closeExecution, and the category placeholder's calls the dismiss callback it
 * was given. The execution placeholder's progress bar follows executionChanged for as long as the
 * bar exists.
 */
#include "app/shell/SheetSlots.hpp"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <variant>

#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"

namespace tovra::app {
namespace {

// Shared frame of the placeholders: 24 px margins on every side and 12 px between items.
QVBoxLayout* placeholderColumn(QWidget& content) {
    auto* column = new QVBoxLayout(&content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    return column;
}

// Takes the button's text from L10n by key and sets the given Latin-1 name as its object name.
QPushButton* button(const QString& key, QWidget* parent, const char* name) {
    auto* pressed = new QPushButton(L10n::text(key), parent);
    pressed->setObjectName(QString::fromLatin1(name));
    return pressed;
}

}  // namespace

// The settings are copied, changed and written back whole through setSettings. The sheet
// presenter's wantedSheet reads onboardingCompleted from them, so after this the onboarding sheet
// is no longer wanted, and a scan is started.
void finishOnboarding(AppModel& model) {
    AppSettings settings = model.settings();
    settings.onboardingCompleted = true;
    model.setSettings(std::move(settings));
    model.startScan();
}

QWidget* makeOnboardingContent(const ViewSlots* views, AppModel& model, QWidget* parent) {
    if (views && views->onboarding) {
        return views->onboarding(model, parent);
    }
    auto* content = new QWidget(parent);
    auto* column = placeholderColumn(*content);
    column->addWidget(
        plainLabel(L10n::text(QStringLiteral("app.name")), TextStyle::title, content, QFont::Bold));
    auto* finish = button(QStringLiteral("action.scan"), content, "onboardingFinish");
    finish->setDefault(true);
    // The model is captured by reference, so it must outlive the content widget and its button.
    QObject::connect(finish, &QPushButton::clicked, content, [&model] { finishOnboarding(model); });
    column->addWidget(finish, 0, Qt::AlignRight);
    return content;
}

QWidget* makeExecutionContent(const ViewSlots* views, AppModel& model, QWidget* parent) {
    if (views && views->execution) {
        return views->execution(model, parent);
    }
    auto* content = new QWidget(parent);
    auto* column = placeholderColumn(*content);
    auto* progress = new QProgressBar(content);
    progress->setObjectName(QStringLiteral("executionProgress"));
    // Worked example: a running plan of 5 items with 2 done gives range 0–5 and value 2. An empty
    // plan still gives range 0–1, because a range of 0–0 would turn the bar into a busy indicator.
    // A finished execution shows 1 of 1, and any other state shows 0 of 1.
    const auto show = [&model, progress] {
        if (const auto* running = std::get_if<ExecutionRunning>(&model.execution())) {
            progress->setRange(0, std::max<int>(1, static_cast<int>(running->plan.items.size())));
            progress->setValue(static_cast<int>(running->done));
        } else {
            progress->setRange(0, 1);
            progress->setValue(std::holds_alternative<ExecutionFinished>(model.execution()) ? 1 : 0);
        }
    };
    show();
    // The bar is the connection's context object, so the connection ends when the bar is
    // destroyed, and show never touches a deleted bar.
    QObject::connect(&model, &AppModel::executionChanged, progress, show);
    column->addWidget(progress);
    auto* close = button(QStringLiteral("action.cancel"), content, "executionClose");
    QObject::connect(close, &QPushButton::clicked, content, [&model] { model.closeExecution(); });
    column->addWidget(close, 0, Qt::AlignRight);
    return content;
}

QWidget* makeCategoryContent(const ViewSlots* views, AppModel& model, FindingCategory category,
                             std::function<void()> dismiss, QWidget* parent) {
    if (views && views->category) {
        return views->category(model, category, std::move(dismiss), parent);
    }
    auto* content = new QWidget(parent);
    auto* column = placeholderColumn(*content);
    auto* title = new QHBoxLayout;
    // The title row is a 40 px icon tile and a label that takes the rest of the width. The label's
    // text key is "category." followed by the category's stored text.
    title->addWidget(new IconTile(symbolName(category), tint(category), 40, content));
    title->addWidget(
        plainLabel(L10n::text(QStringLiteral("category.") + QString::fromLatin1(storedText(category).data())),
                   TextStyle::title2, content, QFont::DemiBold),
        1);
    column->addLayout(title);
    auto* close = button(QStringLiteral("action.cancel"), content, "categoryClose");
    // The callback is moved into the lambda, so the button owns it. When the sheet presenter
    // builds this content, the callback clears the model's categorySheet.
    QObject::connect(close, &QPushButton::clicked, content, [dismiss = std::move(dismiss)] { dismiss(); });
    column->addWidget(close, 0, Qt::AlignRight);
    return content;
}

QWidget* makeInspectorContent(const ViewSlots* views, AppModel& model, const Finding& finding,
                              QWidget* parent) {
    if (views && views->inspector) {
        return views->inspector(model, finding, parent);
    }
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    auto* title =
        plainLabel(oneLine(boundedName(finding.title)), TextStyle::title3, content, QFont::DemiBold);
    title->setObjectName(QStringLiteral("inspectorTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addStretch(1);
    return content;
}

// The settings placeholder is only a title followed by a stretch.
QWidget* makeSettingsContent(const ViewSlots* views, AppModel& model, QWidget* parent) {
    if (views && views->settings) {
        return views->settings(model, parent);
    }
    auto* content = new QWidget(parent);
    auto* column = placeholderColumn(*content);
    column->addWidget(plainLabel(L10n::text(QStringLiteral("settings.title")), TextStyle::title2, content,
                                 QFont::DemiBold));
    column->addStretch(1);
    return content;
}

}  // namespace tovra::app

/*
 * Builds the settings tabs in kTabs order. Each page gets its symbol and translated title by
 * index, and receives the model plus whichever service it uses.
 */
#include "app/dashboard/SettingsView.hpp"

#include "app/dashboard/AboutSettings.hpp"
#include "app/dashboard/FullDiskAccessRow.hpp"
#include "app/dashboard/GeneralSettings.hpp"
#include "app/dashboard/ScanSettings.hpp"
#include "app/dashboard/SettingsForm.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/SymbolIcons.hpp"

namespace tovra::app {

SettingsView::SettingsView(AppModel& model, SettingsServices services, QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("settingsView"));
    setFixedSize(kSize);

    // The access and analysis tabs are grouped forms that their own views fill.
    auto* access = new SettingsForm(this);
    access->setObjectName(QStringLiteral("accessSettings"));
    // The notifier is moved into the member before the access row is built, because the row is
    // handed *activation_ and the view keeps it alive for its own lifetime.
    activation_ = std::move(services.activation);
    // This section has no header and no footer, so it is just a panel holding the single access
    // row.
    access->addSection(QStringLiteral("accessSection"))
        .rows->addWidget(new FullDiskAccessRow(model, *activation_, access));
    auto* analysis = new SettingsForm(this);
    analysis->setObjectName(QStringLiteral("aiSettings"));

    // Pages must appear in the same order as kTabs, since the loop below pairs page i with
    // kTabs[i].
    const std::array<QWidget*, kTabs.size()> pages{
        new GeneralSettings(model, this), new ScanSettings(model, std::move(services.folderPicker), this),
        access, analysis, new AboutSettings(model, std::move(services.openURL), this)};
    // Symbols take the window text colour as it is when the view is built.
    const QColor symbolColor = palette().color(QPalette::WindowText);
    for (std::size_t index = 0; index < kTabs.size(); ++index) {
        addTab(pages[index], SymbolIcons::icon(QString::fromLatin1(kTabs[index].symbol), symbolColor),
               L10n::text(QString::fromLatin1(kTabs[index].titleKey)));
    }
    setCurrentIndex(0);
}

QWidget* makeSettingsView(AppModel& model, QWidget* parent) {
    // This entry point uses the application's real services rather than services passed in by the
    // caller.
    return new SettingsView(model, SettingsServices::application(), parent);
}

}  // namespace tovra::app

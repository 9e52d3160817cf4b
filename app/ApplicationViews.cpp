/*
 * Fills one `ViewSlots` with a factory for each of the shell's slots: the pages by sidebar item,
 * the onboarding, the settings, the category sheet, the inspector and the execution sheet. Each
 * factory makes a new widget for the given model and parent whenever the shell calls it. The
 * confirmer, the file viewer, the destination chooser and the message sink are made once here and
 * captured by shared pointer. They therefore live as long as the slots' lambdas, and every view
 * made from the slots is handed references to the same objects.
 */
#include "app/ApplicationViews.hpp"

#include <QDBusConnection>
#include <QDesktopServices>

#include "app/analysis/views/AIAnalysisSection.hpp"
#include "app/analysis/views/AISettingsSection.hpp"
#include "app/browser/AppsProjectsView.hpp"
#include "app/browser/CategorySheet.hpp"
#include "app/browser/Confirmer.hpp"
#include "app/browser/FindingDetailView.hpp"
#include "app/browser/FindingListView.hpp"
#include "app/browser/RecommendationsView.hpp"
#include "app/dashboard/OnboardingView.hpp"
#include "app/dashboard/SettingsView.hpp"
#include "app/dashboard/SummaryView.hpp"
#include "app/model/AppModel.hpp"
#include "app/pages/ExecutionSheet.hpp"
#include "app/pages/HistoryView.hpp"
#include "app/pages/ProtectedView.hpp"
#include "app/pages/PutBack.hpp"
#include "app/platform/FileViewer.hpp"

namespace tovra::app {

std::shared_ptr<const ViewSlots> applicationViews() {
    auto views = std::make_shared<ViewSlots>();
    // The services are built afresh on each call. The analysis section is added to them here,
    // since only this file knows the analysis views.
    views->settings = [](AppModel& model, QWidget* parent) -> QWidget* {
        SettingsServices services = SettingsServices::application();
        // Its own parameters shadow the outer ones. The section is made for whatever model and
        // parent the settings view passes.
        services.analysisSection = [](AppModel& model, QWidget* parent) -> QWidget* {
            return new AISettingsSection(model, model.ai(), parent);
        };
        return new SettingsView(model, std::move(services), parent);
    };
    views->pages[SidebarItem::summary] = makeSummaryView;
    views->onboarding = makeOnboardingView;
    // Each view folder registers its pages and sheet contents here as it lands; an empty slot shows
    // the shell's placeholder.

    // The finding browser. Its confirmations and the file manager live as long as the slots.
    auto confirmer = std::make_shared<MessageBoxConfirmer>();
    auto fileViewer = std::make_shared<FreedesktopFileViewer>(
        QDBusConnection::sessionBus(), [](const QUrl& folder) { QDesktopServices::openUrl(folder); });
    // Each call returns a new environment of references into the objects that this lambda's shared
    // pointers keep alive. `makeAnalysisCard` is passed as the analysis card factory.
    const auto browser = [confirmer, fileViewer]() -> BrowserEnvironment {
        return {*confirmer, *fileViewer, makeAnalysisCard};
    };
    views->pages[SidebarItem::recommendations] = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new RecommendationsView(model, parent);
    };
    views->pages[SidebarItem::largeFiles] = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new FindingListView(model, QStringLiteral("empty.largeFiles"), parent);
    };
    views->pages[SidebarItem::appsProjects] = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new AppsProjectsView(model, parent);
    };
    // `dismiss` comes from the shell and is handed to the sheet unchanged.
    views->category = [browser](AppModel& model, FindingCategory category, std::function<void()> dismiss,
                                QWidget* parent) -> QWidget* {
        return new CategorySheet(model, category, std::move(dismiss), browser(), parent);
    };
    views->inspector = [browser](AppModel& model, const Finding& finding, QWidget* parent) -> QWidget* {
        return new FindingDetailView(model, finding, browser(), parent);
    };

    // The cleanup sheet, the history and the protections.
    views->execution = [fileViewer](AppModel& model, QWidget* parent) -> QWidget* {
        return new ExecutionSheet(model, *fileViewer, parent);
    };
    // Only the history page uses these two, so only its lambda captures them.
    auto chooser = std::make_shared<DialogDestinationChooser>();
    auto messages = std::make_shared<MessageBoxSink>();
    views->pages[SidebarItem::history] = [fileViewer, chooser, messages](AppModel& model,
                                                                         QWidget* parent) -> QWidget* {
        // The history view gets its three services as one aggregate of references, all taken from
        // the captured shared pointers.
        return new HistoryView(model, {*fileViewer, *chooser, *messages}, parent);
    };
    views->pages[SidebarItem::protected_] = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new ProtectedView(model, parent);
    };
    return views;
}

}  // namespace tovra::app

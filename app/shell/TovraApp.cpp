/*
 * Starts the application in a fixed order and sends every quit through the model. `start` makes
 * the data folder and takes the single-instance lock, and only then builds the model, the tray
 * controller and the shown main window, timing each step into `startSplit_`. A second launch or a
 * lock failure returns an `Exit` before anything is built. Session end and the quit signals both
 * call `requestQuit`, which forwards to the model; the model's `readyToQuit` is re-emitted as
 * `quitting`.
 */
#include "app/shell/TovraApp.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QSessionManager>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "TovraCore/platform/DataFolder.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/platform/DesktopAppearance.hpp"
#include "app/platform/QuitSignals.hpp"
#include "app/platform/SingleInstance.hpp"
#include "app/shell/AppStyle.hpp"
#include "app/shell/Appearance.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/TrayController.hpp"

namespace tovra::app {
namespace {

/// How long start-up waits for the desktop to say whether it prefers dark.
constexpr std::chrono::milliseconds kAppearanceTimeout{250};

// Gives the folder only when the variable holds an absolute path; unset, empty or relative values
// give nullopt, which is passed to `SingleInstance` as it is.
std::optional<std::string> runtimeFolder() {
    if (const char* folder = std::getenv("XDG_RUNTIME_DIR"); folder != nullptr && *folder == '/') {
        return std::string(folder);
    }
    return std::nullopt;
}

}  // namespace

// The style is installed first and the palette after it; any answer other than dark, including
// none within `kAppearanceTimeout`, gives the light scheme.
void applyDesktopAppearance() {
    QApplication::setStyle(new AppStyle);
    const AppearancePreference preference =
        readAppearancePreference(QDBusConnection::sessionBus(), kAppearanceTimeout);
    QApplication::setPalette(
        palette(preference == AppearancePreference::dark ? ColorScheme::dark : ColorScheme::light));
}

TovraApp::TovraApp(AppEnvironment environment, std::shared_ptr<const ViewSlots> views, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), views_(std::move(views)) {
}

TovraApp::~TovraApp() = default;

std::optional<TovraApp::Exit> TovraApp::start() {
    const std::string& folder = environment_.dataFolder;
    if (!ensurePrivateFolder(folder)) {
        return Exit{1, "tovra: cannot create the data folder " + folder};
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point stepStart = Clock::now();
    // The time since the last step ended.
    const auto step = [&stepStart] {
        const Clock::time_point now = Clock::now();
        // std::exchange moves the mark to now and returns the old mark, so each call measures only
        // the stretch since the call before it.
        return now - std::exchange(stepStart, now);
    };
    instance_ = std::make_unique<SingleInstance>(folder, runtimeFolder());
    // Only the primary role goes on; the other three return before the model exists, so a second
    // process never opens the stores.
    switch (instance_->start()) {
        case SingleInstance::Role::primary: break;
        case SingleInstance::Role::activatedOther: return Exit{0, {}};
        case SingleInstance::Role::otherUnreachable:
            return Exit{1, "tovra: another instance holds " + folder + "/" + SingleInstance::kLockFileName +
                               " but did not answer"};
        case SingleInstance::Role::lockFailed:
            return Exit{1, "tovra: cannot lock " + folder + "/" + SingleInstance::kLockFileName};
    }

    startSplit_.instance = step();
    // environment_ is moved out here and must not be read afterwards; `folder` refers into it and
    // is not used past this point.
    model_ = std::make_unique<AppModel>(std::move(environment_));
    QGuiApplication::setApplicationDisplayName(L10n::text(QStringLiteral("app.name")));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    startSplit_.model = step();

    // Reads window_ when it is called, not when it is made: the tray gets it before the window
    // exists.
    const auto bringForward = [this] { window_->bringForward(); };
    tray_ = std::make_unique<TrayController>(*model_, bringForward);
    startSplit_.tray = step();
    window_ = std::make_unique<MainWindow>(
        *model_, [this] { return tray_->isShown(); }, nullptr, views_);
    window_->show();
    startSplit_.window = step();
    tray_->show();
    // The tray's show time is added to its build time.
    startSplit_.tray += step();

    connect(instance_.get(), &SingleInstance::activationRequested, this, bringForward);
    connect(model_.get(), &AppModel::readyToQuit, this, &TovraApp::quitting);
    connect(model_.get(), &AppModel::settingsChanged, this,
            [] { QGuiApplication::setApplicationDisplayName(L10n::text(QStringLiteral("app.name"))); });
    // The session's end takes the same road as any other quit.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { requestQuit(); });
    quitSignals_ = std::make_unique<QuitSignals>();
    connect(quitSignals_.get(), &QuitSignals::quitRequested, this, &TovraApp::requestQuit);
    quitSignals_->start();
    return std::nullopt;
}

void TovraApp::requestQuit() {
    // Before `start` has built the model, or after it returned early, a quit request does nothing.
    if (model_) {
        model_->requestQuit();
    }
}

}  // namespace tovra::app

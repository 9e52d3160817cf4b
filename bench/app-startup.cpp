// Times the application from process start to the first expose of its main window.
//
//   app-startup [FINDINGS] [RUNS]      (defaults 10000, 5)
//
// Two cases: an empty home (a first start: the onboarding sheet over the window) and a home whose data
// folder holds a stored session of FINDINGS findings. Each run is a fresh process (this program again,
// with --child) in a temporary home of its own; the time runs from starting it to the moment it reports
// that the main window was first exposed. Prints every run and the median of each case in milliseconds.
// Needs a display: on a machine without one, run it under xvfb-run. Target: under 500 ms to a shown,
// usable main window with the 10,000-finding session.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TovraCore/model/JSONFileStore.hpp"
#include "app/shell/ApplicationEnvironment.hpp"
#include "app/shell/DisplayCheck.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/TovraApp.hpp"
#include "bench/SyntheticSession.hpp"

namespace {

using namespace tovra;

constexpr char kExposed[] = "exposed";
constexpr int kChildTimeoutMs = 60'000;

/// Reports the first expose of a window on stdout, then ends the event loop.
class FirstExpose final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            std::printf("%s\n", kExposed);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }
};

/// The child: the application as `tovra` starts it, until its main window is first exposed.
int runChild(int argc, char** argv) {
    QApplication application(argc, argv);
    app::applyDesktopAppearance();
    app::TovraApp tovra(app::applicationEnvironment());
    if (const auto exit = tovra.start()) {
        std::fprintf(stderr, "app-startup: the application did not start: %s\n", exit->message.c_str());
        return 1;
    }
    FirstExpose watcher;
    tovra.mainWindow()->windowHandle()->installEventFilter(&watcher);
    return QApplication::exec();
}

/// A fresh home under `root`; with `findings`, onboarding done and a stored session of that many.
std::string makeHome(const std::string& root, const std::string& name, std::optional<std::size_t> findings) {
    const std::string home = root + "/" + name;
    std::filesystem::create_directories(home + "/Documents");
    if (findings) {
        const std::string data = home + "/.local/share/tovra";
        std::filesystem::create_directories(data);
        std::filesystem::permissions(data, std::filesystem::perms::owner_all);
        const RuleBook rules = RuleBook::load();
        AppSettings settings;
        settings.onboardingCompleted = true;
        settings.selectedRoots = {home + "/Documents"};
        settings.language = AppLanguage::en;
        JSONFileStore<AppSettings>(data + "/settings.json").save(settings);
        JSONFileStore<ScanSession>(data + "/last-scan.json")
            .save(bench::syntheticSession(*findings, settings.selectedRoots, rules, std::chrono::system_clock::now()));
    }
    return home;
}

/// One start in `home`: milliseconds to the first expose, or a negative number when it failed.
double timeOneStart(const QString& program, const std::string& home) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString homePath = QString::fromStdString(home);
    environment.insert(QStringLiteral("HOME"), homePath);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), homePath + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), homePath + QStringLiteral("/.cache"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    QElapsedTimer clock;
    clock.start();
    child.start(program, {QStringLiteral("--child")});
    double elapsed = -1;
    while (child.waitForReadyRead(kChildTimeoutMs)) {
        if (child.readAll().contains(kExposed)) {
            elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!child.waitForFinished(kChildTimeoutMs)) {
        child.kill();
        child.waitForFinished();
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") {
        return runChild(argc, argv);
    }
    if (const auto message =
            app::missingDisplayMessage(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"))) {
        std::fprintf(stderr, "%s\napp-startup: run it under xvfb-run where there is no display\n", message->c_str());
        return 2;
    }
    QCoreApplication application(argc, argv);
    const std::size_t findings = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);

    char pattern[] = "/tmp/app-startup.XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const QString program = QCoreApplication::applicationFilePath();
    struct Case {
        std::string name;
        std::optional<std::size_t> findings;
    };
    const Case cases[] = {{"empty home", std::nullopt}, {std::to_string(findings) + " findings", findings}};
    int status = 0;
    for (const Case& startCase : cases) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            // A home per run: nothing of one start (a scan, a saved file) reaches the next.
            const std::string home = makeHome(root, startCase.name.substr(0, 5) + std::to_string(run), startCase.findings);
            const double elapsed = timeOneStart(program, home);
            if (elapsed < 0) {
                std::fprintf(stderr, "app-startup: %s, run %d: the main window was never shown\n",
                             startCase.name.c_str(), run + 1);
                status = 1;
                continue;
            }
            std::printf("%-16s run %d: %8.1f ms\n", startCase.name.c_str(), run + 1, elapsed);
            times.push_back(elapsed);
        }
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            std::printf("%-16s median %8.1f ms (%zu runs)\n", startCase.name.c_str(), times[times.size() / 2],
                        times.size());
        }
    }
    std::filesystem::remove_all(root);
    return status;
}

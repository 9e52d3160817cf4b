// Times the application from process start to the first expose of its main window.
//
//   app-startup [FINDINGS] [RUNS]      (defaults 10000, 5)
//
// Four cases: an empty home (a first start: the onboarding sheet over the window), a home whose data
// folder holds a stored session of FINDINGS findings, and (as root) an empty home whose Downloads
// folder, and one whose autostart entry (kept in a dotfiles folder, as dotfile managers keep it), is a
// link onto a share that never answers (a FUSE file system of this program's own, in a mount namespace
// of its own, whose server never reads a request). Each run is a fresh process (this
// program again, with --child) in a temporary home of its own; the time runs from starting it to the
// moment it reports that the main window was first exposed. Prints every run and the median of each
// case in milliseconds, with where the time went: the process and its libraries, Qt and the desktop's
// appearance, the single-instance lock, the model (its stored session read), the tray, the main window
// with its first page, and the first expose; and the processor time the child used up to its first
// expose (all its threads), which a busy machine stretches less than the wall time.
// Needs a display: on a machine without one, run it under xvfb-run. Target: under 300 ms to a shown,
// usable main window with the 10,000-finding session.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/model/JSONFileStore.hpp"
#include "app/ApplicationEnvironment.hpp"
#include "app/ApplicationViews.hpp"
#include "app/shell/DisplayCheck.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/TovraApp.hpp"
#include "bench/SyntheticSession.hpp"
#include "support/Shares.hpp"

namespace {

using namespace tovra;

constexpr char kExposed[] = "exposed";
constexpr int kChildTimeoutMs = 60'000;
/// Longer than any run of the bench: the silent share's watchdog never ends it before the bench does.
constexpr std::chrono::hours kShareSilence{24};

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

/// Milliseconds since `since`.
double millisecondsSince(Clock::time_point since) {
    return milliseconds(Clock::now() - since);
}

/// Where a child's time went, in milliseconds: from its main(), Qt and the desktop's appearance ready,
/// the application started (lock, model, tray, window) and the window first exposed; the steps of the
/// start; the processor time of all its threads up to the first expose.
struct Phases {
    double qt = 0;
    double started = 0;
    double exposed = 0;
    double instance = 0;
    double model = 0;
    double tray = 0;
    double window = 0;
    double cpu = 0;
};

/// The processor time this process has used so far, all threads, user and system, in milliseconds.
double processorMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// Reports the first expose of a window on stdout with the phases, then ends the event loop.
class FirstExpose final : public QObject {
public:
    FirstExpose(Clock::time_point begin, Phases phases) : begin_(begin), phases_(phases) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            phases_.exposed = millisecondsSince(begin_);
            phases_.cpu = processorMilliseconds();
            std::printf("%s %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", kExposed, phases_.qt, phases_.started,
                        phases_.exposed, phases_.instance, phases_.model, phases_.tray, phases_.window,
                        phases_.cpu);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    Clock::time_point begin_;
    Phases phases_;
};

/// The child: the application as `tovra` starts it, until its main window is first exposed.
int runChild(int argc, char** argv) {
    const auto begin = Clock::now();
    Phases phases;
    // In the order of main(): no thread of ours before the application object has set the locale.
    QApplication application(argc, argv);
    auto session = app::readStoredSessionAhead();
    app::applyDesktopAppearance();
    phases.qt = millisecondsSince(begin);
    app::TovraApp tovra(app::applicationEnvironment(std::move(session)), app::applicationViews());
    if (const auto exit = tovra.start()) {
        std::fprintf(stderr, "app-startup: the application did not start: %s\n", exit->message.c_str());
        return 1;
    }
    phases.started = millisecondsSince(begin);
    const app::TovraApp::StartSplit& split = tovra.startSplit();
    phases.instance = milliseconds(split.instance);
    phases.model = milliseconds(split.model);
    phases.tray = milliseconds(split.tray);
    phases.window = milliseconds(split.window);
    FirstExpose watcher(begin, phases);
    tovra.mainWindow()->windowHandle()->installEventFilter(&watcher);
    return QApplication::exec();
}

/// A fresh home under `root`; with `findings`, onboarding done and a stored session of that many; with
/// `downloads`, its Downloads folder a link to that path; with `loginEntry`, its autostart entry a link
/// to that path.
std::string makeHome(const std::string& root, const std::string& name, std::optional<std::size_t> findings,
                     const std::optional<std::string>& downloads,
                     const std::optional<std::string>& loginEntry) {
    const std::string home = root + "/" + name;
    std::filesystem::create_directories(home + "/Documents");
    if (downloads) {
        std::filesystem::create_symlink(*downloads, home + "/Downloads");
    }
    if (loginEntry) {
        std::filesystem::create_directories(home + "/.config/autostart");
        std::filesystem::create_symlink(*loginEntry, home + "/.config/autostart/tovra.desktop");
    }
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
            .save(bench::syntheticSession(*findings, settings.selectedRoots, rules,
                                          std::chrono::system_clock::now()));
    }
    return home;
}

struct Start {
    /// From starting the process to the first expose.
    double total = 0;
    /// The child's own account, from its main().
    Phases phases;
};

/// One start in `home`; absent when the window was never shown.
std::optional<Start> timeOneStart(const QString& program, const std::string& home) {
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
    std::optional<Start> start;
    QByteArray output;
    while (!start && child.waitForReadyRead(kChildTimeoutMs)) {
        output += child.readAll();
        if (output.contains('\n') && output.startsWith(kExposed)) {
            Start measured{static_cast<double>(clock.nsecsElapsed()) / 1e6, {}};
            Phases& phases = measured.phases;
            std::sscanf(output.constData() + sizeof(kExposed) - 1, "%lf %lf %lf %lf %lf %lf %lf %lf", &phases.qt,
                        &phases.started, &phases.exposed, &phases.instance, &phases.model, &phases.tray,
                        &phases.window, &phases.cpu);
            start = measured;
        }
    }
    if (!child.waitForFinished(kChildTimeoutMs)) {
        child.kill();
        child.waitForFinished();
    }
    return start;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") {
        return runChild(argc, argv);
    }
    if (const auto message = app::missingDisplayMessage(
            std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"))) {
        std::fprintf(stderr, "%s\napp-startup: run it under xvfb-run where there is no display\n",
                     message->c_str());
        return 2;
    }
    char pattern[] = "/tmp/app-startup.XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    // The silent share lives in a mount namespace of this program's own, which its children share; made
    // before any thread, so that nothing outside ever sees it. It stays silent for the whole bench.
    std::optional<tovra::test::SilentShare> share;
    if (::geteuid() == 0 && tovra::test::enterPrivateMountNamespace()) {
        std::filesystem::create_directories(root + "/share");
        if (!share.emplace(root + "/share", kShareSilence).isMounted()) {
            share.reset();
        }
    }
    QCoreApplication application(argc, argv);
    const std::size_t findings = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);

    const QString program = QCoreApplication::applicationFilePath();
    struct Case {
        std::string name;
        std::optional<std::size_t> findings;
        std::optional<std::string> downloads;
        std::optional<std::string> loginEntry;
    };
    std::vector<Case> cases{{"empty home", std::nullopt, std::nullopt, std::nullopt},
                            {std::to_string(findings) + " findings", findings, std::nullopt, std::nullopt}};
    if (share) {
        cases.push_back({"silent Downloads", std::nullopt, root + "/share/Downloads", std::nullopt});
        cases.push_back(
            {"login on silent", std::nullopt, std::nullopt, root + "/share/dotfiles/tovra.desktop"});
    } else {
        std::puts(
            "silent Downloads, login on silent: skipped (needs root and /dev/fuse: a share of its own)");
    }
    int status = 0;
    for (const Case& startCase : cases) {
        std::vector<Start> starts;
        for (int run = 0; run < runs; ++run) {
            // A home per run: nothing of one start (a scan, a saved file) reaches the next.
            const std::string home = makeHome(root, startCase.name.substr(0, 5) + std::to_string(run),
                                              startCase.findings, startCase.downloads, startCase.loginEntry);
            const auto start = timeOneStart(program, home);
            if (!start) {
                std::fprintf(stderr, "app-startup: %s, run %d: the main window was never shown\n",
                             startCase.name.c_str(), run + 1);
                status = 1;
                continue;
            }
            std::printf("%-16s run %d: %8.1f ms\n", startCase.name.c_str(), run + 1, start->total);
            starts.push_back(*start);
        }
        if (starts.empty()) {
            continue;
        }
        const auto median = [&starts](auto figure) {
            std::vector<double> values;
            for (const Start& start : starts) {
                values.push_back(figure(start));
            }
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        std::printf(
            "%-16s median %8.1f ms (%zu runs): process and libraries %.1f, Qt and appearance %.1f, "
            "lock %.1f, model %.1f, tray %.1f, window and first page %.1f, first expose %.1f; "
            "processor time %.1f\n",
            startCase.name.c_str(), median([](const Start& s) { return s.total; }), starts.size(),
            median([](const Start& s) { return s.total - s.phases.exposed; }),
            median([](const Start& s) { return s.phases.qt; }),
            median([](const Start& s) { return s.phases.instance; }),
            median([](const Start& s) { return s.phases.model; }),
            median([](const Start& s) { return s.phases.tray; }),
            median([](const Start& s) { return s.phases.window; }),
            median([](const Start& s) { return s.phases.exposed - s.phases.started; }),
            median([](const Start& s) { return s.phases.cpu; }));
    }
    // Ends every wait on the share, should a start have waited there after all.
    share.reset();
    std::filesystem::remove_all(root);
    return status;
}
